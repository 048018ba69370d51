#!/usr/bin/env bash
# Starts the real program's window on an X server of its own on a machine of our own
# (three emulated drives and a battery), walks its navigation with the entries' Alt
# letters, opens the footer's pop-up and time dialog, and ends it with the hidden E, X,
# I, T sequence, which must give exit code 3. A second run on a Windows PE machine must
# cover the screen without a frame. Screenshots go to the output folder.
set -uo pipefail
program=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"
start_compositor

# A machine with an ATA SSD, an NVMe SSD and a SAS HDD of 64 MiB each, one battery, and
# the computer and processor the footer's summary names. $1: true for Windows PE.
make_machine() {
    new_machine "$1"
    mkdir -p "$machine/wmi"
    local drive
    for drive in 0 1 2; do
        truncate -s 64M "$machine/images/drive$drive.img"
        printf 'Xvfb drive %s, sector 0. ' "$drive" | dd of="$machine/images/drive$drive.img" conv=notrunc status=none
    done
    cat >"$machine/drives.json" <<'JSON'
{"speedFactor": 1000, "drives": [
 {"number": 0, "personality": "ata", "bus": "sata", "model": "XV SATA SSD", "serial": "XVATASSD01", "firmware": "XV01",
  "sectors": 131072, "logicalSectorSize": 512, "rotationRate": 1, "image": "images/drive0.img",
  "capabilities": {"security": {"supported": true, "enhancedErase": true, "eraseMinutes": 1, "enhancedEraseMinutes": 1},
                   "trim": true}},
 {"number": 1, "personality": "nvme", "bus": "nvme", "model": "XV NVMe SSD", "serial": "XVNVMSSD01", "firmware": "XV01",
  "sectors": 131072, "logicalSectorSize": 512, "rotationRate": 1, "image": "images/drive1.img",
  "nvme": {"fna": 7, "formatSeconds": 4}},
 {"number": 2, "personality": "scsi", "bus": "sas", "model": "XV SAS HDD", "serial": "XVSASHDD01", "firmware": "XV01",
  "vendor": "XVSAS", "wwn": "5000000000a0b002", "sectors": 131072, "logicalSectorSize": 512, "rotationRate": 10000,
  "image": "images/drive2.img", "scsi": {"senseFormat": "fixed", "formatSeconds": 4}}
]}
JSON
    cat >"$machine/batteries.json" <<'JSON'
[{"name": "BAT0", "type": "Battery", "model_name": "XV Cell", "serial_number": "XVBAT01", "capacity": 64,
  "status": "Discharging"}]
JSON
    echo '[{"Manufacturer": "Xvfb Works", "Model": "Bench 1"}]' >"$machine/wmi/Win32_ComputerSystem.json"
    echo '[{"Manufacturer": "GenuineIntel", "Name": "Bench CPU", "CurrentClockSpeed": 2400}]' \
        >"$machine/wmi/Win32_Processor.json"
}

make_machine false
start_program framed
title=$(xdotool getwindowname "$window")
[[ $title == "Corvane Quillmere - "* ]] || fail "title: $title"
((width >= 1024 && height >= 768)) || fail "size ${width}x${height}"
focus_window || fail "the window never took the focus"
shot main-start
sleep 4
shot main-scanned

# Each entry's Alt letter brings its screen forward; the folder's entries after its own.
for key in d i h r c s x e; do
    xdotool key --window "$window" "alt+$key"
    sleep 0.5
done
shot main-erasure-again
xdotool key --window "$window" alt+h
sleep 0.5
shot main-inventory
xdotool key --window "$window" alt+u
sleep 0.5
xdotool key --window "$window" alt+o
sleep 0.6
shot main-contact

# The sector viewer lists the drives; choosing one shows its sector 0, read only.
xdotool key --window "$window" alt+s
sleep 0.8
xdotool mousemove $((wx + 239 + 24 + 150)) $((wy + 24 + 40 + 30 + 27)) click 1
sleep 1.2
shot main-sector-viewer
xdotool mousemove $((wx + 239 + 24 + 150)) $((wy + 24 + 40 + 30 + 27 + 59)) click 1
sleep 1.2
shot main-sector-viewer-second

# The footer: the clock opens the time dialog, the hardware summary pops up over its icon.
footer_y=$((wy + height - 21))
xdotool mousemove $((wx + 239 + 20 + 60)) "$footer_y" click 1
# The dialog lists every zone of the time-zone database before it shows.
sleep 3
shot main-time-dialog
xdotool key Escape
sleep 0.5
xdotool mousemove $((wx + 239 + 20 + 150 + 10 + 32 + 10 + 16)) "$footer_y"
sleep 1.5
shot main-footer-hardware
# The pop-up takes the next click outside it for itself.
xdotool mousemove $((wx + 700)) $((wy + 400)) click 1
sleep 0.5

# The collapse button folds the navigation to its icons.
xdotool mousemove $((wx + 205)) $((wy + 29)) click 1
sleep 0.8
xdotool mousemove $((wx + 700)) $((wy + 500))
sleep 0.8
shot main-collapsed

secret_exit main-exit-question
drop_machine

# The hidden exit during an erasure: in volume mode the chosen drive's erasure starts as
# soon as it is found; a slow machine keeps it running until E,X,I,T cancels it, and the
# program ends with 3.
make_machine false
sed -i 's/"speedFactor": 1000/"speedFactor": 1/' "$machine/drives.json"
# Slow writes keep the erasure running however fast the machine is.
sed -i 's|"image": "images/drive0.img",|"image": "images/drive0.img", "faults": {"slowSecondsPerMiB": 2},|' \
    "$machine/drives.json"
start_program volume --operating-mode=volume '--disk=\\.\PhysicalDrive0'
focus_window || fail "the window never took the focus"
# The log is written in blocks, so the running erasure is told by its card: the erased
# drive's bar turns blue. The cards' order is the order the drives were found in.
running=
for _ in $(seq 1 300); do
    for bar in 187 297 407; do
        accent_blue "$(screen_colour $((wx + 270)) $((wy + bar)))" && running=1 && break 2
    done
    sleep 0.2
done
[[ -n $running ]] || fail "no erasure started in volume mode"
sleep 1
shot main-volume-erasing
secret_exit main-volume-exit-question
grep -q "CancelAll()" "$work/tmp-volume/debug.txt" && grep -q "RemoveOperation()" "$work/tmp-volume/debug.txt" ||
    fail "the erasure was not cancelled and ended before the exit"
drop_machine

# In Windows PE the window has no frame and covers the whole screen.
make_machine true
start_program winpe
((wx == 0 && wy == 0 && width == 1280 && height == 800)) || fail "Windows PE geometry ${width}x${height}+${wx}+${wy}"
focus_window || fail "the window never took the focus"
sleep 1
shot main-winpe
secret_exit ""

end_steps
