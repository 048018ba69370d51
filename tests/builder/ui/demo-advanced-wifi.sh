#!/usr/bin/env bash
# The stavenholt program without arguments on a fresh demo machine (the stand-in's own, made
# in a temporary folder of the script's) with the builder's own package, in Advanced mode: the
# toolkit page offers the deployment kit first, and a WIM file chosen through the file
# dialog instead brings the Wi-Fi page with the demo machine's networks (its connection
# chosen, its key taken from the stored profile); the Media page then offers ISO, USB and
# WIM. Each page is looked at in a screenshot.
#   demo-advanced-wifi.sh <stavenholt> <screenshots folder>
set -uo pipefail
program=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS=disabled:
source "$(dirname "$0")/../../Gui/Xvfb/program-driver.sh"
close_window=$(cd "$(dirname "$0")/../../Gui/Xvfb" && pwd)/close-window.py

unset WINAPI_MACHINE
export TMPDIR=$work/tmp HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$TMPDIR" "$XDG_RUNTIME_DIR"
mkdir -p "$HOME/Desktop"
demo=$TMPDIR/winapi-demo-machine-$(id -u)

right_button=(873 700)
next() { click_at "${right_button[@]}"; }

cd "$work" || exit 1
"$program" >"$out/program.log" 2>&1 &
pid=$!
window=
for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name '^Corvane Stavenholt 1\.2\.8 \(quillmere\)$' 2>/dev/null | head -1)
    [[ -n $window ]] && break
    sleep 0.2
done
[[ -n $window ]] || { fail "no window titled for the builder's product"; end_steps; exit 1; }
focus_window || fail "the window takes no focus"
shot 01-welcome
kit_wim="$demo/drives/C/Program Files (x86)/Windows Kits/10/Assessment and Deployment Kit"
kit_wim+="/Windows Preinstallation Environment/amd64/en-us/winpe.wim"
[[ -f $demo/wlan.json ]] || fail "the demo machine has no Wi-Fi"
cp "$kit_wim" "$work/boot.wim" || fail "the demo machine's kit has no WIM"
click_at 300 405
next
shot 02-source
# The deployment kit is the toolkit chosen first: with it the Wi-Fi page is skipped.
click_at 300 518
shot 03-wim
# The source file through the file dialog: its name typed into the dialog's field.
command xdotool mousemove 93 641 click 1
wait_dialog "the source file" || fail "no file dialog"
settle "" "$dialog"
command xdotool windowfocus --sync "$dialog" 2>/dev/null
command xdotool type --delay 5 "$work/boot.wim"
command xdotool key Return
wait_dialog_gone "the source file"
command xdotool windowactivate --sync "$window" 2>/dev/null
settle ""
shot 04-wim-chosen
next
shot 05-configuration
next
shot 06-drivers
next
shot 07-wifi
# The first scan comes a few seconds after the start and fills the network field with the
# machine's connection, whose signal bars lead the field; on a slow run it has come before
# the page is reached, so the field is judged by those bars, not by a change.
filled() { accent_blue_at 190 241; }
wait_for 30 filled || fail "the scan filled nothing"
shot 08-wifi-scanned
# A scan reads no key: the connection is chosen with the name, the method and the cipher
# the radio reports, and only its key is asked for before Next.
[[ $(screen_colour 860 690) == "$(shot_colour 05-configuration 860 690)" ]] && fail "Next is enabled before the key"
click_at 323 240
shot 09-wifi-list
key Escape
click_at 323 290
key d e m o
shot 10-wifi-key
[[ $(screen_colour 860 690) == "$(shot_colour 05-configuration 860 690)" ]] || fail "Next stays disabled with the key"
next
shot 11-media
# The third card, the WIM file's, below ISO and USB: its border is not the page's white.
wim_card() { local c; c=$(screen_colour 300 466); [[ -n $c && ${c,,} != ffffff ]]; }
wim_card || fail "the Media page offers no WIM file in Advanced mode"
/usr/bin/python3 "$close_window" "$window" "$pid"
expect_exit 0 "closing the window did not end the program"
end_steps
