#!/usr/bin/env bash
# The real program's screensaver: on a slow machine in volume mode an erasure starts by
# itself; with no input for display-screensaver-seconds (3) the status board covers the
# screen with its progress ring; a key press hides it; the hidden E, X, I, T exit cancels
# the erasure and ends with 3. Screenshots go to the output folder.
set -uo pipefail
program=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

work=$(mktemp -d)
machine=$(mktemp -d)
pid=
finish() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null
    rm -rf "$machine" "$work"
}
trap finish EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
shot() { import -window root -crop 1280x800+0+0 "$out/$1.png"; }
# The colour of one pixel of a screenshot, as "r,g,b".
pixel() {
    convert "$out/$1.png" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}
# Whether a pixel is within 16 of a colour in every channel.
near() {
    local IFS=,
    read -r r g b <<<"$1"
    read -r er eg eb <<<"$2"
    ((r - er <= 16 && er - r <= 16 && g - eg <= 16 && eg - g <= 16 && b - eb <= 16 && eb - b <= 16))
}

# Whether the board shows in a screenshot: its ring's top (grey, or red with progress) over
# a white centre while running, or a summary mark (its outer ring green, red or amber).
board_at() {
    centre=$(pixel "$1" 512 384)
    ring=$(pixel "$1" 512 $((384 - 255)))
    { near "$centre" 255,255,255 && { near "$ring" 240,240,240 || near "$ring" 219,40,40; }; } ||
        near "$ring" 0,165,37 || near "$ring" 219,40,40 || near "$ring" 250,200,16
}

export WINAPI_MACHINE=$machine
mkdir -p "$machine/images"
cat >"$machine/machine.json" <<'JSON'
{"name": "xvfb", "winpe": false, "firmware": "uefi", "s3": true, "allow": [], "withheldPrivileges": [],
 "hardwareSource": "fixtures", "timeZone": "UTC"}
JSON
truncate -s 64M "$machine/images/drive0.img"
cat >"$machine/drives.json" <<'JSON'
{"speedFactor": 1, "drives": [
 {"number": 0, "personality": "ata", "bus": "sata", "model": "XV SATA SSD", "serial": "XVATASSD01", "firmware": "XV01",
  "sectors": 131072, "logicalSectorSize": 512, "rotationRate": 1, "image": "images/drive0.img",
  "capabilities": {"security": {"supported": true, "enhancedErase": true, "eraseMinutes": 1, "enhancedEraseMinutes": 1},
                   "trim": true}}
]}
JSON

cd "$work"
mkdir -p "$work/tmp"
TMPDIR="$work/tmp" "$program" --raid-skip --operating-mode=volume '--disk=\\.\PhysicalDrive0' \
    --display-screensaver --display-screensaver-seconds=3 >"$out/program.log" 2>&1 &
pid=$!
window=
for _ in $(seq 1 150); do
    window=$(xdotool search --name "^Corvane Quillmere - " 2>/dev/null | head -1)
    [[ -n $window ]] && break
    sleep 0.2
done
[[ -n $window ]] || { echo "no window" >&2; exit 1; }
running=
for _ in $(seq 1 100); do
    grep -q "AddOperation()" "$work/tmp/debug.txt" 2>/dev/null && running=1 && break
    sleep 0.3
done
[[ -n $running ]] || fail "no erasure started in volume mode"
# The pointer rests outside the window; nothing touches the program from here on.
xdotool mousemove 1279 799
shot screensaver-before

# Three idle seconds, and the next tick shows the board over the whole screen: the white
# centre inside the grey (or red) ring.
board=
for _ in $(seq 1 40); do
    sleep 0.5
    shot screensaver-shown
    centre=$(pixel screensaver-shown 640 400)
    ring=$(pixel screensaver-shown 640 $((400 - 255)))
    if board_at screensaver-shown; then
        board=1
        break
    fi
done
[[ -n $board ]] || fail "the screensaver did not show (centre $centre, ring $ring)"
# A key press on the board hides it: the board is the program's other visible window.
overlay=
for candidate in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [[ $candidate != "$window" ]] && overlay=$candidate
done
[[ -n $overlay ]] || fail "no window of the board"
[[ -n $overlay ]] && xdotool windowfocus --sync "$overlay" 2>/dev/null
sleep 0.3
xdotool key space
sleep 1
shot screensaver-gone
# Without a window manager the window beneath keeps the board's pixels until it repaints,
# so the board's own window tells.
[[ -n $overlay ]] && xwininfo -id "$overlay" | grep -q "IsUnMapped" ||
    fail "the screensaver is still shown after a key press"

# The hidden exit cancels the erasure and ends with 3.
xdotool windowfocus "$window" 2>/dev/null
sleep 0.3
xdotool type --delay 120 exit
sleep 1.2
shot screensaver-exit-question
xdotool key alt+y
for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    fail "the program did not exit after E, X, I, T and Yes"
fi
wait "$pid"
status=$?
pid=
[[ $status -eq 3 ]] || fail "exit code $status, expected 3"

echo "$failures failed steps, screenshots in $out"
[[ $failures -eq 0 ]]
