#!/usr/bin/env bash
# The real program's Reports screen after erasures: in volume mode the two selected drives
# are erased by themselves; their reports go to a folder and to a share whose host serves
# nothing, so each card shows "Save failed" with a retry on its share. The share of the first
# card is expanded, its preview opened. Screenshots go to the output folder.
set -uo pipefail
program=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"

new_machine
mkdir -p "$machine/drives/D/reports"
# Drives of 16 MiB: the screen needs their reports, not their size. The erasure's trim then
# names the whole medium in one range, which the stand-in drops at once; over more ranges it
# writes the zeros, which took it seconds.
for drive in 0 1; do
    truncate -s 16M "$machine/images/drive$drive.img"
done
cat >"$machine/drives.json" <<'JSON'
{"speedFactor": 1000, "drives": [
 {"number": 0, "personality": "ata", "bus": "sata", "model": "XV SATA SSD", "serial": "XVATASSD01", "firmware": "XV01",
  "sectors": 32768, "logicalSectorSize": 512, "rotationRate": 1, "image": "images/drive0.img",
  "capabilities": {"security": {"supported": true, "enhancedErase": true, "eraseMinutes": 1, "enhancedEraseMinutes": 1},
                   "trim": true}},
 {"number": 1, "personality": "ata", "bus": "sata", "model": "XV SATA SSD", "serial": "XVATASSD02", "firmware": "XV01",
  "sectors": 32768, "logicalSectorSize": 512, "rotationRate": 1, "image": "images/drive1.img",
  "capabilities": {"security": {"supported": true, "enhancedErase": true, "eraseMinutes": 1, "enhancedEraseMinutes": 1},
                   "trim": true}}
]}
JSON

start_program reports "${volume_mode[@]}" '--disk=\\.\PhysicalDrive0,\\.\PhysicalDrive1' \
    --report-file-types=x '--report-directory=D:\reports' --samba-server=127.0.0.2 --samba-user=qmuser \
    --samba-password=secret --samba-directory=reports
focus_window || fail "the window never took the focus"
xdotool key --window "$window" alt+r
# Both erasures end and their reports are saved by themselves (auto-save by default): each
# card's share shows its red failure line.
# Whether a line of text at y, from x 305 on, has red in it (red well above green).
red() {
    [[ $(convert "$out/$1.png" -crop "240x12+305+$(($2 - 6))" -fx "r-g" -format "%[fx:int(255*maxima)]" info:) -gt 100 ]]
}
both=
for _ in $(seq 1 120); do
    sleep 0.5
    shot_now reports-program-cards
    red reports-program-cards 164 && red reports-program-cards 302 && both=1 && break
done
[[ -n $both ]] || fail "two cards with a failed share did not show"
shot reports-program-cards
# The darkest grey level of an area of a screenshot (0 black .. 1 white).
darkest() {
    convert "$out/$1.png" -crop "$2" -colorspace gray -format "%[fx:minima.intensity]" info:
}
dark() { awk -v v="$1" 'BEGIN{exit !(v < 0.4)}'; }
# The preview column stays empty until a card is opened.
dark "$(darkest reports-program-cards 270x520+725+80)" && fail "a preview is shown before a card was opened"
# The first card's share destination opens its file list; a click on the card, its preview.
click_at $((wx + 380)) $((wy + 144))
click_at $((wx + 330)) $((wy + 103))
shot reports-program-share-expanded-preview
dark "$(darkest reports-program-share-expanded-preview 270x520+725+80)" || fail "no preview after the card's click"

# The retry on the first card's share: the Controller answers the failure again, which its
# log tells.
share_failures() { grep -c "failed to save to network share" "$work/tmp-reports/debug.txt" 2>/dev/null; }
failures_before=$(share_failures)
retried() { (($(share_failures) > failures_before)); }
xdotool mousemove $((wx + 647)) $((wy + 145)) click 1
wait_for 30 retried || fail "the retry was not answered"
shot reports-program-retried
end_steps
