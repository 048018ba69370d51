#!/usr/bin/env bash
# Drives the dialog demo on the X server of xvfb-run: screenshots of the styled widgets
# and of the dimmed dialog frame, a click on "&Yes" in the first dialog and Enter in the
# second. Passes when the demo reports Yes (2) and then No (4), the default.
set -uo pipefail
demo=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

# A compositing manager, so the translucent backdrop dims instead of showing black.
compositor=
if command -v xcompmgr >/dev/null; then
    xcompmgr &
    compositor=$!
    trap '[[ -n $compositor ]] && kill "$compositor" 2>/dev/null' EXIT
    sleep 0.3
fi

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
sleep 0.5
import -window root -crop 1024x768+0+0 "$out/styled-widgets.png"

echo go >&"${DEMO[1]}"
next_line
read -r _ x y <<<"$line"
sleep 0.3
import -window root -crop 1024x768+0+0 "$out/dimmed-dialog.png"
xdotool mousemove "$x" "$y" click 1

next_line
[[ $line == KEY ]] || exit 1
sleep 0.3
import -window root -crop 1024x768+0+0 "$out/second-dialog.png"
xdotool key Return

next_line
pid=$DEMO_PID
wait "$pid"
status=$?
echo "exit status $status, screenshots in $out"
[[ $status -eq 24 ]]
