#!/usr/bin/env bash
# The real program running a workflow whose Diagnose step the Diagnostics screen serves:
# the network test runs unattended and the step takes its success link; a processor test
# the operator skips makes it take its failure link. Each run's XML report is checked in
# D:\reports. Arguments: the program, the screenshot folder, and which run: "network" or
# "cpu", each on a machine of its own; both when not given.
set -uo pipefail
program=$1
out=$2
part=${3:-all}
in_part() { [[ $part == all || $part == "$1" ]]; }
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"

# A workflow whose Diagnose step runs the given tests. Both links save the report onto the
# tagged stick and finish, through steps of their own, so the log's step ids tell which
# link was taken.
write_workflow() {
    cat >"$work/$1.m3tson" <<JSON
{"name":"Diagnostics","startItem":"Booted","reportToXml":true,"objects":[
 {"item_id":0,"itemType":"Booted","itemAtOk":1},
 {"item_id":1,"itemType":"Diagnose","defaultAction":"pass","hardwareTests":$2,"itemAtOk":2,"itemAtFail":4},
 {"item_id":2,"itemType":"Save Report","destination":"USB","itemAtOk":3,"itemAtFail":-1},
 {"item_id":3,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1},
 {"item_id":4,"itemType":"Save Report","destination":"USB","itemAtOk":5,"itemAtFail":-1},
 {"item_id":5,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]}
JSON
}

# The machine of diagnostics-program.sh (700 MiB free, a wired port up on 127.0.0.5) with a
# report stick at E: whose tag makes it the removable destination.
prepare_machine() {
    new_machine
    mkdir -p "$machine/wmi" "$machine/drives/E"
    echo '[{"FreePhysicalMemory": "716800"}]' >"$machine/wmi/Win32_OperatingSystem.json"
    echo '[{"TotalPhysicalMemory": "8589934592"}]' >"$machine/wmi/Win32_ComputerSystem.json"
    cat >"$machine/adapters.json" <<'JSON'
{"adapters": [
  {"adapterName": "{E1}", "friendlyName": "Ethernet", "description": "XV Gigabit", "index": 4, "type": "ethernet",
   "mac": "00:11:22:33:44:55", "operStatus": "up", "dhcp": false,
   "addresses": [{"address": "127.0.0.5", "mask": "255.0.0.0"}], "gateways": ["127.0.0.1"]}
]}
JSON
    truncate -s 16M "$machine/images/stick.img"
    cat >"$machine/drives.json" <<'JSON'
{"drives": [
 {"number": 1, "personality": "usb-generic", "bus": "usb", "model": "Report Stick", "serial": "RSTICK01",
  "sizeBytes": 16777216, "removable": true, "image": "images/stick.img",
  "partitions": [{"offset": 1048576, "length": 8388608, "volumeGuid": "{7e5a0000-0000-4000-8000-0000000000e0}",
                  "letters": ["E"], "fileSystem": "FAT32"}]}
]}
JSON
    echo tag >"$machine/drives/E/qm-report-tag"
}

reports() { find "$machine/drives/E" -name '*.xml' | sort; }
xpath() { xmllint --xpath "$2" "$1" 2>/dev/null; }
# The run's report once the workflow has saved it, checked well-formed.
saved_report() {
    wait_for 60 eval '[[ -n $(reports) ]]' || { fail "no report on the stick"; return 1; }
    local report
    report=$(reports | tail -1)
    xmllint --noout "$report" || fail "the report $report is not well-formed"
    cp "$report" "$out/$1.xml"
    echo "$report"
}
# A parameter of the Diagnose step in the report's workflow section; a dotted name reaches
# into a test's own parameters.
parameter() {
    local path="//entries[@name='workflow']//entries[@name='blob'][entry[@name='type']='Diagnose']" key
    local IFS=.
    for key in $2; do
        path+="/entries[@name='params']/entries[@name='param'][entry[@name='key']='$key']"
    done
    xpath "$1" "string($path/entry[@name='value'])"
}
group() { echo "//entries[@name='hardware_tests']/entries[@name='$1']"; }

run() {
    start_program "$1" --operating-mode=zkp "--zkp-workflow=$work/$1.m3tson" --report-file-types=x \
        --removable-device-tag-name=qm-report-tag
    wait_log "$1" "Now running workflow item: Diagnose"
}

if in_part network; then
    step="the network test, unattended"
    prepare_machine
    write_workflow network '[{"name":"network","targets":"127.0.0.1"}]'
    run network
    wait_log network "Now running workflow item: Finalize ( id: 3 )"
    shot 01-network-done
    report=$(saved_report network)
    if [[ -n $report ]]; then
        [[ $(parameter "$report" defaultAction) == pass ]] || fail "no defaultAction pass in the workflow section"
        [[ $(parameter "$report" network.targets) == 127.0.0.1 ]] ||
            fail "no network targets in the workflow section"
        [[ $(xpath "$report" "string($(group network_adapter)/entry[@name='status'])") == successful ]] ||
            fail "the network test did not pass in the report"
    fi
    grep -q "Now running workflow item: Save Report ( id: 4 )" "$work/tmp-network/debug.txt" &&
        fail "the network run took the failure link"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    drop_machine
fi

if in_part cpu; then
    step="the processor test, skipped by the operator"
    prepare_machine
    write_workflow cpu '[{"name":"cpu_stress","duration":1}]'
    run cpu
    wait_log cpu "Attempting to start hardware test 9001"
    focus_window || fail "the window never took the focus"
    shot 02-processor-countdown
    xdotool key --window "$window" ctrl+shift+Return
    wait_log cpu "Now running workflow item: Finalize ( id: 5 )"
    shot 03-processor-skipped
    report=$(saved_report cpu)
    [[ -n $report ]] && [[ $(xpath "$report" "string($(group cpu)/entry[@name='status'])") != skipped ]] &&
        fail "the processor test is not skipped in the report"
fi
end_steps
