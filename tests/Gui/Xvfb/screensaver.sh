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

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"

# The colour of one pixel of a screenshot, as "r,g,b".
pixel() {
    convert "$out/$1.png" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}
# Whether a pixel is within a tolerance (16 unless given) of a colour in every channel.
near() {
    local IFS=, t=${3:-16}
    read -r r g b <<<"$1"
    read -r er eg eb <<<"$2"
    ((r - er <= t && er - r <= t && g - eg <= t && eg - g <= t && b - eb <= t && eb - b <= t))
}

# Whether the board shows in a screenshot: its ring's top (grey, or red with progress) over
# a white centre while running, or a summary mark (its outer ring green, red or amber).
board_at() {
    centre=$(pixel "$1" 512 384)
    ring=$(pixel "$1" 512 $((384 - 255)))
    # The grey ring is told from a white card beneath by a tighter tolerance.
    { near "$centre" 255,255,255 && { near "$ring" 240,240,240 6 || near "$ring" 219,40,40; }; } ||
        near "$ring" 0,165,37 || near "$ring" 219,40,40 || near "$ring" 250,200,16
}

new_machine
truncate -s 64M "$machine/images/drive0.img"
cat >"$machine/drives.json" <<'JSON'
{"speedFactor": 1, "drives": [
 {"number": 0, "personality": "ata", "bus": "sata", "model": "XV SATA SSD", "serial": "XVATASSD01", "firmware": "XV01",
  "sectors": 131072, "logicalSectorSize": 512, "rotationRate": 1, "image": "images/drive0.img",
  "capabilities": {"security": {"supported": true, "enhancedErase": true, "eraseMinutes": 1, "enhancedEraseMinutes": 1},
                   "trim": true}}
]}
JSON

start_program screensaver "${volume_mode[@]}" '--disk=\\.\PhysicalDrive0' --display-screensaver \
    --display-screensaver-seconds=3
running=
for _ in $(seq 1 200); do
    grep -q "AddOperation()" "$work/tmp-screensaver/debug.txt" 2>/dev/null && running=1 && break
    sleep 0.3
done
[[ -n $running ]] || fail "no erasure started in volume mode"
# The pointer rests outside the window; nothing touches the program from here on.
xdotool mousemove 1279 799
shot_now screensaver-before

# Three idle seconds, and the next tick shows the board over the whole window: the white
# centre inside the grey (or red) ring (board_at keeps the pixels it read for the message).
board=
for _ in $(seq 1 40); do
    sleep 0.5
    shot_now screensaver-shown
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
xdotool key space
# Without a window manager the window beneath keeps the board's pixels until it repaints,
# so the board's own window tells.
board_gone() { xwininfo -id "$overlay" | grep -q "IsUnMapped"; }
[[ -n $overlay ]] && wait_for 30 board_gone || fail "the screensaver is still shown after a key press"
shot_now screensaver-gone

# The hidden exit cancels the erasure and ends with 3.
focus_window || fail "the window did not take the focus back"
secret_exit screensaver-exit-question

end_steps
