#!/usr/bin/env bash
# Erases an emulated drive from the real program's window, as a user would: on a machine
# with an ATA SSD, an NVMe SSD and a SAS HDD and an options file asking to confirm every
# erasure with a fixed-pattern standard, untick "Select All (3)", tick the SAS drive's
# card, "&Erase"; the warning lists that drive alone; Enter aborts and nothing starts;
# "&Continue" starts it; the card shows its progress and ends "Result: Success"; the image
# holds the standard's last pattern. A second erasure, of both slow SSDs, is stopped with
# "Ca&ncel All" and both end "Canceled". Arguments: the program, the screenshot folder.
set -uo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"
start_compositor
shot_crop=1024x768
# The colour class of the bar under the card whose box is at height $1: blue while it
# runs, green after a success, red after a failure or a cancel, white when idle.
bar() {
    local hex r g b
    hex=$(screen_colour 270 $(($1 + 64)))
    [[ -n $hex ]] || { echo other; return; }
    r=$((16#${hex:0:2})) g=$((16#${hex:2:2})) b=$((16#${hex:4:2}))
    if ((r > 0xf0 && g > 0xf0 && b > 0xf0)); then echo white
    elif ((b > 0x90 && r < 0x40)); then echo blue
    elif ((g > 0x80 && r < 0x40)); then echo green
    elif ((r > 0xb0 && g < 0x40)); then echo red
    else echo other; fi
}
# Waits up to $3 seconds for the bar of the card at $1 to turn $2.
wait_bar() {
    for _ in $(seq 1 $(($3 * 4))); do
        [[ $(bar "$1") == "$2" ]] && return 0
        sleep 0.25
    done
    return 1
}

# The SAS drive (16 MiB) takes some seconds per pass, the SSDs (64 MiB) minutes, so each
# is seen while it runs. Every image starts filled with 0x5A, so the erasure's last pass
# (0xAA) can be told from what was there.
new_machine
fill() { head -c "$2" /dev/zero | tr '\0' '\132' >"$machine/images/$1"; }
fill drive0.img $((64 << 20))
fill drive1.img $((64 << 20))
fill drive2.img $((16 << 20))
cat >"$machine/drives.json" <<'JSON'
{"speedFactor": 1000, "drives": [
 {"number": 0, "personality": "ata", "bus": "sata", "model": "XV SATA SSD", "serial": "XVATASSD01", "firmware": "XV01",
  "sectors": 131072, "logicalSectorSize": 512, "rotationRate": 1, "image": "images/drive0.img",
  "capabilities": {"security": {"supported": true, "enhancedErase": true, "eraseMinutes": 1, "enhancedEraseMinutes": 1},
                   "trim": true},
  "faults": {"slowSecondsPerMiB": 2000}},
 {"number": 1, "personality": "nvme", "bus": "nvme", "model": "XV NVMe SSD", "serial": "XVNVMSSD01", "firmware": "XV01",
  "sectors": 131072, "logicalSectorSize": 512, "rotationRate": 1, "image": "images/drive1.img",
  "nvme": {"fna": 7, "formatSeconds": 4}, "faults": {"slowSecondsPerMiB": 2000}},
 {"number": 2, "personality": "scsi", "bus": "sas", "model": "XV SAS HDD", "serial": "XVSASHDD01", "firmware": "XV01",
  "vendor": "XVSAS", "wwn": "5000000000a0b002", "sectors": 32768, "logicalSectorSize": 512, "rotationRate": 10000,
  "image": "images/drive2.img", "scsi": {"senseFormat": "fixed", "formatSeconds": 4},
  "faults": {"slowSecondsPerMiB": 60}}
]}
JSON
options=$work/qjv-options.cfg
printf 'erasure-confirmation=all\r\nerasure-standard=afssi_5020\r\n' >"$options"
sas_before=$(sha256sum <"$machine/images/drive2.img")

start_program erasure --config-path="$options"
focus_window || fail "the window never took the focus"

# Places in the 1024 x 768 window (list layout): the select-all box, the three cards'
# boxes from the top, the two buttons.
select_all=(271 77)
box_y=(123 233 343)
erase=(957 686)
cancel_all=(852 686)
# A ticked box is filled with the accent blue, an empty one white.
blue_box() { accent_blue "$(shot_colour "$1" 275 $(($2 - 4)))"; }
# Opens the warning by "&Erase" and keeps its screenshot as $1 (none if not given).
open_warning() {
    xdotool mousemove "${erase[@]}" click 1
    wait_dialog "the warning"
    settle "" "$dialog"
    [[ -n ${1:-} ]] && shot "$1"
}
# The drives are found in any order; the card whose first line runs on past the others'
# (only the SAS drive puts a maker's name before its model) is the SAS card. Prints its
# box's height.
find_sas() {
    local y best= darkest=2 mean
    for y in "${box_y[@]}"; do
        mean=$(convert "$out/$1.png" -crop "30x14+400+$((y - 14))" -format "%[fx:mean]" info:)
        if awk -v m="$mean" -v d="$darkest" 'BEGIN { exit !(m < d) }'; then
            darkest=$mean
            best=$y
        fi
    done
    echo "$best"
}
keep_log() { cp "$work/tmp-erasure/debug.txt" "$out/debug.txt" 2>/dev/null; }

# The scan found the three drives once the last card's box shows, ticked (all are at first).
wait_for 60 accent_blue_at 275 $((box_y[2] - 4)) || fail "the scan did not show three drives"
shot erasure-found

sas_y=$(find_sas erasure-found)
[[ -n $sas_y ]] || { fail "no SAS card found"; keep_log; exit 1; }
click_at "${select_all[@]}"
click_at 281 "$sas_y"
shot erasure-selection
blue_box erasure-selection "$sas_y" || fail "the SAS card is not ticked"
for y in "${box_y[@]}"; do
    [[ $y != "$sas_y" ]] && blue_box erasure-selection "$y" && fail "the card at $y is still ticked"
done

# The warning opens with "&Abort" focused: Enter aborts, nothing starts.
open_warning erasure-confirmation
xdotool key Return
wait_dialog_gone "the warning"
shot erasure-aborted
[[ $(bar "$sas_y") == white ]] || fail "the SAS card changed after Enter"
[[ $(sha256sum <"$machine/images/drive2.img") == "$sas_before" ]] || fail "the SAS medium changed after Enter"

# "&Continue" starts it; the card shows its progress, then the result.
open_warning
xdotool mousemove 655 431 click 1
wait_bar "$sas_y" blue 20 || fail "no erasure started after Continue"
shot_now erasure-running
wait_bar "$sas_y" green 120 || fail "the erasure did not end in success"
shot erasure-finished
if ! cmp -s "$machine/images/drive2.img" <(head -c $((16 << 20)) /dev/zero | tr '\0' '\252'); then
    fail "the SAS medium does not hold the last pattern (0xAA)"
fi

# The two SSDs, slow: both run until "Ca&ncel All" stops them.
for y in "${box_y[@]}"; do
    [[ $y != "$sas_y" ]] && click_at 281 "$y"
done
open_warning erasure-confirmation-two
xdotool mousemove 655 431 click 1
for y in "${box_y[@]}"; do
    [[ $y != "$sas_y" ]] && { wait_bar "$y" blue 30 || fail "the card at $y did not start"; }
done
shot_now erasure-running-two
xdotool mousemove "${cancel_all[@]}" click 1
for y in "${box_y[@]}"; do
    [[ $y != "$sas_y" ]] && { wait_bar "$y" red 60 || fail "the card at $y did not end cancelled"; }
done
[[ $(bar "$sas_y") == green ]] || fail "the SAS card lost its result"
shot erasure-cancelled
for image in drive0.img drive1.img; do
    cmp -s "$machine/images/$image" <(head -c $((64 << 20)) /dev/zero | tr '\0' '\252') &&
        fail "the cancelled $image was erased to the end"
done

keep_log

end_steps
