#!/usr/bin/env bash
# The real program's display and webcam tests on its Hardware Diagnostics screen, as an
# operator meets them: Run All takes the built-in display through its five colours (read
# off the screen in the middle of the card) to a pass with a comment, fails the HDMI output
# while it asks for a display, and reports the webcam of this camera-less machine as not
# supported without asking; the webcam row's own button then fails it for want of a camera
# and asks for a comment. Each session's XML report is checked in D:\reports.
set -uo pipefail
program=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"

new_machine
mkdir -p "$machine/drives/D/reports"

start_program display --test-display --test-display-external --test-webcam --report-file-types=x \
    '--report-directory=D:\reports'
focus_window || fail "the window never took the focus"
# Tall enough for every row of the screen.
shot_crop=1280x1100
grow_window 1060
# The scan's toast above the screen moves the page down while it shows: closed first.
toast() { [[ $(screen_colour $((wx + 900)) $((wy + 55))) == [Ee]8[Ee]9[Ff]8 ]]; }
wait_for 60 toast || fail "no toast of the scan"
click_at $((wx + 990)) $((wy + 36))
wait_for 30 eval '! toast' || fail "the toast stayed"
key --window "$window" alt+d
shot 01-diagnostics
# The rows in id order (Wi-Fi, Ethernet, Bluetooth, Wi-Fi Passive Scan, the two battery
# tests, Built-in Display, HDMI Display Output, Keyboard, Web camera, Mouse, the three sound
# tests, USB, Processor, Memory), 53 pixels apart: their state icons and play buttons.
icon_x=$((wx + 268))
play_x=$((wx + 966))
row_y() { echo $((wy + 72 + 53 * $1)); }
builtin_y=$(row_y 6)
hdmi_y=$(row_y 7)
webcam_y=$(row_y 9)
finish_x=$((wx + 916))
buttons_y=$((wy + height - 87))
centre_x=640
centre_y=400
log_has() { wait_log display "$@"; }
view() { log_has "View requested zkq::vormish::DisplayTestFrontend::$1" "${2:-1}"; }
# The state icon's colour: failure red, not supported grey.
icon_is() {
    local hex
    hex=$(screen_colour "$icon_x" "$1")
    case $2 in
    failure) [[ -n $hex ]] && ((16#${hex:0:2} > 0xb0 && 16#${hex:2:2} < 0x60 && 16#${hex:4:2} < 0x60)) ;;
    success) [[ -n $hex ]] && ((16#${hex:2:2} > 16#${hex:0:2} + 0x40 && 16#${hex:2:2} > 16#${hex:4:2} + 0x30)) ;;
    grey) [[ -n $hex ]] && ((16#${hex:0:2} < 0xd0 && ${hex:0:2} == ${hex:2:2} && ${hex:2:2} == ${hex:4:2})) ;;
    esac
}
reports_dir=$machine/drives/D/reports
report_count() { find "$reports_dir" -name '*.xml' | wc -l; }
wait_reports() { wait_for 60 eval "(($(printf '$(report_count) >= %d' "$1")))" || fail "no report $1"; }
newest_report() { ls -t "$reports_dir"/*.xml | head -1; }
xpath() { xmllint --xpath "$2" "$1" 2>/dev/null; }
group() { echo "//entries[@name='hardware_tests']/entries[@name='$1']"; }
status_of() { xpath "$1" "string($(group "$2")/entry[@name='status'])"; }

step="Run All: the built-in display"
xdotool key --window "$window" alt+a
view RequestOperatorAttention
shot 02-builtin-start
xdotool key ctrl+shift+space
view OverlayActive
settle ""
colour_is() {
    local hex
    hex=$(screen_colour "$centre_x" "$centre_y")
    [[ ${hex,,} == "$1" ]] || fail "$step: the card's middle is $hex, not $1"
}
colour_is ff0000
shot 03-card-red
# Each press and the colour it shows: forward, back, then forward to the end.
for press in 1:00ff00 3:ff0000 1:00ff00 1:0000ff 1:000000 1:ffffff; do
    act xdotool mousemove "$centre_x" "$centre_y" click "${press%%:*}"
    colour_is "${press#*:}"
done
shot 04-card-white
xdotool mousemove "$centre_x" "$centre_y" click 1
view ConfirmResult
# The card's window took the focus with it; without a window manager nobody gives it back.
focus_window || fail "$step: the window did not take the focus back"
shot 05-builtin-question
xdotool key ctrl+shift+p
wait_dialog "the built-in display's comment"
settle "" "$dialog"
shot_now 06-builtin-comment
xdotool type --delay 40 "Panel clean"
xdotool key alt+s
wait_dialog_gone "the built-in display's comment"
focus_window || fail "$step: the window did not take the focus back"

step="Run All: the HDMI output"
view RequestAttachDisplay
shot 07-hdmi-attach
xdotool key ctrl+shift+f
wait_dialog "the HDMI output's comment"
xdotool key alt+k
wait_dialog_gone "the HDMI output's comment"
focus_window || fail "$step: the window did not take the focus back"

step="Run All: the webcam, not supported"
wait_reports 1
report=$(newest_report)
cp "$report" "$out/run-all.xml"
shot 08-run-all-done
[[ $(status_of "$report" display) == successful ]] || fail "$step: display: $(xpath "$report" "$(group display)")"
[[ $(xpath "$report" "string($(group display)/entries[@name='comments']/entry[@name='comment'])") == "Comment: Panel clean" ]] ||
    fail "$step: the display's comment: $(xpath "$report" "$(group display)")"
[[ $(status_of "$report" display_external) == failed ]] || fail "$step: display_external: $(xpath "$report" "$(group display_external)")"
[[ $(status_of "$report" webcam) == "not supported" ]] || fail "$step: webcam: $(xpath "$report" "$(group webcam)")"
icon_is "$hdmi_y" failure || fail "$step: the HDMI row does not show failure"
icon_is "$builtin_y" success || fail "$step: the built-in row does not show success"
# The comment in the built-in row's tooltip, a window of its own.
visible_windows() { xdotool search --onlyvisible --pid "$pid" --class "" 2>/dev/null | sort; }
new_window() { [[ -n $(comm -13 <(echo "$before_hover") <(visible_windows)) ]]; }
before_hover=$(visible_windows)
act xdotool mousemove $((wx + 500)) "$builtin_y"
wait_for 30 new_window || fail "$step: no tooltip over the built-in row"
shot 09-builtin-tooltip
xdotool mousemove $((wx + 600)) $((wy + 450))

step="the webcam's own button"
# The rows' buttons come back when the screen is shown again.
key --window "$window" alt+e
key --window "$window" alt+d
accent_blue_at "$play_x" "$webcam_y" || fail "$step: the webcam row's button is not enabled"
click_at "$play_x" "$webcam_y"
wait_dialog "the webcam's comment"
settle "" "$dialog"
shot_now 10-webcam-comment
xdotool key alt+k
wait_dialog_gone "the webcam's comment"
focus_window || fail "$step: the window did not take the focus back"
icon_is "$webcam_y" failure || fail "$step: the webcam row does not show failure"
shot 11-webcam-failed
click_at "$finish_x" "$buttons_y"
wait_reports 2
report=$(newest_report)
cp "$report" "$out/webcam.xml"
[[ $(status_of "$report" webcam) == failed ]] || fail "$step: webcam: $(xpath "$report" "$(group webcam)")"
[[ $(xpath "$report" "string($(group webcam)/entries[@name='comments']/entry[@name='comment'])") == "Note: No webcamera devices detected" ]] ||
    fail "$step: the webcam's note: $(xpath "$report" "$(group webcam)")"
end_steps
