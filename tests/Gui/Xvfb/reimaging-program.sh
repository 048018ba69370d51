#!/usr/bin/env bash
# Re-images an emulated SSD from the real program's window, as an operator would: on the
# Reimaging tab of the configuration screen type D:\images as the image path, tick "Install
# Digital Product Key (DPK)", Apply; the Reimaging screen lists the folder's Home and Pro
# images, the Home one leaves the citizenship licence off and the Pro one offers it; tick
# it, "Reima&ge": the screen follows the restore through its steps to its success, and the
# disk holds the image and the first-logon files. A second restore is cancelled while the
# image is applied and fails "Canceled by user". Arguments: the program, the screenshot
# folder, and which part: "settings" (the settings page and the list), "restore" (the whole
# restore read back), "cancel" (the restore cancelled) or "notice" (the notification a
# finished restore shows, here a restore onto a disk too small for the restore's partitions,
# closes itself), each on a program and machine of its own; all but the last, one after
# another on one machine, when not given.
set -uo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
part=${3:-all}
in_part() { [[ $part == all || $part == "$1" ]]; }
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"
start_compositor
shot_crop=1024x768
probe=${PROBE:-}

new_machine
# The image's large file, read back from the medium. The machine paces the apply: for a
# cancel, long enough to last through several of the Controller's once-a-second polls, so that
# the cancel lands in it; for a whole restore, long enough for the apply to show its
# percentage. The disk holds the image beside the restore's fixed partitions.
image_mib=24
case $part in
all | cancel) apply_ms=8000 ;;
*) apply_ms=5000 ;;
esac
disk_mib=1152
[[ $part == notice ]] && disk_mib=512
cat >"$machine/machine.json" <<JSON
{"name": "xvfb", "winpe": false, "firmware": "uefi", "architecture": "x64", "s3": true, "allow": [],
 "withheldPrivileges": [], "hardwareSource": "fixtures", "timeZone": "UTC", "diskpartDelayMs": 2500,
 "wimApplyMs": $apply_ms}
JSON
truncate -s $((disk_mib << 20)) "$machine/images/ssd.img"
cat >"$machine/drives.json" <<JSON
{"drives": [
 {"number": 0, "personality": "ata", "bus": "sata", "model": "Restore SSD", "serial": "RS0", "firmware": "1",
  "sizeBytes": $((disk_mib << 20)), "rotationRate": 1, "image": "images/ssd.img"}]}
JSON
images=$machine/drives/D/images
mkdir -p "$images"
tree() {
    mkdir -p "$1/Windows/Boot/EFI" "$1/Windows/System32/config" "$1/Windows/System32/Recovery"
    head -c 3000 /dev/zero | tr '\0' e >"$1/Windows/Boot/EFI/bootmgfw.efi"
    head -c 4096 /dev/zero | tr '\0' s >"$1/Windows/System32/config/SYSTEM"
    head -c 70000 /dev/zero | tr '\0' r >"$1/Windows/System32/Recovery/Winre.wim"
}
descriptor() {
    printf '<IMAGE>\r\n<IMAGEFILE>%s.wim</IMAGEFILE>\r\n<INDEX>1</INDEX>\r\n<NAME>%s</NAME>\r\n<DESCRIPTION>%s</DESCRIPTION>\r\n<ARCH>x64</ARCH>\r\n<EDITIONID>%s</EDITIONID>\r\n</IMAGE>\r\n' \
        "$1" "$2" "$3" "$4" >"$images/$1.xml"
}
tree "$work/home"
tree "$work/pro"
# Only a restore needs the large file; the settings page and the list do not read it.
[[ $part != settings ]] && head -c $((image_mib << 20)) /dev/zero | tr '\0' l >"$work/pro/Windows/System32/large.bin"
wimlib-imagex capture "$work/home" "$images/home.wim" home --compress=none >/dev/null || fail "no Home image"
wimlib-imagex capture "$work/pro" "$images/pro.wim" pro --compress=none >/dev/null || fail "no Pro image"
rm -rf "$work/home" "$work/pro"
descriptor home "Windows 11 Home" "Home edition" 11H
descriptor pro "Windows 11 Pro" "Pro edition" 11P

options=$work/qjv-options.cfg
if in_part settings; then
    printf 'report-file-types=j\r\n' >"$options"
else
    # What the settings page's Apply writes (checked in the part that applies it).
    printf 'report-file-types=j\r\ntov-images-path=D:\\images\r\ntov-install-dpk=1\r\n' >"$options"
fi
written() { tr -d '\r' <"$options"; }
has() { written | grep -Fqx -- "$1"; }
# The citizenship box on the screen: ticked (accent blue), enabled (white) or disabled (grey).
box_state() {
    local hex
    hex=$(shot_colour "$1" 322 287)
    if accent_blue "$hex"; then echo ticked
    elif [[ ${hex,,} == ffffff ]]; then echo enabled
    else echo disabled; fi
}
# Waits for the screen's status (a pattern of the log line the screen writes when its status
# or percentage changes) since the last mark_log; $2 seconds at most, 120 unless told.
log_mark=0
mark_log() { log_mark=$(wc -l <"$work/tmp-run/debug.txt"); }
wait_status() {
    local deadline=$((SECONDS + ${2:-120}))
    until tail -n +$((log_mark + 1)) "$work/tmp-run/debug.txt" 2>/dev/null | grep -Eq "Reimaging status: $1"; do
        ((SECONDS < deadline)) || { fail "the screen never showed \"$1\""; return 1; }
        sleep 0.1
    done
}
# The restored disk: a GPT whose basic data partition is the Windows volume, holding the
# image's files, the answer file that runs the first-boot script, and that script.
basic_data=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7
read_back() {
    local disk=$machine/images/ssd.img table start size volume=$work/windows.img
    table=$(sfdisk -d "$disk" 2>/dev/null)
    echo "$table" >"$out/partitions.txt"
    grep -q '^label: gpt' <<<"$table" || fail "the disk holds no GPT"
    read -r start size < <(sed -En "s/.*start= *([0-9]+), size= *([0-9]+), type=$basic_data.*/\\1 \\2/p" <<<"$table")
    [[ -n $size ]] || { fail "the disk holds no partition"; return; }
    dd if="$disk" of="$volume" bs=1M iflag=skip_bytes,count_bytes skip=$((start * 512)) count=$((size * 512)) \
        conv=sparse status=none || fail "the Windows partition does not read"
    [[ $(ntfscat "$volume" Windows/System32/config/SYSTEM 2>/dev/null | wc -c) -eq 4096 ]] ||
        fail "the Windows volume lacks the image's SYSTEM hive"
    [[ $(ntfscat "$volume" Windows/System32/large.bin 2>/dev/null | wc -c) -eq $((image_mib << 20)) ]] ||
        fail "the Windows volume lacks the image's large file"
    ntfscat "$volume" Windows/Panther/unattend.xml 2>/dev/null | grep -q TOV_script.cmd ||
        fail "the answer file does not run TOV_script.cmd"
    [[ -n $(ntfscat "$volume" TOV_script.cmd 2>/dev/null) ]] || fail "the volume lacks TOV_script.cmd"
    rm -f "$volume"
}
# Cancel stands below the status block that appears above the buttons.
cancel_x=334
cancel_y=381
# The list of the two images: its frame's lower edge stands where the licence boxes are, so
# a click meant for an entry waits until the list shows (on a loaded machine the screen may
# hold still before it does) and the next step until it is gone.
list_shown() { [[ $(screen_colour 470 257) != [Ff][Ff][Ff][Ff][Ff][Ff] ]]; }
open_images() {
    click_at 469 177
    wait_for 30 list_shown || fail "the list of images did not open"
    settle "" || true
}
pick_image() {
    click_at "$1" "$2"
    wait_for 30 eval '! list_shown' || fail "the list of images did not close"
    settle "" || true
}
# The Pro image chosen and the citizenship licence ticked, as the settings part does, in a
# program whose options already hold the images path.
choose_pro() {
    step="the list of images"
    key alt+i
    open_images
    pick_image 362 239
    open_images
    pick_image 355 206
    click_at 327 292
    shot "$1"
    box_state "$1" | grep -qx ticked || fail "the citizenship licence did not tick"
}
start_program run --config-path="$options"
focus_window || { echo "the window never took the focus" >&2; exit 1; }

if in_part settings; then
    key alt+c
    click_at 549 81
    shot 01-settings-page
    step="the settings page"
    click_at 447 176
    act xdotool type --delay 60 'D:\images'
    click_at 270 503
    shot 02-settings-typed
    click_at 947 676
    wait_for 30 has 'tov-images-path=D:\images' || fail "Apply did not write tov-images-path"
    has 'tov-install-dpk=1' || fail "Apply did not write tov-install-dpk"
    has 'tov-use-citizenship-license=1' && fail "Apply wrote the citizenship licence unticked"
    cp "$options" "$out/applied-options.cfg"
    shot 03-settings-applied

    step="the list of images"
    key alt+i
    shot 04-screen-list
    open_images
    shot 05-list-open
    pick_image 362 239
    shot 06-home-chosen
    box_state 06-home-chosen | grep -qx disabled || fail "the Home image left the citizenship licence enabled"
    open_images
    pick_image 355 206
    shot 07-pro-chosen
    box_state 07-pro-chosen | grep -qx enabled || fail "the Pro image did not offer the citizenship licence"
    click_at 327 292
    shot 08-licence-ticked
    box_state 08-licence-ticked | grep -qx ticked || fail "the citizenship licence did not tick"
fi
if [[ -n $probe ]]; then
    secret_exit
    end_steps
    exit
fi

if in_part restore; then
    [[ $part == restore ]] && choose_pro 08-licence-ticked
    step="the restore"
    mark_log
    click_at 334 355
    wait_status 'Formatting Device - Step 2/9' && shot_now 09-busy-step
    wait_status 'Processing - Step 4/9 [0-9]+%' && shot_now 10-determinate-step
    wait_status 'Reimaging successfully completed' 300 && shot 11-success
    read_back
    # One after another, the cancel starts once the notification has gone.
    if [[ $part == all ]]; then
        wait_for 30 eval '[[ $(screen_colour 600 50) == [Ff][Ff][Ff][Ff][Ff][Ff] ]]' || fail "the notification stayed"
        settle "" || true
    fi
    # Start then stands below the status block that the restore left in view.
    start_y=381
fi

if [[ $part == notice ]]; then
    choose_pro 14-licence-ticked
    step="the notification of a finished restore"
    mark_log
    click_at 334 355
    wait_status 'Partitioning failed'
    wait_for 10 eval '[[ $(screen_colour 600 50) != [Ff][Ff][Ff][Ff][Ff][Ff] ]]' || fail "no notification showed"
    shot 15-notification
    # Once the notification has timed out the screen stands where it stood before it.
    wait_for 30 eval '[[ $(screen_colour 600 50) == [Ff][Ff][Ff][Ff][Ff][Ff] ]]' || fail "the notification stayed"
    settle "" || true
    shot 16-notification-gone
fi

if in_part cancel; then
    if [[ $part == cancel ]]; then
        choose_pro 12-licence-ticked
        # Start stands where the status block will appear.
        start_y=355
    fi
    step="a restore cancelled in the apply"
    mark_log
    click_at 334 "$start_y"
    wait_status 'Processing - Step 4/9 [0-9]+%' && click_at "$cancel_x" "$cancel_y"
    wait_status 'Canceled by user' 120 && shot 13-cancelled
fi
cp "$work/tmp-run/debug.txt" "$out/debug.txt"
secret_exit
end_steps
