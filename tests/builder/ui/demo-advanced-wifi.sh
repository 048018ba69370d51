#!/usr/bin/env bash
# The stavenholt program without arguments on a fresh demo machine (the stand-in's own, made
# in a temporary folder of the script's) with the builder's own package, in Advanced mode: the
# toolkit page offers the deployment kit first, and a WIM file chosen through the file
# dialog instead brings the Wi-Fi page with the demo machine's networks (its connection
# chosen, its key taken from the stored profile, a network without one asking for its key);
# the Media page then offers ISO, USB and WIM, and the ISO built on the Desktop carries the
# stored network with its key in the image's Wi-Fi profile, which the log never shows. Each
# page is looked at in a screenshot.
#   demo-advanced-wifi.sh <stavenholt> <screenshots folder>
set -uo pipefail
program=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS=disabled:
source "$(dirname "$0")/../../Gui/Xvfb/program-driver.sh"

unset WINAPI_MACHINE
export TMPDIR=$work/tmp HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$TMPDIR" "$XDG_RUNTIME_DIR"
mkdir -p "$HOME/Desktop"
demo=$TMPDIR/winapi-demo-machine-$(id -u)

right_button=(873 700)
bar_point=(400 708)
next() { click_at "${right_button[@]}"; }

# A link in the scratch folder, so that the log the wizard writes lies there.
ln "$program" "$work/stavenholt" 2>/dev/null || cp "$program" "$work/stavenholt"
program=$work/stavenholt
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
# The log on (Ctrl+D), so that what the build logs of the network can be read in it.
key ctrl+d
if wait_dialog "the debug switch"; then
    command xdotool windowfocus --sync "$dialog" 2>/dev/null
    command xdotool key Return
    wait_dialog_gone "the debug switch"
    focus_window
fi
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
# The connection comes complete from its stored profile, key included: no key's field (its
# border would not be the page's white), and Next is free at once.
next_free() { [[ $(screen_colour 860 690) == "$(shot_colour 05-configuration 860 690)" ]]; }
key_field() { local c; c=$(screen_colour 174 290); [[ -n $c && ${c,,} != ffffff ]]; }
key_field && fail "the stored network's key is asked for"
next_free || fail "Next waits although the stored network is complete"
click_at 323 240
shot 09-wifi-list
key Escape
# Demo Lab, two below the connection, has no stored profile: its key is asked for.
key Down Down
shot 10-wifi-keyless
key_field || fail "a network without a stored profile asks for no key"
next_free && fail "Next is enabled before the key of a network without a stored profile"
# Back on the connection the key's field goes again.
key Up Up
shot 11-wifi-stored-again
key_field && fail "the key's field stays on the stored network"
next_free || fail "Next waits on the stored network"
next
shot 12-media
# The third card, the WIM file's, below ISO and USB: its border is not the page's white.
wim_card() { local c; c=$(screen_colour 300 466); [[ -n $c && ${c,,} != ffffff ]]; }
wim_card || fail "the Media page offers no WIM file in Advanced mode"
# The ISO on the Desktop, as the Media page offers it first, then the Summary and Build.
next
shot 13-summary
next
bar_colour() { local c; c=$(screen_colour "${bar_point[@]}"); echo "${c,,}"; }
ended() { [[ $(bar_colour) == 00a525 || $(bar_colour) == e60006 ]]; }
wait_for 180 ended || fail "the build did not end"
shot 14-finished
[[ $(bar_colour) == 00a525 ]] || fail "the build's bar is not green"
# The image's profile, read back from the medium: the stored network with its stored key, as
# the wizard chose it (not the build's fall-back to the current connection).
iso=$HOME/Desktop/corvane.iso
xorriso -osirrox on -indev "$iso" -extract /sources/boot.wim "$work/boot-built.wim" >/dev/null 2>&1 ||
    fail "no sources/boot.wim in the ISO"
mkdir -p "$work/read-back"
wimlib-imagex extract "$work/boot-built.wim" 1 /Wi-Fi.xml /Windows/System32/startnet.cmd \
    --dest-dir="$work/read-back" --no-acls >/dev/null 2>&1 || fail "the image has no Wi-Fi profile"
cp "$work/read-back/Wi-Fi.xml" "$out/Wi-Fi.xml" 2>/dev/null
profile=$(tr -d '\r' <"$work/read-back/Wi-Fi.xml" 2>/dev/null)
[[ $profile == *"<keyMaterial>demo-office-key</keyMaterial>"* ]] || fail "the image's profile lacks the stored key"
[[ $profile == *"<hex>44656D6F204F6666696365</hex>"* ]] || fail "the image's profile is not Demo Office's"
[[ $profile == *"<authentication>WPA2PSK</authentication>"* ]] || fail "the image's profile is not WPA2-PSK"
grep -q 'netsh wlan add profile filename="%SYSTEMDRIVE%\\Wi-Fi.xml"' "$work/read-back/startnet.cmd" 2>/dev/null ||
    fail "the start-up script does not add the profile"
grep -q 'exporting wifi profile:.*Demo Office.*(masked)' "$work/debug.log" 2>/dev/null ||
    fail "the log does not show the chosen network with its key masked"
grep -q 'defaulting to the profile of the current connection' "$work/debug.log" &&
    fail "the build fell back to the current connection"
grep -rq 'demo-office-key' "$work/debug.log" "$out/program.log" && fail "the key is in the log"
next
expect_exit 0 "Finish did not end the program"
end_steps
