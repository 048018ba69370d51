#!/usr/bin/env bash
# Drives the building-blocks demo on an X server of its own with xdotool: the battery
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

source "$(dirname "${BASH_SOURCE[0]}")/demo-driver.sh"

read_places
step="start"; move outside; expect batterypopup=0 networkpopup=0 networkbadge=0 batterylevel=51
shot building-blocks

step="battery pop-up on a resting pointer"; move battery; expect batterypopup=1
shot battery-popup
step="pointer off the battery"; move outside; expect batterypopup=0

round_trip
step="network pop-up on a resting pointer"; xdotool mousemove --sync ${at[network]}; expect networkpopup=1
shot network-popup
step="pointer off the network icon"; move outside; expect networkpopup=0

finish_demo
