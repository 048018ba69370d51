#!/usr/bin/env bash
# The stavenholt program's Advanced pages as a user meets them, on an X server of its own:
# a builder copy carrying one product whose form has every kind of item, an options file,
# preferences import and Wi-Fi; a WIM source chosen through the file dialog; the product's
# form, the preferences page, the drivers page and the Wi-Fi page over the machine's
# wlan.json (the connection's key from its stored profile, another network's typed), each
# looked at in a screenshot.
#   advanced-pages.sh <stavenholt> <screenshots folder>
set -uo pipefail
original=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS=disabled:
source "$(dirname "$0")/../../Gui/Xvfb/program-driver.sh"
close_window=$(cd "$(dirname "$0")/../../Gui/Xvfb" && pwd)/close-window.py

new_machine
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" -m 700 "$XDG_RUNTIME_DIR"
host=$work/host
export ProgramFiles="$host/Program Files" WINDIR="$host/Windows" SystemDrive="$host"
x86_folder="ProgramFiles(x86)=$host/Program Files (x86)"
mkdir -p "$WINDIR/System32"
cat >"$machine/wlan.json" <<'JSON'
{"interfaces": [{"guid": "{11111111-1111-1111-1111-111111111111}", "name": "Wi-Fi", "description": "Wi-Fi",
  "connection": "Home"}],
 "networks": [{"ssid": "Cafe", "signal": 33, "auth": 1, "cipher": 0}, {"ssid": "Home", "signal": 70, "auth": 7, "cipher": 4},
  {"ssid": "Lab", "signal": 100, "auth": 9, "cipher": 4}],
 "profiles": [{"name": "Home", "ssid": "Home", "xml": "<WLANProfile><name>Home</name><SSIDConfig><SSID><name>Home</name></SSID></SSIDConfig><MSM><security><sharedKey><keyType>passPhrase</keyType><protected>false</protected><keyMaterial>home-key</keyMaterial></sharedKey></security></MSM></WLANProfile>"}]}
JSON

mkdir -p "$work/pkg/site/config" "$work/files"
cp "$(dirname "$0")/advanced-form.json" "$work/pkg/site/manifest.json"
echo "site" >"$work/pkg/site/site.exe"
echo '<preferences version="5"/>' >"$work/pkg/site/config/preferences.xml"
(cd "$work/pkg" && zip -qr "$work/site.zip" site)
program=$work/bin/stavenholt
mkdir -p "$work/bin"
"$original" embed --file "$work/site.zip" --destination "$program" >"$out/embed.log" 2>&1 ||
    fail "embed: $(cat "$out/embed.log")"
wimlib-imagex capture "$work/pkg" "$work/files/source.wim" "PE" >/dev/null 2>&1 || fail "no WIM for the source"

cd "$work" || exit 1
env "$x86_folder" TMPDIR="$work" "$program" >"$out/program.log" 2>&1 &
pid=$!
window=
for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name '^Corvane Stavenholt 1\.2\.8 \(site eraser\)$' 2>/dev/null | head -1)
    [[ -n $window ]] && break
    sleep 0.2
done
[[ -n $window ]] || { fail "no window"; exit 1; }
command xdotool windowactivate --sync "$window" 2>/dev/null
shot 01-welcome
next_button=(873 700)
click_at 300 405
click_at "${next_button[@]}"
shot 02-source
click_at 300 518
shot 03-wim
# The source file through the file dialog: its name typed into the dialog's field.
choose_file() {
    command xdotool mousemove "$1" "$2" click 1
    wait_dialog "$4" || return 1
    settle "" "$dialog"
    command xdotool windowfocus --sync "$dialog" 2>/dev/null
    command xdotool type --delay 5 "$3"
    command xdotool key Return
    wait_dialog_gone "$4"
    command xdotool windowactivate --sync "$window" 2>/dev/null
    settle ""
}
choose_file 93 641 "$work/files/source.wim" "the source file"
shot 04-wim-chosen
click_at "${next_button[@]}"
shot 05-configuration
# Next waits for the required user name.
[[ $(screen_colour 873 700) == "$(shot_colour 04-wim-chosen 873 700)" ]] && fail "Next is enabled before the user name"
click_at 392 302
key o p
shot 06-required-filled
[[ $(screen_colour 860 690) == "$(shot_colour 04-wim-chosen 860 690)" ]] || fail "Next stays disabled with the user name"
click_at "${next_button[@]}"
shot 07-preferences
# A preferences file others may write is refused on the page, with why, and Next says so
# and stays; cleared, the default preferences go on.
echo '<preferences version="5"/>' >"$work/files/shared.xml"
chmod 0666 "$work/files/shared.xml"
choose_file 85 366 "$work/files/shared.xml" "the preferences file"
shot 07-preferences-refused
# The warning's orange word along the row under the file's name.
warning_shown() {
    local hex
    for hex in $(import -window root -crop "60x1+40+412" -depth 8 txt:- 2>/dev/null |
        grep -o '#[0-9A-Fa-f]\{6\}' | sort -u | cut -c2-); do
        ((16#${hex:0:2} > 0xa0 && 16#${hex:2:2} > 0x30 && 16#${hex:2:2} < 0x70 && 16#${hex:4:2} < 0x30)) && return 0
    done
    return 1
}
wait_for 30 warning_shown || fail "no refusal under the refused preferences file"
click_at "${next_button[@]}"
wait_dialog "the refusal" && shot_now 07-preferences-refusal
command xdotool key Return
wait_dialog_gone "the refusal"
command xdotool windowactivate --sync "$window" 2>/dev/null
warning_shown || fail "Next went on past the refused preferences file"
# Cleared: no refusal, and Next goes on with the product's own preferences.
warning_gone() { ! warning_shown; }
# The first change seen may be the clear button's hover alone: the refusal is waited for.
click_at 409 366
wait_for 30 warning_gone || fail "the refusal stayed after the choice was cleared"
shot 07-preferences-cleared
click_at "${next_button[@]}"
shot 08-drivers
click_at "${next_button[@]}"
shot 09-wifi
# The first scan comes a few seconds after the start (on a loaded machine perhaps before the
# shot above) and fills the network field with the connection, whose two signal bars lead the
# field. Its stored profile holds its key, so nothing is asked for: no key's field (its
# border would not be the page's white), and Next is free. Lab, above it in the list, has no
# stored profile and asks for its key.
scanned() { accent_blue_at 186 244; }
wait_for 30 scanned || fail "the scan filled nothing"
shot 10-wifi-scanned
next_free() { [[ $(screen_colour 860 690) == "$(shot_colour 04-wim-chosen 860 690)" ]]; }
key_field() { local c; c=$(screen_colour 174 290); [[ -n $c && ${c,,} != ffffff ]]; }
key_field && fail "the stored network's key is asked for"
next_free || fail "Next waits although the stored network is complete"
click_at 323 240
shot 11-wifi-list
key Escape
key Up
shot 12-wifi-keyless
key_field || fail "a network without a stored profile asks for no key"
next_free && fail "Next is enabled before the key"
click_at 392 282
key k e y
shot 13-wifi-key
next_free || fail "Next stays disabled with the key"
/usr/bin/python3 "$close_window" "$window" "$pid"
deadline=$((SECONDS + 30))
while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
    fail "the program did not end when its window was closed"
    gdb -p "$pid" -batch -ex 'thread apply all bt 15' >&2 2>/dev/null
    kill "$pid"
fi
wait "$pid"
code=$?
pid=
[[ $code == 0 ]] || fail "the program ended with $code"
exit $((failures > 0))
