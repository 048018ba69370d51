#!/usr/bin/env bash
# The real program's battery health check and passive Wi-Fi scan on a machine with two
# batteries worn to 90 % and 80 % of their design and two networks in range at -50 and
# -60 dBm: the health check fails against its minimum of 85, the scan passes against
# -55 dBm; the session's XML report checked in D:\reports.
set -uo pipefail
program=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"

new_machine
mkdir -p "$machine/drives/D/reports"
cat >"$machine/batteries.json" <<'JSON'
[{"name": "BAT0", "type": "Battery", "model_name": "Cell A", "serial_number": "A1", "status": "Discharging",
  "energy_full_design": 50000000, "energy_full": 45000000, "capacity": 70},
 {"name": "BAT1", "type": "Battery", "model_name": "Cell B", "serial_number": "B1", "status": "Discharging",
  "energy_full_design": 50000000, "energy_full": 40000000, "capacity": 70}]
JSON
cat >"$machine/adapters.json" <<'JSON'
{"adapters": [
  {"adapterName": "{W1}", "friendlyName": "Wi-Fi", "description": "Bench Radio", "index": 5, "type": "wifi",
   "mac": "00:11:22:33:44:66", "operStatus": "up", "addresses": [{"address": "127.0.0.6", "mask": "255.0.0.0"}]}
]}
JSON
cat >"$machine/wlan.json" <<'JSON'
{"interfaces": [{"guid": "{0A1B2C3D-0000-1111-2222-333344445555}", "name": "Wi-Fi", "description": "Bench Radio",
                 "connection": ""}],
 "networks": [{"ssid": "Bench Lab", "signal": 100, "auth": 1, "cipher": 0},
              {"ssid": "Bench Lab 2", "signal": 80, "auth": 1, "cipher": 0}],
 "profiles": []}
JSON

start_program radios --test-battery-health --test-wireless-passive-scan --test-wireless-required-rssi=-55 \
    --report-file-types=x '--report-directory=D:\reports'
focus_window || fail "the window never took the focus"
key --window "$window" alt+d
shot 01-diagnostics
# One row per implemented test, 53 pixels apart: Wi-Fi, Ethernet, Bluetooth, Wi-Fi Passive
# Scan, Battery Health Check, ...
row_y() { echo $((wy + 144 + 53 * $1)); }
play_x=$((wx + 966))
passive_y=$(row_y 3)
health_y=$(row_y 4)
buttons_y=$((wy + 681))
session_finish_x=$((wx + 916))
accent_blue_at "$play_x" "$health_y" || fail "the Battery Health Check row is not enabled"
accent_blue_at "$play_x" "$passive_y" || fail "the Wi-Fi Passive Scan row is not enabled"

step="the battery health check"
xdotool mousemove "$play_x" "$health_y" click 1
wait_log radios "Hardware test 2001 has finished running"
xdotool mousemove $((wx + 600)) $((wy + 450))
shot 02-health-failed

step="the passive scan"
xdotool mousemove "$play_x" "$passive_y" click 1
wait_log radios "Hardware test 1004 has finished running"
xdotool mousemove $((wx + 600)) $((wy + 450))
shot 03-scan-passed

reports_dir=$machine/drives/D/reports
click_at "$session_finish_x" "$buttons_y"
wait_for 60 eval '[[ -n $(find "$reports_dir" -name "*.xml") ]]' || fail "no report"
report=$(ls -t "$reports_dir"/*.xml | head -1)
xpath() { xmllint --xpath "$1" "$report" 2>/dev/null; }
entry() { xpath "string(//entries[@name='hardware_tests']/entries[@name='$1']/entry[@name='$2'])"; }
[[ $(entry battery status) == failed ]] || fail "battery status: $(entry battery status)"
[[ $(entry battery threshold) == 85 ]] || fail "battery threshold: $(entry battery threshold)"
[[ $(entry battery capacity) == 80 ]] || fail "battery capacity: $(entry battery capacity)"
[[ $(entry wifi_scan status) == successful ]] || fail "wifi_scan status: $(entry wifi_scan status)"
shot 04-finished
cp "$report" "$out/" 2>/dev/null
end_steps
