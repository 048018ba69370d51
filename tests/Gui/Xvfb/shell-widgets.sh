#!/usr/bin/env bash
# Drives the shell widgets demo on the X server of xvfb-run with xdotool: the navigation
# panel collapsing, opening on hover and on Tab, folding back; the badge pop-up closing by
# Escape, Tab and the pointer leaving; the footer pop-up opening on a resting pointer and
# closing when it moves off. Screenshots of each state go to the output folder.
set -uo pipefail
demo=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

compositor=
if command -v xcompmgr >/dev/null; then
    xcompmgr &
    compositor=$!
    sleep 0.3
fi
finish() {
    [[ -n $compositor ]] && kill "$compositor" 2>/dev/null
}
trap finish EXIT

coproc DEMO { "$demo" 2>"$out/demo.log"; }
declare -A at
next_line() {
    if ! IFS= read -r -t 30 line <&"${DEMO[0]}"; then
        echo "no answer from the demo" >&2
        exit 1
    fi
}
read_places() {
    while next_line; do
        [[ $line == READY ]] && return
        read -r _ name x y <<<"$line"
        at[$name]="$x $y"
    done
}
where() {
    echo "where-$1" >&"${DEMO[1]}"
    next_line
    read -r _ name x y <<<"$line"
    at[$name]="$x $y"
}
shot() {
    sleep 0.4
    import -window root -crop 1024x768+0+0 "$out/$1.png"
}
move() { xdotool mousemove ${at[$1]}; }
click() { xdotool mousemove ${at[$1]} click 1; }
failures=0
expect() {
    sleep 0.4
    echo "?" >&"${DEMO[1]}"
    next_line
    for want in "$@"; do
        if [[ " $line " != *" $want "* ]]; then
            echo "FAIL at $step: wanted $want in: $line" >&2
            failures=$((failures + 1))
        fi
    done
    echo "$step: $line"
}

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

step="expand from the pop-up"; move outside; sleep 0.2; move strip; expect navpopup=1
where collapse; click collapse; expect collapsed=0 navpopup=0 width=239 focus=collapse

step="badge pop-up"; click ellipsis; expect statuspopup=1
shot badges-popup
step="escape closes it"; xdotool key Escape; expect statuspopup=0
step="tab closes it"; click ellipsis; expect statuspopup=1; xdotool key Tab; expect statuspopup=0
step="pointer leaving closes it"; click ellipsis; expect statuspopup=1
read -r ex ey <<<"${at[ellipsis]}"
xdotool mousemove "$((ex - 30))" "$((ey - 30))"; sleep 0.3; move outside; expect statuspopup=0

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

step="footer pop-up on a resting pointer"; move footer; sleep 1.2; expect footerpopup=1
shot footer-popup
step="pointer off the icon"; move outside; expect footerpopup=0

echo quit >&"${DEMO[1]}"
wait "$DEMO_PID"
status=$?
echo "demo exit $status, $failures failed steps, screenshots in $out"
[[ $status -eq 0 && $failures -eq 0 ]]
