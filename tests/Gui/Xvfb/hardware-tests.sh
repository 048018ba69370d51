#!/usr/bin/env bash
# Runs the processor, memory, Ethernet and webcam tests in the hardware-test demo host on an
# X server of its own, as an operator would: the countdown on screen, Skip by its shortcut,
# and each run's host calls in their order. Keeps a screenshot of each step. The webcam
# test has a stand-in camera, ready at once, whose pictures are quarters in four colours. The memory
# test's machine has 700 MiB free by its WMI answers; the Ethernet runs ping loopback
# addresses only, from a port this machine has or from one it lacks.
set -uo pipefail
demo=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

machine=$(mktemp -d)
cat >"$machine/machine.json" <<'JSON'
{"name": "xvfb", "winpe": false, "firmware": "uefi", "s3": true, "allow": [], "withheldPrivileges": [],
 "hardwareSource": "fixtures", "timeZone": "UTC"}
JSON
mkdir -p "$machine/wmi"
echo '[{"FreePhysicalMemory": "716800"}]' >"$machine/wmi/Win32_OperatingSystem.json"
echo '[{"TotalPhysicalMemory": "8589934592"}]' >"$machine/wmi/Win32_ComputerSystem.json"
adapters() { echo "{\"adapters\": [$1]}" >"$machine/adapters.json"; }
port() { echo "{\"adapterName\": \"{$1}\", \"friendlyName\": \"$1\", \"type\": \"$2\", \"addresses\": [{\"address\": \"$3\", \"mask\": \"255.0.0.0\"}]}"; }
adapters "$(port Wired ethernet 127.0.0.5), $(port Wi-Fi wifi 127.0.0.6)"
export WINAPI_MACHINE=$machine

source "$(dirname "${BASH_SOURCE[0]}")/demo-driver.sh"
shot_crop=1280x800

# Waits until the run's calls (from its "run" on) hold each given call, in that order, as
# a prefix of its line; 60 s at most (a sanitized build on a loaded machine).
calls_in_order() {
    local deadline=$((SECONDS + 60)) want found
    while :; do
        echo calls >&"${DEMO[1]}"
        run_calls=()
        while next_line && [[ $line != END ]]; do run_calls+=("${line#CALL }"); done
        # Only this run's calls: from its last "run".
        local start=0 i
        for i in "${!run_calls[@]}"; do [[ ${run_calls[$i]} == run\ * ]] && start=$i; done
        run_calls=("${run_calls[@]:$start}")
        found=0
        i=0
        for want in "$@"; do
            while ((i < ${#run_calls[@]})) && [[ ${run_calls[$i]} != "$want"* ]]; do i=$((i + 1)); done
            ((i < ${#run_calls[@]})) || break
            found=$((found + 1))
            i=$((i + 1))
        done
        ((found == $#)) && break
        if ((SECONDS >= deadline)); then
            fail "$step: wanted in order: $* — got: ${run_calls[*]}"
            return 1
        fi
        sleep 0.2
    done
    echo "$step: ${run_calls[*]}"
}
run_test() {
    echo "run $*" >&"${DEMO[1]}"
    next_line
    [[ $line == "STARTED $1" ]] || fail "$step: $line"
}

next_line
[[ $line == READY ]] || { echo "demo not ready: $line" >&2; exit 1; }

step="processor skipped"
run_test 9001 600000 processor.duration=1
expect scene=shown "instructions=Standby_while_the_CPU_is_put_under_stress..." time=00:01:00 onlyskip=1 \
    skiplabel=Ctrl+Shift+Return labelabove=1
shot 01-processor-running
xdotool key ctrl+shift+Return
calls_in_order "run 9001" "showScene" "testStarted 9001" "testDetailAdded 9001" "showTestResult 9001 Skipped" \
    "onTestFinished 9001"
[[ " ${run_calls[*]} " == *"end_time=20"* ]] || fail "$step: no end_time in the details"
expect scene=hidden
shot 02-processor-skipped

step="processor passes"
run_test 9001 20 processor.duration=1
calls_in_order "run 9001" "showScene" "testStarted 9001" "testDetailAdded 9001" "showTestResult 9001 Pass" \
    "onTestFinished 9001"
[[ " ${run_calls[*]} " == *" duration=60 "* ]] || fail "$step: no duration=60 in the details"
expect time=00:00:00 scene=hidden
shot 03-processor-passed

step="memory passes"
run_test 9002 300000 memory.duration=1
expect scene=shown "instructions=Standby_while_the_system_memory_is_put_under_stress..." onlyskip=1
shot 04-memory-running
echo "run 9002 20 memory.duration=1" >&"${DEMO[1]}"
next_line
calls_in_order "run 9002" "showScene" "testStarted 9002" "testDetailAdded 9002" "showTestResult 9002 Pass" \
    "onTestFinished 9002"
grep -q "MemoryTestWorker: Attempting to allocate 209715200 bytes." "$out/demo.log" ||
    fail "$step: the worker did not try 700 MiB less the reserve"
shot 05-memory-passed

step="ethernet passes"
run_test 1002 1000 ethernet.target.ip=127.0.0.1
calls_in_order "run 1002" "testStarted 1002" "showScene" "testDetailAdded 1002" "showTestResult 1002 Pass" \
    "onTestFinished 1002"
shot 06-ethernet-passed

step="ethernet only wi-fi"
adapters "$(port Wi-Fi wifi 127.0.0.6)"
run_test 1002 1000 ethernet.target.ip=127.0.0.1
calls_in_order "run 1002" "testStarted 1002" "testNotesAdded 1002 Note: No interfaces were available to test." \
    "testDetailAdded 1002" "showTestResult 1002 Fail" "onTestFinished 1002"
shot 07-ethernet-only-wifi

step="ethernet port this machine lacks"
adapters "$(port Elsewhere ethernet 192.0.2.7)"
run_test 1002 1000 ethernet.target.ip=127.0.0.1
calls_in_order "run 1002" "testStarted 1002" \
    "testNotesAdded 1002 Note: Unable to successfully ping the configured target." "testDetailAdded 1002" \
    "showTestResult 1002 Fail" "onTestFinished 1002"
shot 08-ethernet-unreachable

step="ethernet skipped"
many=$(port Elsewhere0 ethernet 192.0.2.1)
for i in $(seq 1 199); do many+=", $(port Elsewhere$i ethernet 192.0.2.$((i % 250 + 1)))"; done
adapters "$many"
run_test 1002 1000 ethernet.target.ip=127.0.0.1
expect scene=shown "instructions=Standby_while_we_send_a_PING_test_using_the_connected_ethernet_port..." onlyskip=1 \
    skiplabel=Ctrl+Shift+Return labelabove=1
shot 09-ethernet-running
xdotool key ctrl+shift+Return
calls_in_order "run 1002" "testStarted 1002" "showScene" "testDetailAdded 1002" "showTestResult 1002 Skipped" \
    "onTestFinished 1002"
shot 10-ethernet-skipped

# The size of the stand-in camera's picture on the screenshot: the box of its four colours.
picture_size() {
    convert "$out/$1.png" -alpha off -fuzz 3% -fill "rgb(1,2,3)" -opaque "rgb(200,40,160)" -opaque "rgb(40,200,200)" \
        -opaque "rgb(120,60,20)" -opaque "rgb(255,200,0)" -fuzz 0 -fill white +opaque "rgb(1,2,3)" -trim \
        -format "%wx%h" info:
}
step=0
for camera in 1920x1080:440x247 640x480:440x330; do
    size=${camera%%:*}
    shown=${camera#*:}
    step="webcam $size"
    echo "camera $size" >&"${DEMO[1]}"
    next_line
    # Forced, as a row's play button starts it: the machine lists no camera.
    run_test 4040 1000 force
    expect scene=shown "instructions=A_snapshot_will_be_taken_automatically_when_the_webcam_is_opened._Check_the_quality_of_the_snapshot."
    shot "11-webcam-$size-start"
    xdotool key ctrl+shift+space
    expect "instructions=Is_the_quality_of_the_snapshot_sufficient?" "snapshot=$shown"
    grep -q "View requested zkq::vormish::WebcamTestFrontend::TakingSnapshot" "$out/demo.log" ||
        fail "$step: no Taking snapshot view"
    shot "12-webcam-$size-snapshot"
    measured=$(picture_size "12-webcam-$size-snapshot")
    [[ $measured == "$shown" ]] || fail "$step: the picture measures $measured on the screenshot, not $shown"
    xdotool key ctrl+shift+p
    calls_in_order "run 4040" "testStarted 4040" "showScene" "testDetailAdded 4040" "showTestResult 4040 Pass" \
        "onTestFinished 4040"
    shot "13-webcam-$size-passed"
done

finish_demo
