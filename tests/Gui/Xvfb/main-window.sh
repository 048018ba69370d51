#!/usr/bin/env bash
# Starts the real program's window on an X server of its own on a machine of our own
# (three emulated drives and a battery), walks its navigation with the entries' Alt
# letters, opens the footer's pop-up and time dialog, and ends it with the hidden E, X,
# I, T sequence, which must give exit code 3. A second run on a Windows PE machine must
# cover the screen without a frame. Screenshots go to the output folder. Arguments: the
# program, the screenshot folder, and which run: "framed" (the navigation), "tools" (the
# sector viewer, the footer and the collapsed navigation, in a framed window), "volume" (the
# hidden exit during an erasure) or "winpe", each on a machine of its own; all of them, the
# first two in one run, when not given.
set -uo pipefail
program=$1
out=$2
part=${3:-all}
in_part() { [[ $part == all || $part == "$1" ]]; }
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

if in_part framed; then
    make_machine false
    start_program framed
    title=$(xdotool getwindowname "$window")
    [[ $title == "Corvane Quillmere - "* ]] || fail "title: $title"
    ((width >= 1024 && height >= 768)) || fail "size ${width}x${height}"
    focus_window || fail "the window never took the focus"
    shot main-start
    # The scan found the drives once the third card's box shows, ticked (all are at first).
    wait_for 60 accent_blue_at $((wx + 275)) $((wy + 339)) || fail "the scan did not show three drives"
    shot main-scanned

    # Each entry's Alt letter brings its screen forward; the folder's entries after its own.
    for letter in d i h r c s x e; do
        key --window "$window" "alt+$letter"
    done
    shot main-erasure-again
    key --window "$window" alt+h
    shot main-inventory
    key --window "$window" alt+u
    # The folder opens on its first entry, Contact, already.
    xdotool key --window "$window" alt+o
    shot main-contact
fi

if in_part tools; then
    if [[ $part == tools ]]; then
        make_machine false
        start_program tools
        focus_window || fail "the window never took the focus"
        wait_for 60 accent_blue_at $((wx + 275)) $((wy + 339)) || fail "the scan did not show three drives"
    fi
    # The sector viewer lists the drives; choosing one shows its sector 0, read only.
    key --window "$window" alt+s
    click_at $((wx + 239 + 24 + 150)) $((wy + 24 + 40 + 30 + 27))
    shot main-sector-viewer
    click_at $((wx + 239 + 24 + 150)) $((wy + 24 + 40 + 30 + 27 + 59))
    shot main-sector-viewer-second

    # The footer: the clock opens the time dialog, the hardware summary pops up over its icon.
    footer_y=$((wy + height - 21))
    xdotool mousemove $((wx + 239 + 20 + 60)) "$footer_y" click 1
    # The dialog lists every zone of the time-zone database before it shows.
    wait_dialog "the time dialog"
    settle "" "$dialog"
    shot main-time-dialog
    xdotool key Escape
    wait_dialog_gone "the time dialog"
    # Without a window manager the closed dialog leaves the focus nowhere, and an inactive
    # window shows no pop-up.
    focus_window || fail "the window did not take the focus back"
    act xdotool mousemove $((wx + 239 + 20 + 150 + 10 + 32 + 10 + 16)) "$footer_y"
    wait_dialog "the hardware summary"
    settle "" "$dialog"
    shot main-footer-hardware
    # The pop-up takes the next click outside it for itself.
    xdotool mousemove $((wx + 700)) $((wy + 400)) click 1
    wait_dialog_gone "the hardware summary"

    # The collapse button folds the navigation to its icons.
    click_at $((wx + 205)) $((wy + 29))
    xdotool mousemove $((wx + 700)) $((wy + 500))
    shot main-collapsed
fi

if in_part framed || in_part tools; then
    secret_exit main-exit-question
    drop_machine
fi

if in_part volume; then
    # The hidden exit during an erasure: in volume mode the chosen drive's erasure starts as
    # soon as it is found; a slow machine keeps it running until E,X,I,T cancels it, and the
    # program ends with 3.
    make_machine false
    sed -i 's/"speedFactor": 1000/"speedFactor": 1/' "$machine/drives.json"
    # Slow writes keep the erasure running however fast the machine is.
    sed -i 's|"image": "images/drive0.img",|"image": "images/drive0.img", "faults": {"slowSecondsPerMiB": 2},|' \
        "$machine/drives.json"
    start_program volume "${volume_mode[@]}" '--disk=\\.\PhysicalDrive0'
    focus_window || fail "the window never took the focus"
    # The erasure runs once its operation is in the log and the erased drive's bar shows blue
    # (the cards' order is the order the drives were found in).
    card_running() {
        local bar
        for bar in 187 297 407; do
            accent_blue_along $((wx + 265)) $((wy + bar)) 730 && return 0
        done
        return 1
    }
    wait_log volume "AddOperation()"
    wait_for 60 card_running || fail "no erasure started in volume mode"
    shot_now main-volume-erasing
    secret_exit main-volume-exit-question
    grep -q "CancelAll()" "$work/tmp-volume/debug.txt" && grep -q "RemoveOperation()" "$work/tmp-volume/debug.txt" ||
        fail "the erasure was not cancelled and ended before the exit"
    drop_machine
fi

if in_part winpe; then
    # In Windows PE the window has no frame and covers the whole screen.
    make_machine true
    start_program winpe
    ((wx == 0 && wy == 0 && width == 1280 && height == 800)) || fail "Windows PE geometry ${width}x${height}+${wx}+${wy}"
    focus_window || fail "the window never took the focus"
    shot main-winpe
    secret_exit ""
fi

end_steps
