#!/usr/bin/env bash
# Drives the dialog demo on an X server of its own: screenshots of the styled widgets
# and of the dimmed dialog frame, a click on "&Yes" in the first dialog and Enter in the
# second. Passes when the demo reports Yes (2) and then No (4), the default.
set -uo pipefail
demo=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"
start_compositor
shot_crop=1024x768

coproc DEMO { "$demo" 2>"$out/demo.log"; }
next_line() {
    if ! IFS= read -r -t 30 line <&"${DEMO[0]}"; then
        echo "no answer from the demo" >&2
        exit 1
    fi
    echo "demo: $line"
}

next_line
[[ $line == "READY sheet" ]] || exit 1
shot styled-widgets

echo go >&"${DEMO[1]}"
next_line
read -r _ x y <<<"$line"
shot dimmed-dialog
xdotool mousemove "$x" "$y" click 1

next_line
[[ $line == KEY ]] || exit 1
shot second-dialog
xdotool key Return

next_line
wait "$DEMO_PID"
status=$?
echo "exit status $status, screenshots in $out"
[[ $status -eq 24 ]]
