#!/usr/bin/env bash
# The stavenholt program without arguments on a fresh demo machine (the stand-in's own, made
# in a temporary folder of the script's), as scripts/build-media.sh --wizard starts it with
# the builder's own package: Simple, the product's form, the output page's ISO on the
# Desktop, the Summary, Build. The demo machine's deployment kit is the toolkit; the build
# ends green, shows no exception, and the ISO has its BIOS and UEFI entries.
#   demo-wizard-program.sh <stavenholt> <screenshots folder>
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

# Positions in the 960 x 760 window: the footer's rightmost button (Next, Build, Finish)
# and a point of the build's bar.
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
[[ -d $demo ]] || fail "the wizard made no demo machine"
# The log on (Ctrl+D), so that the build's failures, if any, can be read in it.
key ctrl+d
if wait_dialog "the debug switch"; then
    command xdotool windowfocus --sync "$dialog" 2>/dev/null
    command xdotool key Return
    wait_dialog_gone "the debug switch"
    focus_window
fi
next
shot 02-configuration
next
shot 03-output
next
shot 04-summary
next
bar_colour() { local c; c=$(screen_colour "${bar_point[@]}"); echo "${c,,}"; }
ended() { [[ $(bar_colour) == 00a525 || $(bar_colour) == e60006 ]]; }
wait_for 180 ended || fail "the build did not end"
shot 05-finished
[[ $(bar_colour) == 00a525 ]] || fail "the build's bar is not green"
# An exception would show its dialog above the window.
[[ -z $(program_windows) ]] || fail "a window besides the wizard's is up (an exception?)"
grep -q 'Image source is available' "$work/debug.log" 2>/dev/null || fail "the build's log is not in debug.log"
grep -q 'BUILD EXCEPTION\|Unable to\|Failed to copy registry entry' "$work/debug.log" &&
    fail "the build logged a failure: $(grep -m3 'BUILD EXCEPTION\|Unable to\|Failed to copy registry entry' "$work/debug.log")"
# The log is the file's, not the terminal's.
grep -q 'Image source is available' "$out/program.log" && fail "the wizard wrote its log on the terminal too"
[[ -s $out/program.log ]] && fail "the wizard wrote on the terminal: $(head -c 300 "$out/program.log")"
# The medium's boot stores are hives its bcdedit opens.
grep -q 'Cannot open registry hive' "$work/debug.log" &&
    fail "the build could not open a hive: $(grep -m1 'Cannot open registry hive' "$work/debug.log")"
iso=$HOME/Desktop/corvane.iso
[[ -s $iso ]] || fail "no ISO on the Desktop"
[[ $(xorriso -indev "$iso" -report_el_torito plain 2>/dev/null | grep -c '^El Torito boot img') == 2 ]] ||
    fail "the ISO has not its BIOS and UEFI entries"
xorriso -osirrox on -indev "$iso" -extract /sources/boot.wim "$work/boot.wim" >/dev/null 2>&1 ||
    fail "no sources/boot.wim in the ISO"
wimlib-imagex dir "$work/boot.wim" 1 --path=/Windows/System32/config/SOFTWARE >/dev/null 2>&1 ||
    fail "the medium's image has no SOFTWARE hive"
next
expect_exit 0 "Finish did not end the program"
end_steps
