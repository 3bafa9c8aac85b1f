# Sourced by the scripts that need an X display of their own: start_private_display
# starts an Xvfb that is provably this script's and exports DISPLAY; display_alive
# tells whether it still runs; stop_private_display ends it.
#
# Xvfb -displayfd takes no lock file, so xvfb-run -a and other servers cannot see the
# displays it uses, and two servers could be told one number. Here each server is
# started on a number of our choosing, where it takes the lock /tmp/.X<N>-lock as every
# X server does (atomically; a second server on N exits), and it is used only once it
# has said it is ready (SIGUSR1 to its parent), still runs, and the lock holds its pid.

xvfb_pid=""
xvfb_ready=0

# start_private_display LOG [XVFB OPTIONS...]: exports DISPLAY, sets xvfb_pid.
start_private_display() {
    local log=$1
    shift
    # Away from the numbers xvfb-run -a (99 up) and -displayfd (0 up) try first; the
    # pid spreads parallel runs over the range.
    local first=$((300 + $$ % 400)) n tries=0
    for ((n = first; tries < 40; n++, tries++)); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        try_private_display "$n" "$log" "$@" && return 0
    done
    echo "no X display could be started; the last server said:" >&2
    tail -3 "$log" >&2
    return 1
}

# try_private_display N LOG OPTIONS...: starts Xvfb on :N and waits until it is ours.
try_private_display() {
    local n=$1 log=$2
    shift 2
    xvfb_ready=0
    trap 'xvfb_ready=1' USR1
    # An X server that finds SIGUSR1 ignored sends it to its parent once it accepts
    # clients; exec makes this script that parent. -noreset: by default the server
    # resets when its last client leaves, and a program that connects during the reset
    # (after a first xdotool call that came before it) is told it "can't open display".
    (trap '' USR1; exec Xvfb ":$n" -noreset "$@" >>"$log" 2>&1) &
    xvfb_pid=$!
    local deadline=$((SECONDS + ${TREVASK_XVFB_WAIT:-60}))
    # Polled, not waited for: a signal that came just before a wait would be missed.
    until [ "$xvfb_ready" = 1 ]; do
        if ! kill -0 "$xvfb_pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
            stop_private_display
            return 1
        fi
        sleep 0.05
    done
    # The handler stays: the server signals again whenever it resets.
    display_alive "$n" || { stop_private_display; return 1; }
    export DISPLAY=":$n"
}

# display_alive [N]: our server still runs and still holds the lock of its display.
display_alive() {
    local n=${1:-${DISPLAY#:}}
    [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null &&
        [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$xvfb_pid" ]
}

stop_private_display() {
    [ -n "$xvfb_pid" ] || return 0
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
}

# What a failed test shows about its display: whether the server still runs and holds
# its lock, who listens on the display's sockets, what a client is told, the server's log.
describe_private_display() {
    local log=$1 n=${DISPLAY#:}
    echo "X server $DISPLAY, pid ${xvfb_pid:-none}: $(display_alive && echo "running, holds the lock" ||
        echo "gone or without its lock ($(cat "/tmp/.X$n-lock" 2>/dev/null || echo no lock))")"
    command -v ss >/dev/null && ss -xlp 2>/dev/null | grep -E "X11-unix/X$n( |$)"
    command -v xdpyinfo >/dev/null && { xdpyinfo >/dev/null 2>&1 && echo "xdpyinfo connects" || echo "xdpyinfo: $(xdpyinfo 2>&1 | head -2)"; }
    tail -5 "$log" 2>/dev/null
}
