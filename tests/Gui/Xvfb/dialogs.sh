#!/usr/bin/env bash
# Opens each operator dialog of the dialogs demo on an X server of its own and keeps a
# screenshot of each in the output folder. The wireless dialog scans a machine of our own
# with five networks; the file dialog browses its drive folders C and E.
set -uo pipefail
demo=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

machine=$(mktemp -d)
cat >"$machine/machine.json" <<'JSON'
{"name": "xvfb", "winpe": false, "firmware": "uefi", "s3": true, "allow": [], "withheldPrivileges": []}
JSON
cat >"$machine/wlan.json" <<'JSON'
{"interfaces": [{"guid": "{0A1B2C3D-0000-1111-2222-333344445555}", "name": "Wi-Fi", "description": "Demo Radio", "connection": "Home"}],
 "networks": [{"ssid": "Home", "signal": 100, "auth": 7, "cipher": 4, "key": "home secret"},
              {"ssid": "Cafe", "signal": 80, "auth": 1, "cipher": 0},
              {"ssid": "Hall", "signal": 62, "auth": 7, "cipher": 4},
              {"ssid": "Yard", "signal": 50, "auth": 9, "cipher": 4},
              {"ssid": "Far", "signal": 20, "auth": 7, "cipher": 4}]}
JSON
mkdir -p "$machine/drives/C/Windows" "$machine/drives/E/reports"
export WINAPI_MACHINE=$machine

source "$(dirname "${BASH_SOURCE[0]}")/demo-driver.sh"

next_line
[[ $line == READY ]] || { echo "demo not ready: $line" >&2; exit 1; }
for name in condensed psid editor issue list removable sleep notes network nettest wireless time file; do
    echo "show $name" >&"${DEMO[1]}"
    next_line
    if [[ $line != "SHOWN $name" ]]; then
        echo "FAIL: $name: $line" >&2
        failures=$((failures + 1))
        continue
    fi
    shot_crop=1024x768 shot "dialog-$name"
    echo close >&"${DEMO[1]}"
    next_line
    [[ $line == "CLOSED $name" ]] || { echo "FAIL: $name did not close: $line" >&2; failures=$((failures + 1)); }
    echo "$name: shown and closed"
done

finish_demo
