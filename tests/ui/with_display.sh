#!/bin/bash
# Runs a command on a private Xvfb of its own (see private_display.sh), and fails when
# the server did not last until the command's end.
#
# Usage: with_display.sh COMMAND [ARGUMENTS...]
set -uo pipefail
source "$(dirname "$0")/private_display.sh"

log=$(mktemp "${TMPDIR:-/tmp}/trevask-xvfb.XXXXXX")
trap 'stop_private_display; rm -f "$log"' EXIT
start_private_display "$log" -screen 0 1280x1024x24 -nolisten tcp || exit 1
"$@"
status=$?
display_alive || { echo "FAIL: the X server $DISPLAY ended during the run" >&2; exit 1; }
exit "$status"
