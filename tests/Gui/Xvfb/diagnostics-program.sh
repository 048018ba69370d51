#!/usr/bin/env bash
# The real program's Hardware Diagnostics screen on a machine with 700 MiB free by its WMI
# answers and an up wired port on 127.0.0.5: the Ethernet test (pinging loopback) and the
# processor test with its one-minute countdown, started from a row's button and by Run
# All, skipped and cancelled; each session's XML report checked in D:\reports.
set -uo pipefail
program=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"

new_machine
mkdir -p "$machine/drives/D/reports" "$machine/wmi"
echo '[{"FreePhysicalMemory": "716800"}]' >"$machine/wmi/Win32_OperatingSystem.json"
echo '[{"TotalPhysicalMemory": "8589934592"}]' >"$machine/wmi/Win32_ComputerSystem.json"
cat >"$machine/adapters.json" <<'JSON'
{"adapters": [
  {"adapterName": "{E1}", "friendlyName": "Ethernet", "description": "XV Gigabit", "index": 4, "type": "ethernet",
   "mac": "00:11:22:33:44:55", "operStatus": "up", "dhcp": false,
   "addresses": [{"address": "127.0.0.5", "mask": "255.0.0.0"}], "gateways": ["127.0.0.1"]}
]}
JSON

start_program diag --test-ethernet --test-ethernet-target=127.0.0.1 --test-processor --test-processor-duration=1 \
    --report-file-types=x '--report-directory=D:\reports'
focus_window || fail "the window never took the focus"
# Tall enough for every row of the screen.
shot_crop=1280x1200
grow_window 1160
key --window "$window" alt+d
shot 01-diagnostics
# Places in the window: the rows' state icons and play buttons, and the buttons' row. One
# row per implemented test in id order (Wi-Fi, Ethernet, Bluetooth, Wi-Fi Passive Scan, the
# two battery tests, the two displays, the keyboard, the webcam, the mouse, the three sound
# tests, USB, Processor, Memory), 53 pixels apart.
icon_x=$((wx + 268))
play_x=$((wx + 966))
row_y() { echo $((wy + 144 + 53 * $1)); }
ethernet_y=$(row_y 1)
processor_y=$(row_y 15)
memory_y=$(row_y 16)
# The buttons' row is right-aligned: Cancel and Finish move right while Run All is hidden.
buttons_y=$((wy + height - 87))
cancel_x=$((wx + 694))
finish_x=$((wx + 806))
run_all_x=$((wx + 918))
session_cancel_x=$((wx + 804))
session_finish_x=$((wx + 916))
enabled() { accent_blue_at "$1" "$buttons_y"; }
# The state icon's colour: success green, skipped amber.
icon_is() {
    local hex
    hex=$(screen_colour "$icon_x" "$1")
    case $2 in
    success) [[ -n $hex ]] && ((16#${hex:2:2} > 16#${hex:0:2} + 0x40 && 16#${hex:2:2} > 16#${hex:4:2} + 0x30)) ;;
    skipped) [[ -n $hex ]] && ((16#${hex:0:2} > 0xc0 && 16#${hex:2:2} > 0x80 && 16#${hex:4:2} < 0x40)) ;;
    none) [[ -n $hex ]] && ((16#${hex:0:2} > 0xe0 && 16#${hex:2:2} > 0xe0 && 16#${hex:4:2} > 0xe0)) ;;
    esac
}
enabled "$run_all_x" || fail "Run All is not enabled"
enabled "$cancel_x" && fail "Cancel is enabled before a session"
enabled "$finish_x" && fail "Finish is enabled before a session"
accent_blue_at "$play_x" "$memory_y" && fail "the Memory row is enabled"
accent_blue_at "$play_x" "$ethernet_y" || fail "the Ethernet row is not enabled"
accent_blue_at "$play_x" "$processor_y" || fail "the Processor row is not enabled"

reports_dir=$machine/drives/D/reports
report_count() { find "$reports_dir" -name '*.xml' | wc -l; }
wait_reports() { wait_for 60 eval "(($(printf '$(report_count) >= %d' "$1")))" || fail "no report $1"; }
newest_report() { ls -t "$reports_dir"/*.xml | head -1; }
xpath() { xmllint --xpath "$2" "$1" 2>/dev/null; }
# A test's group of the report's hardware tests.
group() { echo "//entries[@name='hardware_tests']/entries[@name='$1']"; }
check_report() {
    local report=$1
    xmllint --noout "$report" || fail "report $report is not well-formed"
    [[ $(xpath "$report" "string($(group network_adapter)/entry[@name='status'])") == "$2" ]] ||
        fail "network_adapter status in $report: $(xpath "$report" "$(group network_adapter)")"
    if [[ -z $3 ]]; then
        [[ $(xpath "$report" "count($(group cpu))") == 0 ]] || fail "a cpu group in $report"
    else
        [[ $(xpath "$report" "string($(group cpu)/entry[@name='status'])") == "$3" ]] ||
            fail "cpu status in $report: $(xpath "$report" "$(group cpu)")"
    fi
}

step="the Ethernet row's play button"
xdotool mousemove "$play_x" "$ethernet_y" click 1
wait_log diag "Hardware test 1002 has finished running"
xdotool mousemove $((wx + 600)) $((wy + 450))
shot 02-ethernet-passed
enabled "$session_finish_x" || fail "Finish is not enabled after the test"
enabled "$session_cancel_x" && fail "Cancel is enabled after the test"
icon_is "$ethernet_y" success || fail "the Ethernet row does not show success"
# The tooltip is a window of its own, new since the hover.
visible_windows() { xdotool search --onlyvisible --pid "$pid" --class "" 2>/dev/null | sort; }
new_window() { [[ -n $(comm -13 <(echo "$before_hover") <(visible_windows)) ]]; }
before_hover=$(visible_windows)
act xdotool mousemove "$icon_x" "$ethernet_y"
wait_for 30 new_window || fail "no tooltip over the icon"
shot 03-ethernet-tooltip
xdotool mousemove $((wx + 600)) $((wy + 450))
(($(report_count) == 0)) || fail "a report before Finish"
click_at "$session_finish_x" "$buttons_y"
wait_reports 1
check_report "$(newest_report)" successful ""
shot 04-finished
enabled "$run_all_x" || fail "Run All did not come back after Finish"

step="Run All, the processor skipped"
xdotool key --window "$window" alt+a
wait_log diag "Attempting to start hardware test 9001"
shot 05-processor-countdown
enabled "$session_cancel_x" || fail "Cancel is not enabled during the batch"
xdotool key --window "$window" ctrl+shift+Return
wait_reports 2
check_report "$(newest_report)" successful skipped
shot 06-batch-done
icon_is "$processor_y" skipped || fail "the Processor row does not show skipped"

step="Run All cancelled during the processor"
xdotool key --window "$window" alt+a
wait_log diag "Attempting to start hardware test 9001" 2
shot 07-processor-again
click_at "$session_cancel_x" "$buttons_y"
wait_reports 3
check_report "$(newest_report)" successful ""
shot 08-cancelled
icon_is "$processor_y" skipped || fail "the cancelled Processor row does not show skipped"
enabled "$run_all_x" || fail "Run All did not come back after Cancel"
cp "$reports_dir"/*.xml "$out/" 2>/dev/null
end_steps
