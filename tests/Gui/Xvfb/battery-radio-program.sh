#!/usr/bin/env bash
# The real program's battery, Bluetooth and Wi-Fi tests, in two runs. Bluetooth comes from a
# private bus running python3-dbusmock's bluez5 template, the radios' other side from the
# machine's wlan.json, adapters.json and netsh, the batteries from batteries.json, which the
# script rewrites while the program reads it.
# The first run: two batteries worn to 90 % and 80 % of their design fail the health check
# against its minimum of 85; networks at -50 and -60 dBm pass the passive scan against
# -55 dBm; a device at -50 dBm passes the Bluetooth scan; the Wi-Fi test pings 127.0.0.1 over
# the network the radio is already joined to and leaves it joined.
# The second run, the radio joined to no network: the passive scan fails against -45 dBm;
# the Bluetooth scan finds nothing in its five seconds and offers Retry, which passes once a
# device is in range; the Wi-Fi test joins "Bench Lab 2" with its pass phrase, which no log
# holds, and leaves it after the ping; one battery at 40 % is charged, reaches 55 % and is
# unplugged; one at 55 % is unplugged and falls to 9 %, which fails the discharge.
# Each run's XML report is checked in D:\reports. Arguments: the program, the screenshot
# folder, and which run: "first", "second" (its radio tests), "charge" or "discharge" (the
# second run's battery discharge from 40 % through its charge to the discharge, and from
# 55 % to its failure and report, each on a program started as the second), each with a
# bus, mock and machine of its own; all four in turn when not given.
set -uo pipefail
program=$1
out=$2
part=${3:-all}
in_part() { [[ $part == all || $part == "$1" ]]; }
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"
support=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)
passphrase="bench secret"

# The Bluetooth service, ended with the script: a bus of its own (the program's system
# bus) and the mock on it.
bluez_dir=$(mktemp -d)
bus_pid=
mock_pid=
end_bluez() {
    [[ -n $mock_pid ]] && kill "$mock_pid" 2>/dev/null && wait "$mock_pid" 2>/dev/null
    [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null && wait "$bus_pid" 2>/dev/null
    rm -rf "$bluez_dir"
}
trap 'end_bluez; finish' EXIT
dbus-daemon --session --address="unix:dir=$bluez_dir" --nofork --print-address=1 >"$bluez_dir/address" \
    2>"$out/bluez-bus.log" &
bus_pid=$!
wait_for 30 eval '[[ -s $bluez_dir/address ]]' || { echo "dbus-daemon gave no address" >&2; exit 1; }
DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$bluez_dir/address")
export DBUS_SYSTEM_BUS_ADDRESS
/usr/bin/python3 -m dbusmock --system -t bluez5 >/dev/null 2>"$out/bluez-mock.log" &
mock_pid=$!
# Runs the lines $1 of dbus-python against the mock, with `bus` and `mock` bound and the
# arguments after $1 in sys.argv[1:].
bluez_call() {
    /usr/bin/python3 -c "import dbus, sys
bus = dbus.SystemBus()
mock = dbus.Interface(bus.get_object('org.bluez', '/org/bluez'), 'org.bluez.Mock')
$1" "${@:2}"
}
bluez() { bluez_call "$@" 2>>"$out/bluez-mock.log"; }
# Until the mock has taken its name, calls fail: those are not kept.
wait_for 30 bluez_call "mock.GetCalls(dbus_interface='org.freedesktop.DBus.Mock')" 2>/dev/null ||
    { echo "the Bluetooth mock does not answer" >&2; exit 1; }
# A device in range of hci0: address $1, name $2, signal $3 dBm.
bluez_device() {
    bluez "mock.AddDevice('hci0', sys.argv[1], sys.argv[2])
device = bus.get_object('org.bluez', '/org/bluez/hci0/dev_' + sys.argv[1].replace(':', '_'))
dbus.Interface(device, 'org.freedesktop.DBus.Mock').UpdateProperties('org.bluez.Device1',
    {'RSSI': dbus.Int16(int(sys.argv[3])), 'Name': sys.argv[2]})" "$@"
}

# One battery in batteries.json at charge $1 % and status $2, replaced whole, so that the
# program never reads half a file.
battery() {
    cat >"$machine/batteries.json.new" <<JSON
[{"name": "BAT0", "type": "Battery", "model_name": "Cell A", "serial_number": "A1", "status": "$2",
  "energy_full_design": 50000000, "energy_full": 48000000, "capacity": $1}]
JSON
    mv "$machine/batteries.json.new" "$machine/batteries.json"
}

# The machine of a run: a radio on 127.0.0.6 joined to the network $1 (none if empty),
# "Bench Lab" (open, quality 100, -50 dBm) and "Bench Lab 2" (WPA2 with the pass phrase,
# quality 80, -60 dBm) in range, the machine's netsh, and a report folder at D:.
prepare_machine() {
    new_machine
    mkdir -p "$machine/drives/D/reports" "$machine/tools"
    printf '#!/bin/sh\nexec /usr/bin/python3 "%s/netsh.py" "$@"\n' "$support" >"$machine/tools/netsh"
    chmod 755 "$machine/tools/netsh"
    cat >"$machine/adapters.json" <<'JSON'
{"adapters": [
  {"adapterName": "{0A1B2C3D-0000-1111-2222-333344445555}", "friendlyName": "Wi-Fi", "description": "Bench Radio",
   "index": 5, "type": "wifi", "mac": "00:11:22:33:44:66", "operStatus": "up",
   "addresses": [{"address": "127.0.0.6", "mask": "255.0.0.0"}]}
]}
JSON
    cat >"$machine/wlan.json" <<JSON
{"interfaces": [{"guid": "{0A1B2C3D-0000-1111-2222-333344445555}", "name": "Wi-Fi", "description": "Bench Radio",
                 "connection": "$1"}],
 "networks": [{"ssid": "Bench Lab", "signal": 100, "auth": 1, "cipher": 0},
              {"ssid": "Bench Lab 2", "signal": 80, "auth": 7, "cipher": 4, "key": "$passphrase"}],
 "profiles": []}
JSON
}

# The commands netsh ran in this run, one a line, their arguments joined by blanks.
netsh_runs() {
    /usr/bin/python3 -c "import json, sys
for line in open(sys.argv[1]):
    print(' '.join(json.loads(line)['args']))" "$machine/state/netsh.log" 2>/dev/null
}
# Whether netsh ran one command for each pattern (an extended regular expression), in
# their order, and no other.
netsh_ran() {
    local runs patterns=("$@")
    mapfile -t runs < <(netsh_runs)
    ((${#runs[@]} == ${#patterns[@]})) || return 1
    for i in "${!runs[@]}"; do
        [[ ${runs[$i]} =~ ${patterns[$i]} ]] || return 1
    done
}

# The rows of the implemented tests in id order, 53 pixels apart once the scan's banner is
# gone: Wi-Fi, Ethernet, Bluetooth, Wi-Fi Passive Scan, Battery Health Check, Battery
# Discharge.
row_y() { echo $((wy + 71 + 53 * $1)); }
wifi_row=0
bluetooth_row=2
passive_row=3
health_row=4
discharge_row=5
# Starts the run $1 with the arguments after it and opens the Diagnostics screen.
start_run() {
    run=$1
    start_program "$@" --report-file-types=x '--report-directory=D:\reports'
    focus_window || fail "the window never took the focus"
    key --window "$window" alt+d
    # The banner goes first, so that the rows stand still.
    click_at $((wx + 990)) $((wy + 36))
    play_x=$((wx + 966))
    buttons_y=$((wy + 681))
    session_finish_x=$((wx + 916))
}
# Starts the test of row $1 ($2 names it in failures) from its play button.
play() {
    accent_blue_at "$play_x" "$(row_y "$1")" || fail "the $2 row is not enabled"
    xdotool mousemove "$play_x" "$(row_y "$1")" click 1
}
# Waits until the test $1 ended and its row shows the result; the pointer leaves the row.
finished() {
    wait_log "$run" "Hardware test $1 has finished running"
    xdotool mousemove $((wx + 600)) $((wy + 450))
}
# Whether the result icon of row $1 shows $2: pass (green) or fail (red).
shows_result() {
    local hex
    hex=$(screen_colour $((wx + 270)) "$(row_y "$1")")
    [[ -n $hex ]] || return 1
    case $2 in
    pass) ((16#${hex:0:2} < 0x40 && 16#${hex:2:2} > 0x90)) ;;
    fail) ((16#${hex:0:2} > 0xc0 && 16#${hex:2:2} < 0x40)) ;;
    esac
}
# Waits until row $1 shows the result $2.
result() { wait_for 30 shows_result "$1" "$2" || fail "${step:-row $1}: the row does not show $2"; }
# Waits for the $3-th (1 unless told) request of the view $2 by the engine of the front
# end $1 (BatteryDischarge or BluetoothScan), as the front end logs it.
wait_view() { wait_log "$run" "View requested zkq::vormish::$1TestFrontend.*::$2\$" "${3:-1}"; }
# Ends the session with Finish and sets $report to the XML report it saved.
session_report() {
    local reports_dir=$machine/drives/D/reports
    click_at "$session_finish_x" "$buttons_y"
    report=
    wait_for 60 eval '[[ -n $(find "$reports_dir" -name "*.xml") ]]' || { fail "no report of $run"; return 1; }
    report=$(ls -t "$reports_dir"/*.xml | head -1)
    cp "$report" "$out/report-$run.xml"
}
# The entry $2 of the test $1 in the report.
entry() {
    xmllint --xpath "string(//entries[@name='hardware_tests']/entries[@name='$1']/entry[@name='$2'])" "$report" \
        2>/dev/null
}
# The comment of the test $1 in the report that starts with $2.
comment() {
    local comments="//entries[@name='hardware_tests']/entries[@name='$1']/entries[@name='comments']"
    xmllint --xpath "string($comments/entry[starts-with(., '$2')])" "$report" 2>/dev/null
}
# Ends the run's program and its machine.
end_run() {
    cp "$work/tmp-$run/debug.txt" "$out/debug-$run.txt" 2>/dev/null
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    drop_machine
}

# A new adapter hci0 with no device in range: the one a run before added goes with its devices.
adapter=
new_adapter() {
    if [[ -n $adapter ]]; then
        bluez "mock.RemoveAdapterWithDevices('hci0')
mock.AddAdapter('hci0', 'Bench Adapter')" || fail "the mock's adapter was not renewed"
    else
        bluez "mock.AddAdapter('hci0', 'Bench Adapter')" || fail "the mock took no adapter"
    fi
    adapter=hci0
}

# The first run's two batteries, worn to 90 % and 80 % of their design.
worn_batteries() {
    cat >"$machine/batteries.json" <<'JSON'
[{"name": "BAT0", "type": "Battery", "model_name": "Cell A", "serial_number": "A1", "status": "Discharging",
  "energy_full_design": 50000000, "energy_full": 45000000, "capacity": 70},
 {"name": "BAT1", "type": "Battery", "model_name": "Cell B", "serial_number": "B1", "status": "Discharging",
  "energy_full_design": 50000000, "energy_full": 40000000, "capacity": 70}]
JSON
}

# The second run's machine, the radio joined to no network and one battery at $2 % (40
# unless told), and its program as run $1.
start_second() {
    new_adapter
    prepare_machine ""
    battery "${2:-40}" Discharging
    start_run "$1" --test-wireless-passive-scan --test-wireless-required-rssi=-45 --test-wireless-scan-timeout=1 \
        --test-bluetooth --test-bluetooth-allow-rescan --test-bluetooth-scan-timeout=5 --test-wireless \
        --test-wireless-target=127.0.0.1 '--test-wireless-target-ssid=Bench Lab 2' \
        "--test-wireless-target-ssid-password=$passphrase" --test-battery
}
# The pass phrase is in none of the run's files: the program's debug log and output, what it
# left in its temporary folder, and the machine's logs of tool runs.
passphrase_kept() {
    step="the pass phrase"
    grep -rlsF "$passphrase" "$work/tmp-$run" "$out/program-$run.log" "$machine/events.log" \
        "$machine/state/netsh.log" && fail "$step is in the files above"
}

if in_part first; then
    new_adapter
    bluez_device 11:22:33:44:55:66 "Bench Headset" -50 || fail "the mock took no headset"
    prepare_machine "Bench Lab"
    worn_batteries
    start_run radios --test-battery-health --test-wireless-passive-scan --test-wireless-required-rssi=-55 \
        --test-bluetooth --test-wireless --test-wireless-target=127.0.0.1 '--test-wireless-target-ssid=Bench Lab'
    shot 01-diagnostics

    step="the battery health check"
    play "$health_row" "Battery Health Check"
    finished 2001
    result "$health_row" fail
    shot 02-health-failed

    step="the passive scan"
    play "$passive_row" "Wi-Fi Passive Scan"
    finished 1004
    result "$passive_row" pass
    shot 03-scan-passed

    step="the Bluetooth scan"
    play "$bluetooth_row" "Bluetooth"
    finished 1003
    result "$bluetooth_row" pass
    shot 04-bluetooth-passed
    grep -q 'Bluetooth device found: .*"Bench Headset"' "$work/tmp-$run/debug.txt" || fail "$step: the headset was not seen"

    step="the Wi-Fi test on the joined network"
    play "$wifi_row" "Wi-Fi"
    finished 1001
    result "$wifi_row" pass
    shot 05-wifi-passed
    grep -q "Already connected to target SSID" "$work/tmp-$run/debug.txt" || fail "$step: the joined network was not used"
    netsh_runs | grep -q disconnect && fail "$step: the network was left: $(netsh_runs)"

    step="the first report"
    session_report
    [[ $(entry battery status) == failed ]] || fail "battery status: $(entry battery status)"
    [[ $(entry battery threshold) == 85 ]] || fail "battery threshold: $(entry battery threshold)"
    [[ $(entry battery capacity) == 80 ]] || fail "battery capacity: $(entry battery capacity)"
    [[ $(entry wifi_scan status) == successful ]] || fail "wifi_scan status: $(entry wifi_scan status)"
    [[ $(entry bluetooth status) == successful ]] || fail "bluetooth status: $(entry bluetooth status)"
    [[ $(entry wifi_adapter status) == successful ]] || fail "wifi_adapter status: $(entry wifi_adapter status)"
    shot 06-first-finished
    end_run
fi

if in_part second; then
    start_second radios2
    shot 07-second-diagnostics

    step="the passive scan against -45 dBm"
    play "$passive_row" "Wi-Fi Passive Scan"
    finished 1004
    result "$passive_row" fail
    shot 08-scan-failed

    step="the Bluetooth scan with nothing in range"
    play "$bluetooth_row" "Bluetooth"
    wait_view BluetoothScan ScanFailed
    shot 09-bluetooth-retry
    bluez_device 11:22:33:44:55:77 "Bench Phone" -40 || fail "the mock took no phone"
    xdotool key --window "$window" ctrl+shift+space
    finished 1003
    result "$bluetooth_row" pass
    shot 10-bluetooth-retry-passed
    grep -q 'Bluetooth device found: .*"Bench Phone"' "$work/tmp-$run/debug.txt" || fail "$step: the phone was not seen"

    step="the Wi-Fi test joining Bench Lab 2"
    play "$wifi_row" "Wi-Fi"
    finished 1001
    result "$wifi_row" pass
    shot 11-wifi-joined-passed
    netsh_ran '^wlan add profile filename=.* interface="?Wi-Fi"?$' \
        '^wlan connect name=.* ssid="?Bench Lab 2"? interface="?Wi-Fi"?$' '^wlan disconnect "?Wi-Fi"?$' ||
        fail "$step: netsh ran $(netsh_runs)"

    step="the second report"
    session_report
    [[ $(entry wifi_scan status) == failed ]] || fail "wifi_scan status: $(entry wifi_scan status)"
    [[ $(comment wifi_scan "Note: ") == "Note: The configured thresholds weren't met during the allotted scan window." ]] ||
        fail "wifi_scan note: $(comment wifi_scan "Note: ")"
    [[ $(entry bluetooth status) == successful ]] || fail "bluetooth status: $(entry bluetooth status)"
    [[ $(entry wifi_adapter status) == successful ]] || fail "wifi_adapter status: $(entry wifi_adapter status)"
    shot 18-second-finished
    passphrase_kept
    end_run
fi

# The charge: a battery below half asks for power, charges and, once it reads above half,
# asks for the power to go; the discharge starts once it went. The charge countdown reads
# the batteries every 15 s: the charge is a run of its own, beside the discharge's.
if in_part charge; then
    start_second charge
    shot 07-charge-diagnostics

    step="the battery charge"
    play "$discharge_row" "Battery Discharge"
    wait_view BatteryDischarge RequestAttachPower
    shot 12-discharge-plug-in
    battery 40 Charging
    xdotool key --window "$window" ctrl+shift+space
    wait_view BatteryDischarge Charging
    shot 13-discharge-charging
    battery 55 Charging
    wait_view BatteryDischarge RequestRemovePower
    shot 14-discharge-unplug
    battery 55 Discharging
    xdotool key --window "$window" ctrl+shift+space
    wait_view BatteryDischarge Dishcharging
    shot 15-discharging
    passphrase_kept
    end_run
fi

# The discharge: a battery above half asks for the power to go at once, is measured from
# 55 % and falls to 9 %, which fails the test.
if in_part discharge; then
    start_second discharge 55
    shot 07-discharge-diagnostics

    step="the battery discharge"
    play "$discharge_row" "Battery Discharge"
    wait_view BatteryDischarge RequestRemovePower
    grep -q 'View requested zkq::vormish::BatteryDischargeTestFrontend.*::RequestAttachPower$' "$work/tmp-$run/debug.txt" &&
        fail "$step: a battery at 55 % asked for power"
    shot 14-discharge-unplug
    xdotool key --window "$window" ctrl+shift+space
    wait_view BatteryDischarge Dishcharging
    shot 15-discharging
    battery 9 Discharging
    # An assisted test's comments follow its end.
    wait_dialog "the comments on Battery Discharge" && {
        settle "" "$dialog"
        shot_now 16-discharge-comments
        xdotool key alt+k
        wait_dialog_gone
        focus_window
    }
    finished 2002
    result "$discharge_row" fail
    shot 17-discharge-failed

    step="the discharge report"
    session_report
    [[ $(entry battery_discharge status) == failed ]] || fail "battery_discharge status: $(entry battery_discharge status)"
    [[ $(entry battery_discharge starting_charge) == 55 ]] ||
        fail "starting_charge: $(entry battery_discharge starting_charge)"
    [[ $(entry battery_discharge ending_charge) == 9 ]] || fail "ending_charge: $(entry battery_discharge ending_charge)"
    [[ $(comment battery_discharge "comment: ") == "comment: "*" 55% -> 9% (46/10)" ]] ||
        fail "battery_discharge comment: $(comment battery_discharge "comment: ")"
    shot 18-discharge-finished
    passphrase_kept
    end_run
fi
end_steps
