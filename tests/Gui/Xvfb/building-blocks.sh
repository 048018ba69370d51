#!/usr/bin/env bash
# Drives the building-blocks demo on the X server of xvfb-run with xdotool: the battery
# and network pop-ups open on a resting pointer and close when it moves off. The network
# icon reads a machine of our own (one wired connection with an address, a Wi-Fi without).
# Screenshots of each state go to the output folder.
set -uo pipefail
demo=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

machine=$(mktemp -d)
cat >"$machine/machine.json" <<'JSON'
{"name": "xvfb", "winpe": false, "firmware": "uefi", "s3": true, "allow": [], "withheldPrivileges": []}
JSON
cat >"$machine/adapters.json" <<'JSON'
{"adapters": [
  {"adapterName": "{E1}", "friendlyName": "Ethernet", "index": 4, "type": "ethernet", "mac": "00:11:22:33:44:55",
   "addresses": [{"address": "10.0.0.5", "mask": "255.255.255.0"}], "gateways": ["10.0.0.1"]},
  {"adapterName": "{W1}", "friendlyName": "Wi-Fi", "index": 7, "type": "wifi", "mac": "00:11:22:33:44:57",
   "operStatus": "down"}
]}
JSON
export WINAPI_MACHINE=$machine

compositor=
if command -v xcompmgr >/dev/null; then
    xcompmgr &
    compositor=$!
    sleep 0.3
fi
finish() {
    [[ -n $compositor ]] && kill "$compositor" 2>/dev/null
    rm -rf "$machine"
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
shot() {
    sleep 0.4
    import -window root -crop 1024x768+0+0 "$out/$1.png"
}
move() { xdotool mousemove ${at[$1]}; }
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
step="start"; move outside; expect batterypopup=0 networkpopup=0 networkbadge=0 batterylevel=51
shot building-blocks

step="battery pop-up on a resting pointer"; move battery; sleep 1.2; expect batterypopup=1
shot battery-popup
step="pointer off the battery"; move outside; expect batterypopup=0

step="network pop-up on a resting pointer"; move network; sleep 1.2; expect networkpopup=1
shot network-popup
step="pointer off the network icon"; move outside; expect networkpopup=0

echo quit >&"${DEMO[1]}"
wait "$DEMO_PID"
status=$?
echo "demo exit $status, $failures failed steps, screenshots in $out"
[[ $status -eq 0 && $failures -eq 0 ]]
