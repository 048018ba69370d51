#!/usr/bin/env bash
# Drives the configuration screen on an X server of its own with xdotool: each tab by
# its Alt key, an edit on the general and the report page, Apply by Alt+A, then a second
# start over the written options file shows both edits again. Screenshots of every tab go
# to the output folder.
set -uo pipefail
demo=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

folder=$(mktemp -d)
cat >"$folder/machine.json" <<'JSON'
{"name": "xvfb", "winpe": false, "firmware": "uefi", "s3": true, "allow": [], "withheldPrivileges": []}
JSON
export WINAPI_MACHINE=$folder
export SETTINGS_DEMO_OPTIONS=$folder/qjv-options.cfg
printf 'report-file-types=j\r\nsamba-server=192.168.10.4\r\nsamba-directory=reports\r\nsamba-user=reports\r\n' \
    >"$SETTINGS_DEMO_OPTIONS"

source "$(dirname "${BASH_SOURCE[0]}")/demo-driver.sh"
read_places
step="start"; expect tab=0 apply=0 disablecancel=0 xml=0
# Alt+R belongs to two tabs (Reimaging and Report): each press moves to the next of them.
report_tab() {
    for _ in 1 2; do
        xdotool key alt+r
        echo "?" >&"${DEMO[1]}"
        next_line
        [[ $line == *" tab=4 "* ]] && return
    done
}
# Each tab's Alt letter, its index and its screenshot's name.
for tab in g:0:general e:1:erasure d:2:diagnostics f:5:custom-fields c:6:communication n:7:networking; do
    IFS=: read -r letter index name <<<"$tab"
    step="Alt+$letter"; xdotool key "alt+$letter"; expect "tab=$index"
    shot "tab-$name"
done
step="Alt+R to the report tab"; report_tab; expect tab=4
shot tab-report
step="general tab"; xdotool key alt+g; expect tab=0
step="Disable Cancel clicked"; click disablecancel; expect disablecancel=1 apply=1
step="report tab"; report_tab; expect tab=4
step="XML File clicked"; click xml; expect xml=1 apply=1
shot edited-report
step="Alt+A applies"; xdotool key alt+a; expect apply=0
written=$(tr -d '\r' <"$SETTINGS_DEMO_OPTIONS")
if ! grep -qx 'disable-cancel=1' <<<"$written" || ! grep -qx 'report-file-types=xj' <<<"$written"; then
    echo "FAIL: the options file lacks the edits:" >&2
    cat "$SETTINGS_DEMO_OPTIONS" >&2
    failures=$((failures + 1))
fi
echo quit >&"${DEMO[1]}"
wait "$DEMO_PID"
first=$?
first_failures=$failures

# The second start reads the written file.
coproc DEMO { "$demo" 2>>"$out/demo.log"; }
read_places
step="restarted"; expect tab=0 apply=0 disablecancel=1
step="report tab after the restart"; report_tab; expect tab=4 xml=1
shot restarted-report

# The erasure page: the firmware commands opened, NIST chosen, the share moved below
# its recommended minimum.
step="erasure tab"; xdotool key alt+e; expect tab=1 firmware=0
where accordion
step="firmware commands opened"; click accordion; expect firmware=1
where pattern
step="NIST chosen from the list"; act click pattern; xdotool type "NIST 800"; xdotool key Return
expect pattern=nist_purge percent=10 warning=0
where slider
step="share below the minimum"; click slider; expect percent=1 warning=1
shot erasure-warning

# The custom-field page: a list field and its preview.
step="custom fields tab"; xdotool key alt+f; expect tab=5 fields=0
step="Ctrl+A adds a field"; xdotool key ctrl+a; expect fields=1
# The editors take the focus by Tab only, as everywhere: the name has it after adding.
xdotool type "Site"
step="Droplist chosen"; xdotool key Tab Down; expect fields=1
xdotool key Tab; xdotool type "North,South~,East"
where preview
step="preview shown"; click preview; expect preview=1 default=South
shot custom-field-preview
failures=$((failures + first_failures))
rm -rf "$folder"
finish_demo && [[ $first -eq 0 ]]
