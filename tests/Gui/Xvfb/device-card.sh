#!/usr/bin/env bash
# Drives the device cards on an X server of its own with xdotool: the tool tip of the
# succeeded card by hovering, the information dialog from the idle card's info button with both of
# its tabs, and the per-device settings dialog from its settings button, cancelled.
# Screenshots go to the output folder.
set -uo pipefail
demo=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/demo-driver.sh"
wide() { shot_crop=1540x720 shot "$1"; }
read_places
step="start"; expect open=none selected=1 options=0
wide cards-and-rows
step="hover over the succeeded card"; move succeeded; expect tip=1
wide tooltip
act xdotool mousemove 1500 690
step="info button"; click info; expect open=info tab=0
wide info-smart
step="Alt+P"; xdotool key alt+p; expect open=info tab=1
wide info-properties
step="Escape"; xdotool key Escape; expect open=none
step="settings button"; click options; expect open=options options=1
wide per-device-settings
step="Alt+C cancels"; xdotool key alt+c; expect open=none options=0
step="box clicked"; click select; expect selected=0
finish_demo
