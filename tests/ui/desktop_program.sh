#!/bin/bash
# Drives the real desktop program under a private Xvfb with xdotool: two datasets
# typed into the list, "&Make" through the save dialog, the file and the preview
# checked; "&Add file" through the open dialog; the settings window with the error
# box of a bad outgroup size; a failing run that shows "file not found"; "E&xit".
# Every wait is bounded and ends on an event, never on a fixed delay. Screenshots
# of the windows go to ARTIFACT_DIR. Exits 77 (skipped) when a tool is missing.
#
# Usage: desktop_program.sh TREVASK CLIPBOARD_TEXT ARTIFACT_DIR
set -euo pipefail

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

program=$1
clipboard=$2
artifacts=$3
mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
work=$(mktemp -d "${TMPDIR:-/tmp}/trevask-desktop.XXXXXX")
xvfb_pid=""
app_pid=""

cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/clip" ] && { echo "last clipboard text:"; cat "$work/clip"; echo; } >&2
    [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/failure.png" 2>/dev/null || true
    exit 1
}

# Every wait ends as soon as its event comes; the bound only matters on a machine so
# loaded that nothing comes (a first start of fontconfig, a busy two-core runner).
bound=${TREVASK_UI_WAIT:-30}

# wait_until SECONDS WHAT COMMAND...: polls COMMAND until it succeeds.
wait_until() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for: $what"
        sleep 0.05
    done
}

visible_window() { xdotool search --onlyvisible "$@" 2>/dev/null | head -1 | grep .; }
no_visible_window() { ! visible_window "$@"; }
# The clipboard's text equals the file $1 (clipboard_text fails while nobody owns it).
clipboard_is() { "$clipboard" >"$work/clip" && cmp -s "$work/clip" "$1"; }
# Copies the whole text of the focused part and compares it with the file $1. Sent
# again at every poll: keys that reach the program while a handler is still busy
# go astray.
focused_text_is() { xdotool key ctrl+a ctrl+c && clipboard_is "$1"; }
# The same for the part under window-relative point X Y of window W.
text_at_is() { xdotool mousemove --window "$1" "$2" "$3" click 1 && focused_text_is "$4"; }
# expect_text WHAT TEXT W X Y: waits until the part at X Y of W holds TEXT.
expect_text() {
    printf '%s' "$2" >"$work/expected"
    wait_until "$bound" "$1" text_at_is "$3" "$4" "$5" "$work/expected"
}
# The menu bar, left of where the settings window may cover the main window.
menu() { xdotool mousemove --window "$main" 120 10 key alt+f "$@"; }
shot() { import -window "$1" "$artifacts/$2.png"; }
# choose_file WHAT NAME: types a bare NAME into FLTK's chooser, which opens in the
# working folder (a typed full path is garbled by its name completion).
choose_file() {
    wait_until "$bound" "the $1 dialog" visible_window --name '^Choose File$'
    xdotool mousemove --window "$(visible_window --name '^Choose File$')" 240 100
    xdotool type --delay 60 "$2"
    xdotool key Return
    wait_until "$bound" "the $1 dialog to close" no_visible_window --name '^Choose File$'
}
# Types $1 into the outgroup edit and presses "Done".
set_outgroup() {
    xdotool mousemove --window "$settings" 140 370 click 1
    xdotool key ctrl+a
    xdotool type "$1"
    xdotool mousemove --window "$settings" 324 436 click 1
}

# A private display; Xvfb writes its number once it is ready. Another X server starting
# at the same moment can take the same number, so the display is tried before use and
# a fresh one started when it does not answer.
start_display() {
    rm -f "$work/displayfd"
    mkfifo "$work/displayfd"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/displayfd" 2>>"$work/xvfb.log" &
    xvfb_pid=$!
    read -r -t "$bound" number <"$work/displayfd" || return 1
    export DISPLAY=":$number"
    xdotool getdisplaygeometry >/dev/null 2>&1
}
for attempt in 1 2 3; do
    start_display && break
    kill "$xvfb_pid" 2>/dev/null || true
    [ "$attempt" -lt 3 ] || fail "no usable Xvfb display: $(tail -3 "$work/xvfb.log")"
done

# Its own HOME: FLTK writes its preferences there, and they switch GTK's chooser off.
export HOME="$work/home"
mkdir -p "$HOME/.fltk/fltk.org"
printf '; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n[.]\n\n[./options]\nFNFCUsesGTK:0\n' \
    >"$HOME/.fltk/fltk.org/fltk.prefs"

printf '>alpha AC--GTA\n>beta ACTTGTA\n>gamma A---GTA\n>delta ACTTG-A\n' >"$work/gene1.fas"
printf '>alpha AAC-T\n>beta AACGT\n>gamma A-CGT\n>delta AA--T\n' >"$work/gene2.fas"

cd "$work"
"$program" &
app_pid=$!
wait_until "$bound" "the main window" visible_window --name '^Trevask v1.2$'
main=$(visible_window --name '^Trevask v1.2$')
shot "$main" main-window-empty

# Two paths typed into the list (client point 100,80 lies in it).
xdotool mousemove --window "$main" 100 80 click 1
xdotool type --delay 10 "$work/gene1.fas"
xdotool key Return
xdotool type --delay 10 "$work/gene2.fas"
expect_text "the counter to show 2" "2" "$main" 140 54
xdotool key End  # drops the selection, for the screenshot

menu Right m
choose_file save out.nex
wait_until "$bound" "the output file" test -s out.nex
head -1 out.nex | grep -qx '#NEXUS' || fail "out.nex does not start with #NEXUS"
[ "$(grep -c '^\[Datafile: ' out.nex)" -eq 2 ] || fail "out.nex does not hold two dataset blocks"
wait_until "$bound" "the preview to show out.nex" text_at_is "$main" 400 400 out.nex
# A click drops the selection; the next answer from the clipboard shows it was handled.
xdotool click 1
wait_until "$bound" "the click in the preview" clipboard_is out.nex
shot "$main" main-window

# "&Add file" through the open dialog: the path goes to the end of the list,
# which then has the keyboard focus (ctrl+a ctrl+c reach it without a click).
menu a
choose_file open gene1.fas
printf '%s\n%s\n%s\n' "$work/gene1.fas" "$work/gene2.fas" "$work/gene1.fas" >"$work/list"
xdotool mousemove --window "$main" 120 10  # keys go to the window under the pointer
wait_until "$bound" "the added path in the focused list" focused_text_is "$work/list"

# The settings window; a bad outgroup size raises the error box and keeps it open.
menu Right p
wait_until "$bound" "the settings window" visible_window --name '^Trevask settings$'
settings=$(visible_window --name '^Trevask settings$')
shot "$settings" settings-window
set_outgroup abc
wait_until "$bound" "the error box" visible_window --name '^Trevask$'
errorbox=$(visible_window --name '^Trevask$')
shot "$errorbox" error-box
xdotool mousemove --window "$errorbox" 10 10 key Escape
wait_until "$bound" "the error box to close" no_visible_window --name '^Trevask$'
visible_window --name '^Trevask settings$' >/dev/null || fail "the settings window closed after the error"
set_outgroup 0
wait_until "$bound" "the settings window to close" no_visible_window --name '^Trevask settings$'

# A failing run: the only listed file does not exist.
menu c
xdotool mousemove --window "$main" 100 80 click 1
xdotool type --delay 10 "missing.fas"
menu Right m
choose_file save failed.nex
wait_until "$bound" "the message window" visible_window --classname '^trevask-message$'
message=$(visible_window --classname '^trevask-message$')
expect_text "the message text" "file not found" "$message" 100 24
xdotool key End
wait_until "$bound" "the End key in the message" clipboard_is "$work/expected"
shot "$message" message-window
[ -f failed.nex ] && [ ! -s failed.nex ] || fail "failed.nex is not an empty file"
xdotool mousemove --window "$message" 408 68 click 1
wait_until "$bound" "the message window to close" no_visible_window --classname '^trevask-message$'

# "E&xit" with the settings window open ends the program all the same.
menu Right p
wait_until "$bound" "the settings window" visible_window --name '^Trevask settings$'
menu x
wait_until "$bound" "the program to end" eval '! kill -0 "$app_pid"'
wait "$app_pid" || fail "the program ended with status $?"
app_pid=""
echo "desktop program: all checks passed"
