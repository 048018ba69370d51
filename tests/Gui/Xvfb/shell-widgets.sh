#!/usr/bin/env bash
# Drives the shell widgets demo on an X server of its own with xdotool: the navigation
# panel collapsing, opening on hover and on Tab, folding back; the badge pop-up closing by
# Escape, Tab and the pointer leaving; the footer pop-up opening on a resting pointer and
# closing when it moves off. Screenshots of each state go to the output folder.
set -uo pipefail
demo=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/demo-driver.sh"

read_places
step="start"; move outside; expect collapsed=0 navpopup=0 width=239
shot nav-expanded

step="collapse"; click collapse; move outside; expect collapsed=1 navpopup=0 width=64
shot nav-collapsed

step="pointer on the strip"; move strip; expect collapsed=1 navpopup=1 popupwidth=239
shot nav-popup
step="pointer off the pop-up"; move outside; expect collapsed=1 navpopup=0

step="tab onto an entry"; echo focus-before >&"${DEMO[1]}"; next_line
xdotool key Tab; expect collapsed=1 navpopup=1 focus=Devices
step="tab inside the pop-up"; xdotool key Tab; expect navpopup=1 focus=Reports
step="choose an entry"; where reports; click reports; expect navpopup=0 checked=reports collapsed=1

step="expand from the pop-up"; xdotool mousemove --sync ${at[outside]}; round_trip; move strip; expect navpopup=1
where collapse; click collapse; expect collapsed=0 navpopup=0 width=239 focus=collapse

step="badge pop-up"; click ellipsis; expect statuspopup=1
shot badges-popup
step="escape closes it"; xdotool key Escape; expect statuspopup=0
step="tab closes it"; click ellipsis; expect statuspopup=1; xdotool key Tab; expect statuspopup=0
step="pointer leaving closes it"; click ellipsis; expect statuspopup=1
read -r ex ey <<<"${at[ellipsis]}"
xdotool mousemove --sync "$((ex - 30))" "$((ey - 30))"; round_trip; move outside; expect statuspopup=0

for where in top low; do
    step="badge pop-up placement ($where)"
    echo "place-$where" >&"${DEMO[1]}"
    next_line
    read -r _ placed rule <<<"$line"
    if [[ ${placed#at=} != "${rule#rule=}" ]]; then
        echo "FAIL at $step: $line" >&2
        failures=$((failures + 1))
    fi
    [[ $where == top && $line != *",10 rule="* ]] && { echo "FAIL at $step: not at y=10: $line" >&2; failures=$((failures + 1)); }
    echo "$step: $line"
done

round_trip
step="footer pop-up on a resting pointer"; xdotool mousemove --sync ${at[footer]}; expect footerpopup=1
shot footer-popup
step="pointer off the icon"; move outside; expect footerpopup=0

finish_demo
