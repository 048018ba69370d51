#!/usr/bin/env bash
# The stavenholt program without arguments, as a user drives its wizard on an X server of
# its own: a builder copy carrying two amd64 products (stavenholt embed), on a computer
# with the deployment kit's WinPE add-on in a fake program-files folder and no recovery
# environment. Simple, the first product, an ISO on the Desktop over an existing file; the
# Summary; Ctrl+D around it; a build cancelled while the image mounts, a second build that
# makes the ISO, Finish. Then a close during a build, and a kit whose winpe.wim is no WIM.
#   wizard-program.sh <stavenholt> <screenshots folder> [<part>]
# <part>: build (the first run, to Finish), close or fatal, each on a machine of its own
# with the same set-up; all three in turn when not given.
set -uo pipefail
original=$1
out=$2
part=${3:-all}
case $part in
all | build | close | fatal) ;;
*) echo "no part named $part" >&2 && exit 2 ;;
esac
in_part() { [[ $part == all || $part == "$1" ]]; }
rm -rf "$out"
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS=disabled:
source "$(dirname "$0")/../../Gui/Xvfb/program-driver.sh"
close_window=$(cd "$(dirname "$0")/../../Gui/Xvfb" && pwd)/close-window.py

new_machine
export HOME=$work/home
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME/Desktop" -m 700 "$XDG_RUNTIME_DIR"
host=$work/host
export ProgramFiles="$host/Program Files" SystemDrive="$host"
# Not a name the shell exports: given to the program through env.
x86_folder="ProgramFiles(x86)=$host/Program Files (x86)"
# This computer's Windows is the machine's C:\Windows, with stand-ins for the boot files
# the medium's boot folders take.
export WINDIR='C:\Windows'
windows=$machine/drives/C/Windows
mkdir -p "$windows/System32"
for file in EFI/bootmgr.efi EFI/bootmgfw.efi EFI/en-US/bootmgr.efi.mui DVD/EFI/BCD DVD/EFI/boot.sdi \
    DVD/EFI/en-US/efisys.bin Resources/bootres.dll Fonts/wgl4_boot.ttf; do
    mkdir -p "$(dirname "$windows/Boot/$file")"
    echo "stand-in $file" >"$windows/Boot/$file"
done

# The add-on: a real WIM of a small Windows PE tree, beside its boot media.
kit="$host/Program Files (x86)/Windows Kits/10/Assessment and Deployment Kit/Windows Preinstallation Environment/amd64"
mkdir -p "$kit/en-us" "$kit/Media/Boot" "$kit/Media/EFI/Boot" "$work/pe/Windows/System32/config"
echo "bootmgr" >"$kit/Media/bootmgr"
echo "bcd" >"$kit/Media/Boot/BCD"
echo "efi" >"$kit/Media/EFI/Boot/bootx64.efi"
echo "cmd" >"$work/pe/Windows/System32/startnet.cmd"
wimlib-imagex capture "$work/pe" "$kit/en-us/winpe.wim" "Microsoft Windows PE (amd64)" >/dev/null ||
    fail "no WIM for the kit"

# Two products for this computer's architecture.
mkdir -p "$work/two/alpha" "$work/two/beta"
for name in alpha beta; do
    # The start item is named within the product's own folder, which the build extracts.
    printf '{"name":"%s eraser","description":"The %s product","architecture":"amd64","startItem":"/%s.exe"}' \
        "$name" "$name" "$name" >"$work/two/$name/manifest.json"
    echo "$name" >"$work/two/$name/$name.exe"
done
(cd "$work/two" && zip -qr "$work/two.zip" alpha beta)
program=$work/bin/stavenholt
mkdir -p "$work/bin"
"$original" embed --file "$work/two.zip" --destination "$program" >"$out/embed.log" 2>&1 ||
    fail "embed: $(cat "$out/embed.log")"

# Positions in the 960 x 760 window: the footer's rightmost button (Next, Build, Cancel,
# Finish), the first and second cards, and the build's bar at the footer's left.
right_button=(873 700)
first_card=(300 278)
bar_row="640x8+40+704"

start_wizard() {
    cd "$work" || exit 1
    mkdir -p "$work/tmp-$1"
    env "$x86_folder" TMPDIR="$work/tmp-$1" "$program" >"$out/program-$1.log" 2>&1 &
    pid=$!
    window=
    for _ in $(seq 1 300); do
        window=$(xdotool search --onlyvisible --name '^Corvane Stavenholt 1\.2\.8 \(Multiple Products\)$' 2>/dev/null |
            head -1)
        [[ -n $window ]] && break
        sleep 0.2
    done
    [[ -n $window ]] || { fail "no window titled for two products"; exit 1; }
    focus_window || fail "the window takes no focus"
}
next() { click_at "${right_button[@]}"; }
# Whether the build's bar shows the colour $1 (rrggbb) in its row.
bar_is() {
    # Counted, not grep -q: an early exit would fail the pipe.
    import -window root "$work/bar.png" 2>/dev/null &&
        (($(convert "$work/bar.png" -crop "$bar_row" -depth 8 txt:- 2>/dev/null | grep -ci "#$1") > 0))
}
# Answers the dialog that is up with a key (Return: the default, Yes or OK; Escape: No).
answer() {
    wait_dialog "$1" || return 1
    settle "" "$dialog"
    shot_now "$2"
    command xdotool windowfocus --sync "$dialog" 2>/dev/null
    command xdotool key "$3"
    wait_dialog_gone "$1"
    focus_window
}
# Goes from the Welcome page to the Summary with the Simple method: the product page, then
# the output page, whose existing file is overwritten.
to_summary() {
    next
    [[ -n ${1:-} ]] && shot "$1-products"
    next
    [[ -n ${1:-} ]] && shot "$1-output"
    next
    answer "the overwrite question" "${1:-run}-overwrite" Return
    settle ""
}
no_working_folders() { [[ -z $(ls -A "$work/tmp-$1" 2>/dev/null | grep '^{') ]]; }
mounting() { ! no_working_folders "$1"; }

# An ISO already on the Desktop: each part's first build asks whether to overwrite it.
touch "$HOME/Desktop/corvane.iso"
mkdir -p "$machine/dism"

if in_part build; then
    start_wizard main
    shot 01-welcome
    [[ -e $work/bin/debug.log ]] && fail "a debug.log before Ctrl+D"
    key ctrl+d
    answer "the debug switch" 02-debug-on Return
    next
    shot 03-products
    next
    shot 04-output
    # No: the wizard stays on the output page.
    next
    answer "the overwrite question" 05-overwrite Escape
    shot 06-output-kept
    next
    answer "the overwrite question" 07-overwrite-again Return
    shot 08-summary
    key ctrl+d
    answer "the debug switch" 09-debug-off Return
    [[ -s $work/bin/debug.log ]] || fail "no debug.log lines while the switch was on"
    size=$(stat -c %s "$work/bin/debug.log" 2>/dev/null || echo 0)

    # Cancel while the image mounts.
    echo '{"DismMountImage": {"delayMs": 3000}}' >"$machine/dism/faults.json"
    next
    # The build has its working folder and goes on to the mount, which the delay holds: the
    # cancel is asked for at once, and taken when the mount returns.
    wait_for 30 mounting main || fail "the build made no working folder"
    next
    shot_now 10-mounting
    shot 11-stopping
    wait_for 60 bar_is e60006 || fail "the cancelled build's bar is not red"
    wait_for 60 no_working_folders main || fail "the cancelled build left its working folder"
    # The page turns Build back on (the enabled button's blue) once the thread has ended.
    button_enabled() { local c; c=$(screen_colour 845 690); [[ ${c,,} == 0d1bb5 ]]; }
    wait_for 60 button_enabled || fail "Build did not come back after the cancel"
    shot 12-cancelled
    rm -f "$machine/dism/faults.json"
    # A second build on the same builder.
    next
    # Its log is off: the end shows as the green bar, its working folder gone.
    second_ended() { bar_is 00a525 && no_working_folders main; }
    wait_for 120 second_ended || fail "the second build did not end"
    shot 13-finished
    bar_is 00a525 || fail "the second build did not succeed"
    iso=$HOME/Desktop/corvane.iso
    [[ -s $iso ]] || fail "no ISO on the Desktop"
    report=$(xorriso -indev "$iso" -report_el_torito plain 2>/dev/null)
    [[ $(grep -c '^El Torito boot img' <<<"$report") -ge 2 ]] || fail "the ISO has not both boot entries: $report"
    osirrox_dir=$work/iso
    mkdir -p "$osirrox_dir"
    xorriso -osirrox on -indev "$iso" -extract /sources/boot.wim "$osirrox_dir/boot.wim" >/dev/null 2>&1 ||
        fail "no sources/boot.wim in the ISO"
    wimlib-imagex extract "$osirrox_dir/boot.wim" 1 /Windows/System32/startnet.cmd --dest-dir="$osirrox_dir" \
        >/dev/null 2>&1 || fail "no startnet.cmd in boot.wim"
    grep -q 'alpha' "$osirrox_dir/startnet.cmd" 2>/dev/null || fail "the start entry does not start the first product"
    [[ $(stat -c %s "$work/bin/debug.log" 2>/dev/null || echo 0) == "$size" ]] ||
        fail "debug.log grew after the switch was off"
    # Both builds ran with the switch off: their log reached no terminal.
    grep -q 'DISM shut down\|^Options:\|Image source is available' "$out/program-main.log" &&
        fail "the wizard wrote its build log on the terminal: $(grep -c . "$out/program-main.log") lines"
    next
    expect_exit 0 "Finish did not end the program"
fi

if in_part close; then
    # A close while the image mounts waits for the cancel.
    echo '{"DismMountImage": {"delayMs": 3000}}' >"$machine/dism/faults.json"
    start_wizard close
    to_summary close
    next
    wait_for 30 mounting close || fail "the build to close made no working folder"
    /usr/bin/python3 "$close_window" "$window"
    shot_now 14-closing
    kill -0 "$pid" 2>/dev/null || fail "the window closed before its build stopped"
    expect_exit 0 "the closed window's program did not end"
    no_working_folders close || fail "the closed build left its working folder"
    rm -f "$machine/dism/faults.json"
fi

if in_part fatal; then
    # A kit whose image is no WIM: the build stops with the error, Build stays.
    echo "not a wim" >"$kit/en-us/winpe.wim"
    start_wizard fatal
    to_summary
    next
    wait_for 60 bar_is e60006 || fail "the failed build's bar is not red"
    shot 15-fatal
    /usr/bin/python3 "$close_window" "$window" "$pid"
    expect_exit 0 "the program did not end after the failed build"
fi
end_steps
