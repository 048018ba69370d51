#!/usr/bin/env bash
# The demo stick made three times in a row on a fresh demo machine (the stand-in's own, made
# in a temporary folder of the script's) with the builder's own package: by the wizard
# (Simple, the output page's USB card, the stick ticked, the warning answered Yes, Build),
# by the command line, and by the wizard again, each a process of its own. After each build
# the stick's image is read back with sfdisk, fsck.fat on its partition and mdir.
#   demo-wizard-usb.sh <stavenholt> <screenshots folder>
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
stick=$demo/images/drive3.img

right_button=(873 700)
bar_point=(400 708)
next() { click_at "${right_button[@]}"; }
answer() {
    wait_dialog "$1" || return 1
    settle "" "$dialog"
    shot_now "$2"
    command xdotool windowfocus --sync "$dialog" 2>/dev/null
    command xdotool key "$3"
    wait_dialog_gone "$1"
    focus_window
}
bar_colour() { local c; c=$(screen_colour "${bar_point[@]}"); echo "${c,,}"; }
ended() { [[ $(bar_colour) == 00a525 || $(bar_colour) == e60006 ]]; }

# The stick as outside readers find it after build $1.
read_back() {
    sfdisk -d "$stick" 2>/dev/null | grep -q 'start=        2048, size=      391168, type=c, bootable' ||
        fail "the stick's table after build $1: $(sfdisk -d "$stick" 2>&1)"
    dd if="$stick" of="$work/stick-fat.img" bs=512 skip=2048 status=none
    fsck.fat -n "$work/stick-fat.img" >/dev/null 2>&1 || fail "the stick's FAT volume does not check after build $1"
    rm -f "$work/stick-fat.img"
    local listing
    listing=$(MTOOLS_SKIP_CHECK=1 mdir -/ -b -i "$stick@@1048576" :: 2>&1)
    for file in ::/bootmgr.efi ::/EFI/Boot/bootx64.efi ::/sources/boot.wim; do
        grep -qix "$file" <<<"$listing" || fail "the stick lacks $file after build $1: $listing"
    done
}

# One build by the wizard, its screenshots named after $1.
wizard_build() {
    cd "$work" || exit 1
    "$program" >"$out/program-$1.log" 2>&1 &
    pid=$!
    window=
    for _ in $(seq 1 300); do
        window=$(xdotool search --onlyvisible --name '^Corvane Stavenholt 1\.2\.8 \(quillmere\)$' 2>/dev/null | head -1)
        [[ -n $window ]] && break
        sleep 0.2
    done
    [[ -n $window ]] || { fail "no window for build $1"; return 1; }
    focus_window || fail "the window takes no focus"
    next
    next
    shot "$1-01-output"
    click_at 300 398
    shot "$1-02-usb-card"
    next
    shot "$1-03-usb-page"
    click_at 61 290
    shot "$1-04-stick-ticked"
    next
    answer "the erase warning" "$1-05-warning" Return
    settle ""
    shot "$1-06-summary"
    next
    wait_for 180 ended || fail "build $1 did not end"
    shot "$1-07-finished"
    [[ $(bar_colour) == 00a525 ]] || fail "build $1's bar is not green"
    [[ -z $(program_windows) ]] || fail "a window besides the wizard's is up after build $1 (an exception?)"
    read_back "$1"
    next
    expect_exit 0 "Finish did not end the program after build $1"
}

wizard_build 1
# The same stick by the command line, in between, from the demo machine's kit's WIM.
kit_wim="$demo/drives/C/Program Files (x86)/Windows Kits/10/Assessment and Deployment Kit"
kit_wim+="/Windows Preinstallation Environment/amd64/en-us/winpe.wim"
(cd "$work" && "$program" create --source "$kit_wim" --destination E:) >"$out/create-2.log" 2>&1
code=$?
[[ $code == 0 ]] || fail "create 2 on the stick: exit $code: $(tail -c 300 "$out/create-2.log")"
read_back 2
wizard_build 3
end_steps
