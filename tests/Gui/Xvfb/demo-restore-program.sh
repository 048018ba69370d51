#!/usr/bin/env bash
# The restore a new user runs on the built-in demo machine, as the README tells it: the
# window started as scripts/run-gui.sh starts it, the Reimaging screen lists the demo
# image of D:\Images, the user chooses it and presses "Reima&ge", and the screen follows
# the restore to its success. Then the demo disk's image is read back with sfdisk, ntfsls,
# ntfscat and hivexget (the start-up program this build embeds, the image's hives, the
# first-logon files), and the saved report: its re-image section, and the restore disk among
# its disks. Arguments: the program and the screenshot folder.
set -uo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb
# The demo machine of the program's temporary folder, as the run script's: no machine named.
unset WINAPI_MACHINE

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"
start_compositor
shot_crop=1024x768

demo=$work/tmp-run/winapi-demo-machine-$(id -u)
mkdir -p "$work/tmp-run"
# The run script's drive probe makes the demo machine with its options file.
TMPDIR="$work/tmp-run" "$program" '--drive-info=\\.\PhysicalDrive0' >/dev/null 2>&1
[[ -f $demo/qjv-options.cfg ]] || { echo "the probe made no demo machine" >&2; exit 1; }
grep -Fqx 'tov-images-path=D:\Images' "$demo/qjv-options.cfg" || fail "the demo options name no images folder"

# Waits for the screen's status (a pattern of the log line the screen writes when its
# status or percentage changes); $2 seconds at most, 120 unless told.
wait_status() {
    local deadline=$((SECONDS + ${2:-120}))
    until grep -Eq "Reimaging status: $1" "$work/tmp-run/debug.txt" 2>/dev/null; do
        ((SECONDS < deadline)) || { fail "the screen never showed \"$1\""; return 1; }
        sleep 0.1
    done
}

start_program run --config-path="$demo/qjv-options.cfg"
focus_window || { echo "the window never took the focus" >&2; exit 1; }

# The drives are found, the restore disk among them, as the report lists them.
wait_log run 'ScanDeviceForFiles() .*PhysicalDrive7'
step="the Reimaging screen"
key alt+i
# The screen has come once its "Reima&ge" button shows.
wait_for 30 accent_blue_at 300 355 || fail "the Reimaging screen did not show"
settle "" || true
step="the image list"
click_at 469 177
shot 01-list-open
click_at 362 206
shot 02-image-chosen
step="the restore"
click_at 334 355
# The small image restores in seconds: the screen may skip steps between two of the
# Controller's once-a-second reports, never the end.
wait_status 'Done - Step 9/9 100%' && wait_status 'Reimaging successfully completed' && shot 03-success
cp "$work/tmp-run/debug.txt" "$out/debug.txt"
secret_exit

# The disk: a GPT whose basic data partition is the Windows volume.
disk=$demo/images/drive7.img
table=$(sfdisk -d "$disk" 2>/dev/null)
echo "$table" >"$out/partitions.txt"
grep -q '^label: gpt' <<<"$table" || fail "the demo disk holds no GPT"
for type in C12A7328-F81F-11D2-BA4B-00A0C93EC93B E3C9E316-0B5C-4DB8-817D-F92DF00215AE \
    EBD0A0A2-B9E5-4433-87C0-68B6B72699C7 DE94BBA4-06D1-4D40-A16A-BFD50179D6AC; do
    grep -q "type=$type" <<<"$table" || fail "the demo disk lacks a partition of type $type"
done
read -r start size < <(sed -En 's/.*start= *([0-9]+), size= *([0-9]+), type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7.*/\1 \2/p' <<<"$table")
volume=$work/windows.img
if [[ -n ${size:-} ]]; then
    dd if="$disk" of="$volume" bs=512 skip="$start" count="$size" conv=sparse status=none ||
        fail "the Windows partition does not read"
    ntfsls -f "$volume" >"$out/windows-root.txt" 2>&1 || fail "ntfsls does not read the Windows volume"
    for name in TovStartup.exe tov-startup-options.cfg TOV_script.cmd Windows; do
        grep -qx "$name" "$out/windows-root.txt" || fail "the Windows volume lacks $name"
    done
    built=$(dirname "$program")/../startup/TovStartup
    [[ $(ntfscat "$volume" TovStartup.exe 2>/dev/null | sha256sum) == $(sha256sum <"$built") ]] ||
        fail "TovStartup.exe is not the start-up program this build embeds"
    ntfscat "$volume" Windows/Panther/unattend.xml 2>/dev/null | grep -q TOV_script.cmd ||
        fail "the answer file does not run TOV_script.cmd"
    ntfscat "$volume" Windows/System32/config/SOFTWARE >"$work/SOFTWARE" 2>/dev/null
    [[ $(hivexget "$work/SOFTWARE" '\Microsoft\Windows NT\CurrentVersion' ProductName 2>/dev/null) == "Windows 11 Pro" ]] ||
        fail "the Windows volume's SOFTWARE hive does not name Windows 11 Pro"
    rm -f "$volume"
else
    fail "the demo disk holds no Windows partition"
fi

# The report, saved on the demo stick: its re-image section names the image, a success.
report=$(ls "$demo"/drives/E/reports/*.xml 2>/dev/null | head -1)
# Named after the first disk of its list, drive 0, as in the text mode and at every start.
[[ $report == */report-DEMO0000SSD0001.xml ]] || fail "the restore's report is not named after drive 0: $report"
if [[ -n $report ]]; then
    cp "$report" "$out/report.xml"
    reimage=$(xmllint --xpath '//entries[@name="reimage"]' "$report" 2>/dev/null)
    grep -q '<entry name="image_name" type="string">[^<]*win11-pro' <<<"$reimage" ||
        fail "the report's re-image section does not name the image: $reimage"
    grep -q '<entry name="state" type="string">Successful</entry>' <<<"$reimage" ||
        fail "the report's re-image section is not a success: $reimage"
    xmllint --xpath '//entries[@name="disks"]/entries[@name="disk"]/entry[@name="serial"]/text()' "$report" 2>/dev/null |
        grep -qx DEMO0000SSD0008 || fail "the report's disks do not list the restore disk"
else
    fail "no report was saved on the demo stick"
fi
end_steps
