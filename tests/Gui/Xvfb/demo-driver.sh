# Sourced by the Xvfb scripts once their machine is set up: starts a compositing manager
# (so translucent backdrops dim instead of showing black) and the demo program as a
# coprocess, and gives the steps that talk to it and to the X server. A script that made
# a machine folder names it in $machine for the clean-up. Needs $demo and $out.
source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"
start_compositor
shot_crop=1024x768

coproc DEMO { "$demo" 2>"$out/demo.log"; }
declare -A at
next_line() {
    if ! IFS= read -r -t 30 line <&"${DEMO[0]}"; then
        echo "no answer from the demo" >&2
        exit 1
    fi
}
# The demo's READY-terminated list of "PLACE name x y" lines.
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
# A round trip to the demo, so it has handled what came before the next move: moves queued
# together reach it as the last alone, and a closed pop-up goes only on its next turn.
round_trip() { echo "?" >&"${DEMO[1]}"; next_line; }
move() { xdotool mousemove ${at[$1]}; }
click() { xdotool mousemove ${at[$1]} click 1; }
# Asks the demo for its state until it shows each wanted "key=value" (a pop-up after the
# pointer rests, a page after a key); a step fails when 20 s pass first.
expect() {
    local deadline=$((SECONDS + 20)) missing want
    while :; do
        echo "?" >&"${DEMO[1]}"
        next_line
        missing=()
        for want in "$@"; do
            [[ " $line " == *" $want "* ]] || missing+=("$want")
        done
        ((${#missing[@]} == 0 || SECONDS >= deadline)) && break
        sleep 0.1
    done
    for want in "${missing[@]}"; do
        echo "FAIL at $step: wanted $want in: $line" >&2
        failures=$((failures + 1))
    done
    echo "$step: $line"
}
# Ends the demo; the script passes when it exited 0 and no step failed.
finish_demo() {
    echo quit >&"${DEMO[1]}"
    wait "$DEMO_PID"
    status=$?
    echo "demo exit $status, $failures failed steps, screenshots in $out"
    [[ $status -eq 0 && $failures -eq 0 ]]
}
