#!/bin/bash
# Drives the real desktop program under a private Xvfb with xdotool, through GTK's
# file chooser (what users get, the default) or FLTK's own:
# - two datasets typed into the list; "&Make" through the save dialog, where a bare
#   typed name saves into the first dataset's folder; the file, the preview, the status
#   line and the run's note in the message window checked;
# - saving over an existing file asks first: declined keeps the file, accepted replaces it;
#   a failing run over it keeps it byte for byte;
# - "&Add file" through the open dialog: typing goes on at the end of the list, and
#   the next open dialog starts in the folder of the file chosen;
# - a file whose rows are over 20,000 columns long: its characters at column 20,000
#   show in the preview (pixels of a screenshot);
# - the settings window, Enter on its focused "Done", the error box of a bad outgroup;
# - a refusal shows its whole text in the message window, the file's own name first and
#   its folder below, however long; Enter on "OK" hides it; a refused run leaves no file;
#   a FASTA file chosen as the output is refused after "Replace" and kept;
# - a long run (a large dataset, then a pipe that holds the run) shows its progress bar;
#   Cancel stops it and keeps the earlier file byte for byte;
# - file:// addresses dropped on the list (XDND) or pasted into it become their paths;
# - "E&xit"; then a start at scale 2 (GDK_SCALE) shows the window twice its size, and
#   Ctrl+Q ends it.
# The display is a private Xvfb that is provably the script's (private_display.sh).
# Every wait is bounded and ends on an event, except the short pauses GTK's chooser
# needs; every key waits for the window it goes to, and a key that a busy chooser can
# lose is sent again when nothing came of it. The program's messages are shown only
# when a check fails. Screenshots go to ARTIFACT_DIR. Exits 77 (skipped) when a tool
# is missing.
#
# Usage: desktop_program.sh TREVASK CLIPBOARD_TEXT X_FOCUS XDND_DROP ARTIFACT_DIR [gtk|fltk]
set -eEuo pipefail
source "$(dirname "$0")/private_display.sh"

for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

program=$1
clipboard=$2
x_focus=$3
xdnd_drop=$4
artifacts=$5
chooser=${6:-gtk}
case "$chooser" in gtk | fltk) ;; *) echo "unknown chooser: $chooser" >&2; exit 2 ;; esac
mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
work=$(mktemp -d "${TMPDIR:-/tmp}/trevask-desktop.XXXXXX")
app_pid=""

cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    stop_private_display
    rm -rf "$work"
}
trap cleanup EXIT
# A step that fails outside a check says which it was.
trap 'fail "line $LINENO: $BASH_COMMAND (status $?)"' ERR

fail() {
    set +e
    trap - ERR
    echo "FAIL: $*" >&2
    [ -f "$work/clip" ] && { echo "last clipboard text:"; cat "$work/clip"; echo; } >&2
    [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null && echo "the program is no longer running" >&2
    # Where a program that still runs stands: a dialog that takes no key and no click
    # (seen once in a while with GTK's save dialog) shows whether it waits on something.
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null && command -v gdb >/dev/null; then
        timeout 60 gdb -p "$app_pid" -batch -ex "thread apply all bt" >"$artifacts/program-threads.txt" 2>&1
        echo "the program's threads (all in $artifacts/program-threads.txt):" >&2
        grep -E '^(Thread|#)' "$artifacts/program-threads.txt" | head -40 >&2
    fi
    [ -s "$work/program.err" ] && { echo "the program's last messages:"; tail -5 "$work/program.err"; } >&2
    [ -n "${xvfb_pid:-}" ] && describe_private_display "$work/xvfb.log" >&2
    [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/failure.png" 2>/dev/null || true
    exit 1
}

# Every wait ends as soon as its event comes; the bound only matters on a machine so
# loaded that nothing comes (a first start of fontconfig, a busy two-core runner).
bound=${TREVASK_UI_WAIT:-60}

# wait_until SECONDS WHAT COMMAND...: polls COMMAND until it succeeds.
wait_until() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        display_alive || fail "the X server $DISPLAY ended, waiting for: $what"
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
# menu_popup file|action|any: a menu of the main window's bar is open. Its popup is a
# window without a name just below the bar, the File menu's at the bar's left end.
menu_popup() {
    local window WINDOW X Y WIDTH HEIGHT SCREEN
    for window in $(xdotool search --onlyvisible --name '^$' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" || continue
        [ "$Y" -eq "$((main_y + 20))" ] && [ "$HEIGHT" -gt 30 ] || continue
        case $1 in
            file) [ "$X" -lt "$((main_x + 20))" ] && return 0 ;;
            action) [ "$X" -ge "$((main_x + 20))" ] && return 0 ;;
            any) return 0 ;;
        esac
    done
    return 1
}
# menu [Right] KEY: opens the File menu, or with Right the Action menu, and picks the
# item of access key KEY. Each key waits for the menu it goes to: on a busy machine a
# key sent before its menu is up is lost. The pointer is on the bar, left of where the
# settings window may cover the main window.
menu() {
    local item=$1
    xdotool mousemove --window "$main" 120 10 key alt+f
    wait_until "$bound" "the File menu" menu_popup file
    if [ "$1" = Right ]; then
        item=$2
        xdotool key Right
        wait_until "$bound" "the Action menu" menu_popup action
    fi
    xdotool key "$item"
    wait_until "$bound" "the menu to close" eval '! menu_popup any'
}
shot() { import -window "$1" "$artifacts/$2.png"; }
# The dialogs of the chosen file chooser. FLTK's is titled "Choose File"; GTK's
# carries the program's name. A typed full path is garbled by FLTK's name completion,
# and GTK completes folder names in the background: both are given bare names, or a
# folder name and a pause before the "/".
if [ "$chooser" = fltk ]; then dialog_title='^Choose File$'; else dialog_title='^trevask$'; fi
# open_dialog WHAT: waits for the dialog and puts the pointer (and so the keys) on it.
open_dialog() {
    wait_until "$bound" "the $1 dialog" visible_window --name "$dialog_title"
    dialog=$(visible_window --name "$dialog_title")
    if [ "$chooser" = gtk ]; then
        sleep 2  # GTK's chooser drops keys that come while it fills its list
        if [ "$1" = save ]; then
            xdotool mousemove --window "$dialog" 400 23 click 1  # the Name field
        else
            xdotool mousemove --window "$dialog" 400 400 click 1  # the file list
        fi
    else
        xdotool mousemove --window "$dialog" 240 100
    fi
}
slow_type() {
    local i
    for ((i = 0; i < ${#1}; i++)); do
        xdotool type "${1:i:1}"
        sleep 0.1
    done
}
# press_until WHAT KEY COMMAND...: sends KEY to the window under the pointer until
# COMMAND succeeds; again whenever ten seconds pass without it, as a busy chooser can
# lose a key. Only for keys that do no harm where the pointer is once they took effect.
press_until() {
    local what=$1 key=$2
    shift 2
    local deadline=$((SECONDS + bound))
    while :; do
        xdotool key "$key"
        local again=$((SECONDS + 10))
        until "$@" >/dev/null 2>&1; do
            display_alive || fail "the X server $DISPLAY ended, waiting for: $what"
            [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for: $what"
            [ "$SECONDS" -lt "$again" ] || continue 2
            sleep 0.05
        done
        return 0
    done
}
dialog_closed() { no_visible_window --name "$dialog_title"; }
close_dialog() { wait_until "$bound" "the $1 dialog to close" dialog_closed; }
# confirm_dialog WHAT: Return takes the chosen file and closes the dialog.
confirm_dialog() { press_until "the $1 dialog to close" Return dialog_closed; }
# choose_file WHAT [FOLDER/]NAME: types the name, in the dialog's start folder or in its
# subfolder FOLDER; Return is left to the caller.
choose_file() {
    open_dialog "$1"
    local folder="" name=$2
    [[ "$2" == */* ]] && folder=${2%%/*} && name=${2#*/}
    if [ -n "$folder" ] && [ "$chooser" = gtk ]; then
        slow_type "$folder"  # the list's type-ahead finds the folder; Return opens it
        xdotool key Return
        sleep 1
    elif [ -n "$folder" ]; then
        xdotool type --delay 60 "$folder"
        sleep 0.4
        xdotool type "/"
        sleep 0.4
    fi
    if [ "$chooser" = gtk ] && [ "$1" = save ]; then
        gtk_name "$name"
    elif [ "$chooser" = gtk ]; then
        slow_type "$name"
    else
        xdotool type --delay 60 "$name"
    fi
    sleep 0.3
}
# Types NAME into GTK's Name field until the field holds it: on a loaded machine GTK
# drops keys while it is busy.
gtk_name() {
    printf '%s' "$1" >"$work/name"
    local attempt
    for attempt in 1 2 3; do
        xdotool key ctrl+a BackSpace
        slow_type "$1"
        xdotool key ctrl+a ctrl+c
        clipboard_is "$work/name" && return
        sleep 1
    done
    fail "GTK's Name field does not take \"$1\""
}
# GTK's question whether to replace has no name of its own: it is the window of the
# program's class besides the main window and the dialog (and GTK's 1x1 helpers).
gtk_question() {
    local window
    for window in $(xdotool search --onlyvisible --classname '^trevask$' 2>/dev/null); do
        [ "$window" = "$main" ] || [ "$window" = "$dialog" ] && continue
        xdotool getwindowgeometry "$window" | awk '/Geometry:/ { split($2, size, "x"); ok = size[1] >= 100 } END { exit !ok }' &&
            { echo "$window"; return 0; }
    done
    return 1
}
# Closes GTK's save dialog without saving: Escape, and where that does not close it
# within ten seconds, a click on its Cancel button (at the bottom right, 154 and 28
# pixels in from the corner). On a loaded machine the dialog was seen to take no
# Escape for a whole minute while its Name field showed the cursor.
cancel_gtk_save() {
    local WINDOW X Y WIDTH HEIGHT SCREEN
    xdotool mousemove --window "$dialog" 400 23 key Escape
    local deadline=$((SECONDS + bound)) again=$((SECONDS + 10))
    until dialog_closed >/dev/null 2>&1; do
        display_alive || fail "the X server $DISPLAY ended, waiting for: the save dialog to close"
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for: the save dialog to close"
        if [ "$SECONDS" -ge "$again" ]; then
            eval "$(xdotool getwindowgeometry --shell "$dialog" 2>/dev/null)" &&
                xdotool mousemove --window "$dialog" "$((WIDTH - 154))" "$((HEIGHT - 28))" click 1
            again=$((SECONDS + 10))
        fi
        sleep 0.05
    done
}
# save_over NAME keep|replace: saves under the name of an existing file and answers
# the question whether to replace it.
save_over() {
    choose_file save "$1"
    if [ "$chooser" = gtk ]; then
        press_until "the question whether to replace" Return gtk_question
        xdotool mousemove --window "$(gtk_question)" 10 10
        if [ "$2" = keep ]; then
            press_until "the question to close" Escape eval '! gtk_question'
            cancel_gtk_save
        else
            press_until "the question to close" alt+r eval '! gtk_question'
        fi
    else
        xdotool key Return
        wait_until "$bound" "the question whether to replace" visible_window --name '^Trevask$'
        xdotool mousemove --window "$(visible_window --name '^Trevask$')" 10 10
        if [ "$2" = keep ]; then xdotool key Escape; else xdotool key Return; fi
    fi
    close_dialog save
}
# darkest PNG X Y W H: the darkest grey (0 black .. 1 white) in that part of PNG.
darkest() { convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray -format '%[fx:minima]' info:; }
has_ink() { awk -v v="$(darkest "$@")" 'BEGIN { exit !(v < 0.5) }'; }
# has_blue PNG X Y W H: that part of PNG holds a dark blue (the progress bar's fill).
has_blue() {
    local blue
    blue=$(convert "$1" -crop "$4x$5+$2+$3" +repage -fx '(b > 0.35 && r < 0.2 && g < 0.2) ? 1 : 0' -format '%[fx:maxima]' info:)
    awk -v v="$blue" 'BEGIN { exit !(v > 0.5) }'
}
# expect_count N: the counter of the list shows N.
expect_count() { printf '%s' "$1" >"$work/count" && text_at_is "$main" 140 54 "$work/count"; }
same_pixels() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
# Types $1 into the outgroup edit and presses "Done".
set_outgroup() {
    xdotool mousemove --window "$settings" 140 370 click 1
    xdotool key ctrl+a
    xdotool type "$1"
    xdotool mousemove --window "$settings" 324 436 click 1
}

start_private_display "$work/xvfb.log" -screen 0 1280x1024x24 -nolisten tcp || fail "no X display"

# Its own HOME: FLTK and GTK write their preferences there; FLTK's switch GTK's
# chooser off.
export HOME="$work/home"
mkdir -p "$HOME/.fltk/fltk.org" "$HOME/.local/share"  # GTK keeps its recent files there
if [ "$chooser" = fltk ]; then
    printf '; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n[.]\n\n[./options]\nFNFCUsesGTK:0\n' \
        >"$HOME/.fltk/fltk.org/fltk.prefs"
fi

mkdir -p "$work/data"
printf '>alpha AC--GTA\n>beta ACTTGTA\n>gamma A---GTA\n>delta ACTTG-A\n' >"$work/data/gene1.fas"
# Its last taxon named otherwise: the run notes it.
printf '>alpha AAC-T\n>beta AACGT\n>gamma A-CGT\n>Delta AA--T\n' >"$work/data/gene2.fas"
# Rows of 20,050 columns: with the view scrolled to their end, column 20,000 is in view.
long_row=$(printf 'ACGT%.0s' $(seq 5012))AC
for taxon in alpha beta gamma delta; do printf '>%s %s\n' "$taxon" "$long_row"; done >"$work/data/long.fas"

# Starts the program and waits for its main window. Its first connection to the
# display has been seen to fail at once on a busy machine ("Can't open display", the
# server up and taking other clients): a start that ends before the window shows is
# said and tried again, twice at most.
start_program() {
    local attempt status deadline=$((SECONDS + bound))
    for attempt in 1 2 3; do
        "$program" 2>>"$work/program.err" &
        app_pid=$!
        until visible_window --name '^Trevask v1.2$' >/dev/null; do
            if ! kill -0 "$app_pid" 2>/dev/null; then
                status=0
                wait "$app_pid" || status=$?
                echo "note: the program ended at its start (status $status: $(tail -3 "$work/program.err" | tr '\n' ' ')); started again"
                : >"$work/program.err"
                continue 2
            fi
            display_alive || fail "the X server $DISPLAY ended, waiting for: the main window"
            [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for: the main window"
            sleep 0.05
        done
        return 0
    done
    fail "the program ended at its start three times"
}
cd "$work"
start_program
main=$(visible_window --name '^Trevask v1.2$')
eval "$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^\([XY]\)=/main_\L\1=/p')"
shot "$main" main-window-empty

# Two paths typed into the list (client point 100,80 lies in it), relative to the
# working folder; the datasets lie in its subfolder data/.
xdotool mousemove --window "$main" 100 80 click 1
xdotool type --delay 10 "data/gene1.fas"
xdotool key Return
xdotool type --delay 10 "data/gene2.fas"
expect_text "the counter to show 2" "2" "$main" 140 54
xdotool key End  # drops the selection, for the screenshot

# A bare name saves into the first dataset's folder.
menu Right m
choose_file save out.nex
confirm_dialog save
out=data/out.nex
wait_until "$bound" "the output file in the datasets' folder" test -s "$out"
[ ! -e out.nex ] || fail "out.nex was saved in the working folder"
# The preview shows the file once it is whole.
wait_until "$bound" "the preview to show $out" text_at_is "$main" 400 400 "$out"
head -1 "$out" | grep -qx '#NEXUS' || fail "$out does not start with #NEXUS"
[ "$(grep -c '^\[Datafile: ' "$out")" -eq 2 ] || fail "$out does not hold two dataset blocks"
# A click drops the selection; the next answer from the clipboard shows it was handled.
xdotool click 1
wait_until "$bound" "the click in the preview" clipboard_is "$out"
# The message window shows the run's note; the status line says what was written.
wait_until "$bound" "the notes" visible_window --classname '^trevask-message$'
message=$(visible_window --classname '^trevask-message$')
wait_until "$bound" "the note on Delta" eval 'text_at_is "$message" 100 24 /dev/null; grep -q "^Notes:$" "$work/clip" && grep -q "Delta" "$work/clip"'
shot "$message" notes
xdotool key Tab Return
wait_until "$bound" "Enter to press OK" no_visible_window --classname '^trevask-message$'
expect_text "the status line" "Wrote out.nex (4 taxa, 18 characters, 2 datasets, 6 gaps, 0 informative) in $work/data" \
    "$main" 400 196
# The later runs have no notes.
printf '>alpha AAC-T\n>beta AACGT\n>gamma A-CGT\n>delta AA--T\n' >"$work/data/gene2.fas"
shot "$main" main-window

# Saving over it asks first: declined, the file stays as it was; accepted, it is replaced.
echo "kept" >"$out"
menu Right m
save_over out.nex keep
sleep 0.5
[ "$(cat "$out")" = kept ] || fail "the declined save replaced $out"
menu Right m
save_over out.nex replace
wait_until "$bound" "the accepted save to replace $out" grep -qx '#NEXUS' "$out"
wait_until "$bound" "the preview to show the replaced $out" text_at_is "$main" 400 400 "$out"

# A run over it that fails at its second dataset keeps it byte for byte.
cp "$out" "$work/out-before"
xdotool mousemove --window "$main" 100 80 click 1
xdotool key ctrl+End Return
xdotool type --delay 10 "data/missing.fas"
menu Right m
save_over out.nex replace
wait_until "$bound" "the message window" visible_window --classname '^trevask-message$'
cmp -s "$out" "$work/out-before" || fail "the failed run changed $out"
message=$(visible_window --classname '^trevask-message$')
xdotool mousemove --window "$message" 10 10 key Return
wait_until "$bound" "Return to press OK" no_visible_window --classname '^trevask-message$'
xdotool mousemove --window "$main" 100 80 click 1
xdotool key ctrl+End shift+Home BackSpace BackSpace

# A long run goes on its own thread: the window shows its progress and a Cancel that
# stops it, and every earlier file stays as it was. The run reads a large dataset and
# then waits at a named pipe, which is fed only after Cancel: so the run is surely going
# when Cancel is clicked, however fast or loaded the machine.
awk 'BEGIN { split("alpha beta gamma delta", names, " ")
             for (t = 1; t <= 4; t++) { printf ">%s\n", names[t]; for (i = 0; i < 300000; i++) printf "ACGTAC-GTA"; print "" } }' \
    >data/big.fas
mkfifo data/gate.fas
cp "$out" "$work/out-before"
xdotool mousemove --window "$main" 100 80 click 1
xdotool key ctrl+shift+l  # Clear list
wait_until "$bound" "the list to be cleared" expect_count 0
xdotool mousemove --window "$main" 100 80 click 1
xdotool type --delay 10 "data/big.fas"
xdotool key Return
xdotool type --delay 10 "data/gate.fas"
xdotool mousemove --window "$main" 120 10 key ctrl+m  # Make
save_over out.nex replace
# Shown after a second: a dark blue bar half full (dataset 2 of 2), Cancel at its left.
wait_until "$bound" "the progress bar" eval 'shot "$main" run-progress && has_blue "$artifacts/run-progress.png" 232 186 300 21'
xdotool mousemove --window "$main" 190 196 click 1
(printf '>alpha\nACGTACG\n>beta\nACGTACG\n>gamma\nACGTACG\n>delta\nACGTACG\n' >data/gate.fas) &
gate_pid=$!
printf 'Stopped: no file was written or changed' >"$work/expected"
wait_until "$bound" "the run to stop" text_at_is "$main" 400 196 "$work/expected"
wait "$gate_pid"
cmp -s "$out" "$work/out-before" || fail "the cancelled run changed $out"
[ -z "$(find data -name '.*' -newer "$work/out-before")" ] || fail "the cancelled run left a hidden file"
xdotool mousemove --window "$main" 100 80 click 1
xdotool key ctrl+shift+l
xdotool mousemove --window "$main" 100 80 click 1
xdotool type --delay 10 "data/gene1.fas"
xdotool key Return
xdotool type --delay 10 "data/gene2.fas"
wait_until "$bound" "the list of two again" expect_count 2

# "&Add file" through the open dialog: the path goes to the end of the list, which
# then has the keyboard focus, and typing goes on after it.
menu a
choose_file open data/gene2.fas
confirm_dialog open
xdotool mousemove --window "$main" 120 10  # keys go to the window under the pointer
xdotool type --delay 10 "typed.fas"
printf 'data/gene1.fas\ndata/gene2.fas\n%s\ntyped.fas' "$work/data/gene2.fas" >"$work/list"
wait_until "$bound" "the added path and the typing after it" focused_text_is "$work/list"
# The next open dialog starts in the folder of that file: a bare name finds it there.
xdotool key ctrl+End
menu a
choose_file open gene1.fas
confirm_dialog open
printf '\n%s\n' "$work/data/gene1.fas" >>"$work/list"
xdotool mousemove --window "$main" 120 10
wait_until "$bound" "the path added from the folder of the last one" focused_text_is "$work/list"

# Rows longer than 16-bit drawing coordinates reach: the view scrolled to their end
# shows columns 19,943 to 20,058. There the short header lines are blank and the
# rows are not.
menu c
xdotool mousemove --window "$main" 100 80 click 1
xdotool type --delay 10 "data/long.fas"
menu Right m
choose_file save long.nex
confirm_dialog save
wait_until "$bound" "the preview to show long.nex" text_at_is "$main" 400 400 data/long.nex
xdotool click 1  # drops the selection, whose colour would count as ink
wait_until "$bound" "the click in the preview" clipboard_is data/long.nex
header_band="8 224 800 106"  # lines 1 to 8: "#NEXUS" to "MATRIX"
rows_band="8 350 800 54"     # lines 10 to 13: the four sequence rows
shot "$main" long-rows-left
has_ink "$artifacts/long-rows-left.png" $header_band || fail "the preview shows no header"
xdotool key End
sleep 0.3
shot "$main" long-rows-column-20000
has_ink "$artifacts/long-rows-column-20000.png" $rows_band || fail "the rows are blank at column 20,000"
! has_ink "$artifacts/long-rows-column-20000.png" $header_band || fail "the preview did not scroll to column 20,000"

# The settings window opens with "Done" focused: Enter closes it.
menu Right p
wait_until "$bound" "the settings window" visible_window --name '^Trevask settings$'
settings=$(visible_window --name '^Trevask settings$')
# Without a window manager nothing gives a new window the X focus, and FLTK hands its
# own focus to the window that has it: the script does what a window manager does.
xdotool mousemove --window "$settings" 200 20
"$x_focus" "$settings" || fail "the settings window cannot take the focus"
xdotool key Return
wait_until "$bound" "Enter to press Done" no_visible_window --name '^Trevask settings$'
# A bad outgroup size raises the error box and keeps the window open.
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

# A refusal shows its whole text, wrapped: the window grows to hold it and a copy gives
# all of it. The file's own name leads, its folder follows, however long.
refuse() {  # refuse SAVE-NAME SHOT: "&Make" on the list, then the message window
    menu Right m
    choose_file save "$1"
    confirm_dialog save
    wait_until "$bound" "the message window" visible_window --classname '^trevask-message$'
    message=$(visible_window --classname '^trevask-message$')
}
# message_is TEXT: the message window holds TEXT, and is tall enough for LINES lines.
message_is() {
    printf '%s' "$1" >"$work/expected"
    wait_until "$bound" "the whole message text" text_at_is "$message" 100 24 "$work/expected"
    local HEIGHT WIDTH X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$message")"
    [ "$HEIGHT" -ge $((86 + ($2 - 1) * 17)) ] || fail "the message window is $HEIGHT pixels high for $2 lines"
}
printf '>alpha\nAC--GTA\n>beta\nACG\n' >"$work/data/uneven.fas"
menu c
xdotool mousemove --window "$main" 100 80 click 1
xdotool type --delay 10 "data/uneven.fas"
refuse failed.nex message-window
[ ! -e data/failed.nex ] || fail "the refused run left data/failed.nex behind"
message_is "ERROR: the sequences of uneven.fas are not all of the same length: taxon 2 (beta) has 3 characters, the first taxon 7
Folder: data" 3
shot "$message" message-window
has_ink "$artifacts/message-window.png" 16 52 425 14 || fail "the message's last line is blank"
# "OK" comes first in the window's tab order; Enter on it hides the window.
xdotool key Tab Return
wait_until "$bound" "Enter to press OK" no_visible_window --classname '^trevask-message$'

# A FASTA file picked by mistake as the output: after "Replace" the run is refused, and
# the file is left as it was.
printf '>x\nACGT\n' >data/picked.fas
menu c
xdotool mousemove --window "$main" 100 80 click 1
xdotool type --delay 10 "data/gene1.fas"
menu Right m
save_over picked.fas replace
wait_until "$bound" "the message window" visible_window --classname '^trevask-message$'
message=$(visible_window --classname '^trevask-message$')
message_is "the output file picked.fas holds a FASTA dataset, so it is left as it is: remove it first to replace it
Folder: $work/data" 2
[ "$(cat data/picked.fas)" = "$(printf '>x\nACGT')" ] || fail "the refused run changed data/picked.fas"
xdotool key Tab Return
wait_until "$bound" "Enter to press OK" no_visible_window --classname '^trevask-message$'

# A missing file in a folder whose path alone is longer than the window is wide.
deep="$work/data/$(printf 'loci%.0s' $(seq 40))"
mkdir -p "$deep"
menu c
xdotool mousemove --window "$main" 100 80 click 1
xdotool type --delay 5 "$deep/locus_3.fas"
refuse failed.nex message-long-path
message_is "locus_3.fas: file not found
Folder: $deep" 3
shot "$message" message-long-path
xdotool key Tab Return
wait_until "$bound" "Enter to press OK" no_visible_window --classname '^trevask-message$'

# Files dropped from a file manager come as file:// addresses, one a line, which the list
# takes as their paths, escapes decoded: a drop over the XDND protocol, then a paste.
printf '>a\nAC\n' >"$work/data/my gene.fas"
xdotool mousemove --window "$main" 100 80 click 1
xdotool key ctrl+shift+l
"$xdnd_drop" "$main" 100 80 "$(printf 'file://%s/data/my%%20gene.fas\r\nfile://%s/data/gene1.fas\r\n' "$work" "$work")" ||
    fail "the list did not take the drop"
printf '%s\n%s\n' "$work/data/my gene.fas" "$work/data/gene1.fas" >"$work/list"
xdotool mousemove --window "$main" 100 80 click 1
wait_until "$bound" "the dropped addresses as paths" focused_text_is "$work/list"
xdotool mousemove --window "$main" 100 80 click 1
xdotool key ctrl+shift+l
xdotool mousemove --window "$main" 100 80 click 1
xdotool type --delay 5 "file://$work/data/my%20gene.fas"
xdotool key Return
xdotool type --delay 5 "file://$work/data/gene1.fas"
xdotool key Return ctrl+a ctrl+x ctrl+v
printf '%s\n%s\n' "$work/data/my gene.fas" "$work/data/gene1.fas" >"$work/list"
wait_until "$bound" "the pasted addresses as paths" focused_text_is "$work/list"

# "E&xit" with the settings window open ends the program all the same.
menu Right p
wait_until "$bound" "the settings window" visible_window --name '^Trevask settings$'
menu x
wait_until "$bound" "the program to end" eval '! kill -0 "$app_pid"'
wait "$app_pid" || fail "the program ended with status $?"
app_pid=""

# A screen of scale 2 (GTK's GDK_SCALE) shows every window twice its size; Ctrl+Q exits.
export GDK_SCALE=2
start_program
unset GDK_SCALE
main=$(visible_window --name '^Trevask v1.2$')
eval "$(xdotool getwindowgeometry --shell "$main")"
[ "$WIDTH" = 1682 ] && [ "$HEIGHT" = 1204 ] || fail "the window at scale 2 is ${WIDTH}x$HEIGHT, not 1682x1204"
shot root main-window-scale-2
xdotool mousemove --window "$main" 200 300 key ctrl+q
wait_until "$bound" "Ctrl+Q to end the program" eval '! kill -0 "$app_pid"'
wait "$app_pid" || fail "the program ended with status $?"
app_pid=""
echo "desktop program: all checks passed"
