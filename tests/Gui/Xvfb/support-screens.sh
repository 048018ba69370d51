#!/usr/bin/env bash
# The real program's inventory, support, licence and exit screens on the X server of
# xvfb-run, driven by their Alt letters as a user would: the inventory collapsed and
# expanded, the issue report dialog, the licence, the exit question and its exit code 0;
# then a slow machine whose volume-mode erasure runs while the exit card is chosen, which
# must cancel it and end with 3. Screenshots go to the output folder.
set -uo pipefail
program=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

work=$(mktemp -d)
pid=
machine=
finish() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null
    [[ -n $machine ]] && rm -rf "$machine"
    rm -rf "$work"
}
trap finish EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
shot() { import -window root -crop 1280x800+0+0 "$out/$1.png"; }

# A notebook with fixed inventory answers and two emulated drives. $1: the drives' speed,
# $2: the SATA drive's sectors (a large one keeps its overwrite running for a while).
make_machine() {
    machine=$(mktemp -d)
    export WINAPI_MACHINE=$machine
    mkdir -p "$machine/images" "$machine/wmi"
    cat >"$machine/machine.json" <<JSON
{"name": "xvfb-support", "winpe": false, "firmware": "uefi", "s3": true, "allow": [], "withheldPrivileges": [],
 "hardwareSource": "fixtures", "timeZone": "UTC"}
JSON
    local drive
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

start_program() {
    cd "$work"
    mkdir -p "$work/tmp-$1"
    TMPDIR="$work/tmp-$1" "$program" --raid-skip "${@:2}" >"$out/program-$1.log" 2>&1 &
    pid=$!
    window=
    for _ in $(seq 1 150); do
        window=$(xdotool search --name "^Corvane Quillmere - " 2>/dev/null | head -1)
        [[ -n $window ]] && break
        sleep 0.2
    done
    [[ -n $window ]] || { echo "no window" >&2; exit 1; }
    read -r wx wy width height < <(xdotool getwindowgeometry --shell "$window" |
        awk -F= '/^X/{x=$2} /^Y/{y=$2} /WIDTH/{w=$2} /HEIGHT/{h=$2} END{print x, y, w, h}')
    focus_window
}

# Gives the window the keyboard focus, retrying while it is not viewable yet; without a
# window manager a closed dialog leaves the focus nowhere.
focus_window() {
    for _ in $(seq 1 50); do
        xdotool windowfocus "$window" 2>/dev/null && break
        sleep 0.2
    done
    sleep 0.3
}

# Waits for the program and checks its exit code against $1.
expect_exit() {
    for _ in $(seq 1 150); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        fail "the program did not exit"
    fi
    wait "$pid"
    status=$?
    pid=
    [[ $status -eq $1 ]] || fail "exit code $status, expected $1"
}

# The exit card's button: the first card stands at the screen's margins (24 + 20 pixels
# right of the 239-pixel navigation), its button 237 pixels below the window's top.
click_exit_card() {
    xdotool mousemove $((wx + 239 + 44 + 117)) $((wy + 237)) click 1
}

make_machine 1000 131072
start_program inventory
sleep 3
xdotool key --window "$window" alt+h
sleep 0.8
shot support-inventory-collapsed
xdotool key --window "$window" alt+p
sleep 0.8
shot support-inventory-expanded
xdotool key --window "$window" alt+o
sleep 0.5

xdotool key --window "$window" alt+u
sleep 0.4
xdotool key --window "$window" alt+o
sleep 0.6
shot support-contact
xdotool key --window "$window" alt+a
sleep 1.2
shot support-issue-report
xdotool key Escape
sleep 0.6
focus_window

# The folder is still open.
xdotool key --window "$window" alt+l
sleep 1
shot support-licence

xdotool key --window "$window" alt+x
sleep 0.8
shot support-exit
click_exit_card
sleep 1.2
shot support-exit-question
xdotool key alt+y
expect_exit 0
rm -rf "$machine"
machine=

# A slow machine: the volume-mode erasures of both drives start by themselves and still
# run when the exit card is chosen, whose question counts them; "&Yes" cancels both and
# the program ends with 3. (The debug log is written in bursts, so the erasures are
# checked in it after the exit.)
make_machine 1 8388608
sed -i 's|"image": "images/drive\([01]\).img"|"image": "images/drive\1.img", "faults": {"slowSecondsPerMiB": 2}|' \
    "$machine/drives.json"
start_program volume --operating-mode=volume '--disk=\\.\PhysicalDrive0,\\.\PhysicalDrive1'
sleep 6
xdotool key --window "$window" alt+x
sleep 0.8
click_exit_card
sleep 1.2
shot support-exit-mid-erasure
xdotool key alt+y
expect_exit 3
grep -q "AddOperation()" "$work/tmp-volume/debug.txt" || fail "no erasure started in volume mode"
grep -q "CancelAll()" "$work/tmp-volume/debug.txt" || fail "the erasures were not cancelled"
(($(grep -c "AddOperation()" "$work/tmp-volume/debug.txt") >= 2)) || fail "not both erasures started"
cp "$work/tmp-volume/debug.txt" "$out/debug-volume.txt" 2>/dev/null

((failures == 0)) || exit 1
echo "support screens: all steps passed; screenshots in $out"
