#!/usr/bin/env bash
# The real program's inventory, support, licence and exit screens on an X server of
# its own, driven by their Alt letters as a user would: the inventory collapsed and
# expanded, the issue report dialog, the licence, the exit question and its exit code 0;
# then a slow machine whose volume-mode erasure runs while the exit card is chosen, which
# must cancel it and end with 3. Screenshots go to the output folder.
set -uo pipefail
program=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"

# A notebook with fixed inventory answers and two emulated drives. $1: the drives' speed,
# $2: the SATA drive's sectors (a large one keeps its overwrite running for a while).
make_machine() {
    new_machine false xvfb-support
    mkdir -p "$machine/wmi"
    truncate -s $(($2 * 512)) "$machine/images/drive0.img"
    truncate -s 64M "$machine/images/drive1.img"
    cat >"$machine/drives.json" <<JSON
{"speedFactor": $1, "drives": [
 {"number": 0, "personality": "ata", "bus": "sata", "model": "XV SATA SSD", "serial": "XVATASSD01", "firmware": "XV01",
  "sectors": $2, "logicalSectorSize": 512, "rotationRate": 1, "image": "images/drive0.img"},
 {"number": 1, "personality": "nvme", "bus": "nvme", "model": "XV NVMe SSD", "serial": "XVNVMSSD01", "firmware": "XV01",
  "sectors": 131072, "logicalSectorSize": 512, "rotationRate": 1, "image": "images/drive1.img"}
]}
JSON
    echo '[{"Manufacturer": "LENOVO", "Model": "Lenovo ThinkPad X1"}]' >"$machine/wmi/Win32_ComputerSystem.json"
    echo '[{"SerialNumber": "PC-1", "SMBIOSAssetTag": "Desk 12", "ChassisTypes": [10]}]' \
        >"$machine/wmi/Win32_SystemEnclosure.json"
    echo '[{"Manufacturer": "LENOVO", "Product": "20KH", "SerialNumber": "MB-1", "Version": "<Unknown>"}]' \
        >"$machine/wmi/Win32_BaseBoard.json"
    echo '[{"Manufacturer": "GenuineIntel", "Name": "Intel(R) Core(TM) i7", "NumberOfCores": 4, "ThreadCount": 8}]' \
        >"$machine/wmi/Win32_Processor.json"
    echo '[{"MemoryDevices": 4}]' >"$machine/wmi/Win32_PhysicalMemoryArray.json"
    echo '[{"Manufacturer": "Samsung", "Capacity": "8589934592", "SMBIOSMemoryType": 26, "FormFactor": 12},
           {"Manufacturer": "Samsung", "Capacity": "8589934592", "SMBIOSMemoryType": 26, "FormFactor": 12}]' \
        >"$machine/wmi/Win32_PhysicalMemory.json"
    echo '[{"PortType": 16}, {"PortType": 16}]' >"$machine/wmi/Win32_PortConnector.json"
}

# The program started and given the focus; $1 names the run, the rest are its arguments.
start_focused() {
    start_program "$@"
    focus_window || fail "the window never took the focus"
}

# The exit card's button: the first card stands at the screen's margins (24 + 20 pixels
# right of the 239-pixel navigation), its button 237 pixels below the window's top.
click_exit_card() {
    xdotool mousemove $((wx + 239 + 44 + 117)) $((wy + 237)) click 1
}

# The scan found both drives once the second card's box shows, ticked (all are at first).
cards_found() { wait_for 60 accent_blue_at $((wx + 275)) $((wy + 229)) || fail "the scan did not show two drives"; }

make_machine 1000 131072
start_focused inventory
cards_found
key --window "$window" alt+h
shot support-inventory-collapsed
key --window "$window" alt+p
shot support-inventory-expanded
key --window "$window" alt+o

# The folder opens on its first entry, Contact, already.
key --window "$window" alt+u
xdotool key --window "$window" alt+o
shot support-contact
xdotool key --window "$window" alt+a
wait_dialog "the issue report"
settle "" "$dialog"
shot support-issue-report
xdotool key Escape
wait_dialog_gone "the issue report"
# Without a window manager the closed dialog leaves the focus nowhere.
focus_window || fail "the window did not take the focus back"

# The folder is still open.
key --window "$window" alt+l
shot support-licence

key --window "$window" alt+x
shot support-exit
click_exit_card
wait_dialog "the exit question"
settle "" "$dialog"
shot support-exit-question
xdotool key alt+y
expect_exit 0
drop_machine

# A slow machine: the volume-mode erasures of both drives start by themselves and still
# run when the exit card is chosen, whose question counts them; "&Yes" cancels both and
# the program ends with 3.
make_machine 1 8388608
sed -i 's|"image": "images/drive\([01]\).img"|"image": "images/drive\1.img", "faults": {"slowSecondsPerMiB": 2}|' \
    "$machine/drives.json"
start_focused volume "${volume_mode[@]}" '--disk=\\.\PhysicalDrive0,\\.\PhysicalDrive1'
# Both run once each card's bar shows the accent blue.
both_running() { accent_blue_along $((wx + 265)) $((wy + 187)) 730 && accent_blue_along $((wx + 265)) $((wy + 297)) 730; }
wait_log volume "AddOperation()" 2
wait_for 60 both_running || fail "the volume-mode erasures did not both start"
key --window "$window" alt+x
click_exit_card
wait_dialog "the exit question"
settle "" "$dialog"
shot_now support-exit-mid-erasure
xdotool key alt+y
expect_exit 3
grep -q "AddOperation()" "$work/tmp-volume/debug.txt" || fail "no erasure started in volume mode"
grep -q "CancelAll()" "$work/tmp-volume/debug.txt" || fail "the erasures were not cancelled"
(($(grep -c "AddOperation()" "$work/tmp-volume/debug.txt") >= 2)) || fail "not both erasures started"
cp "$work/tmp-volume/debug.txt" "$out/debug-volume.txt" 2>/dev/null

end_steps
