#!/usr/bin/env bash
# Starts the real program's window on the X server of xvfb-run on a machine of our own,
# walks its navigation with the entries' Alt letters, and ends it with the hidden E, X,
# I, T sequence, which must give exit code 3. Screenshots go to the output folder.
set -uo pipefail
program=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

machine=$(mktemp -d)
cat >"$machine/machine.json" <<'JSON'
{"name": "xvfb", "winpe": false, "firmware": "uefi", "s3": true, "allow": [], "withheldPrivileges": []}
JSON
export WINAPI_MACHINE=$machine
work=$(mktemp -d)
pid=
finish() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null
    rm -rf "$machine" "$work"
}
trap finish EXIT

cd "$work"
"$program" --raid-skip >"$out/program.log" 2>&1 &
pid=$!
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

window=
for _ in $(seq 1 100); do
    window=$(xdotool search --name "^Corvane Quillmere - " 2>/dev/null | head -1)
    [[ -n $window ]] && break
    sleep 0.2
done
[[ -n $window ]] || { echo "no window" >&2; exit 1; }
title=$(xdotool getwindowname "$window")
[[ $title == "Corvane Quillmere - "* ]] || fail "title: $title"
read -r width height < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/WIDTH/{w=$2} /HEIGHT/{h=$2} END{print w, h}')
((width >= 1024 && height >= 768)) || fail "size ${width}x${height}"
xdotool windowfocus --sync "$window"
sleep 3
import -window root -crop 1280x800+0+0 "$out/main-start.png"

# An entry's Alt letter brings its screen forward.
xdotool key --window "$window" alt+h
sleep 0.8
import -window root -crop 1280x800+0+0 "$out/main-inventory.png"

# The collapse button folds the navigation to its icons.
read -r wx wy < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/^X/{x=$2} /^Y/{y=$2} END{print x, y}')
xdotool mousemove $((wx + 205)) $((wy + 29)) click 1
sleep 0.8
xdotool mousemove $((wx + 700)) $((wy + 500))
sleep 0.8
import -window root -crop 1280x800+0+0 "$out/main-collapsed.png"

xdotool type --delay 120 exit
sleep 1.2
import -window root -crop 1280x800+0+0 "$out/main-exit-question.png"
xdotool key alt+y
for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
wait "$pid"
status=$?
pid=
[[ $status -eq 3 ]] || fail "exit code $status, expected 3"
echo "exit $status, $failures failed steps, screenshots in $out"
[[ $failures -eq 0 ]]
