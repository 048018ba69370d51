#!/usr/bin/env bash
# The configuration screen in the real program's window, as a user meets it: Alt+C, a
# screenshot per tab, an edit on the general and the report page, Apply, which the
# Controller writes to the options file; a second start shows both edits again. Then the
# erasure page's firmware commands and its warning, a custom field's preview, the
# network table with the Wi-Fi row chosen and the connectivity test's results.
#
# The connectivity test pings a public resolver too, so the whole run moves into a
# network namespace of its own with only loopback (where that ping fails at once, and
# nothing leaves this computer); where no namespace can be made, that one step is left
# out. Starts its own X server. Arguments: the program, the screenshot folder, and which
# part: "apply" (the tabs, the edits, Apply and the second start) or "pages" (the erasure
# page, the custom field and the network table, on a start of their own); both in turn
# when not given.
set -uo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
part=${3:-all}
in_part() { [[ $part == all || $part == "$1" ]]; }
case $part in all | apply | pages) ;; *) echo "no such part: $part" >&2; exit 2 ;; esac
mkdir -p "$out"

if [[ -z ${QM_SETTINGS_XVFB:-} ]]; then
    export QM_SETTINGS_XVFB=1
    # Xvfb compiles its keymap into a file named after its display, and in a namespace of its
    # own it takes display 0, which a server of the host may hold: a folder of its own for
    # that file keeps the two from failing each other's start.
    if unshare -rnm true 2>/dev/null; then
        exec unshare -rnm bash -c 'mount -t tmpfs -o size=4m tmpfs /var/lib/xkb 2>/dev/null
            ip link set lo up && exec bash "$1" 1280x800x24 bash "$0" "${@:2}"' \
            "$0" "$(dirname "$0")/own-display.sh" "$@"
    fi
    if unshare -rn true 2>/dev/null; then
        exec unshare -rn bash -c 'ip link set lo up && exec bash "$1" 1280x800x24 bash "$0" "${@:2}"' \
            "$0" "$(dirname "$0")/own-display.sh" "$@"
    fi
    exec bash "$(dirname "$0")/own-display.sh" 1280x800x24 bash "$0" "$@"
fi
private_network=0
[[ $(awk -F: 'NR > 2 {gsub(/ /, "", $1); print $1}' /proc/net/dev) == lo ]] && private_network=1
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"
start_compositor
shot_crop=1024x768
# The tabs' places in the 1024 x 768 window.
declare -A tab=([general]=296 [erasure]=371 [diagnostics]=456 [reimaging]=549 [report]=628
    [custom-fields]=716 [communication]=831 [networking]=941)
to_tab() { click_at "${tab[$1]}" 81; }
# A ticked box is filled with the accent blue; an empty one is white. $1 the shot, $2 $3
# the box's centre.
ticked() { accent_blue "$(shot_colour "$1" $(($2 - 5)) $(($3 - 5)))"; }

# One SATA SSD; a wired interface with a fixed address and a Wi-Fi interface joined to
# "Bench Lab", every address on loopback.
new_machine
truncate -s 64M "$machine/images/drive0.img"
cat >"$machine/drives.json" <<'JSON'
{"speedFactor": 1000, "drives": [
 {"number": 0, "personality": "ata", "bus": "sata", "model": "XV SATA SSD", "serial": "XVATASSD01", "firmware": "XV01",
  "sectors": 131072, "logicalSectorSize": 512, "rotationRate": 1, "image": "images/drive0.img",
  "capabilities": {"security": {"supported": true, "enhancedErase": true, "eraseMinutes": 1, "enhancedEraseMinutes": 1},
                   "trim": true}}]}
JSON
cat >"$machine/adapters.json" <<'JSON'
{"adapters": [
  {"adapterName": "{E1}", "friendlyName": "Ethernet", "description": "XV Gigabit", "index": 4, "type": "ethernet",
   "mac": "00:11:22:33:44:55", "operStatus": "up", "dhcp": false,
   "addresses": [{"address": "127.0.0.5", "mask": "255.0.0.0"}], "gateways": ["127.0.0.1"], "dns": ["127.0.0.53"]},
  {"adapterName": "{W1}", "friendlyName": "Wi-Fi", "description": "XV Wireless", "index": 7, "type": "wifi",
   "mac": "00:11:22:33:44:57", "operStatus": "up", "dhcp": true,
   "addresses": [{"address": "127.0.1.20", "mask": "255.255.255.0"}], "gateways": ["127.0.1.1"]}
]}
JSON
cat >"$machine/wlan.json" <<'JSON'
{"interfaces": [{"guid": "{W1}", "name": "Wi-Fi", "description": "XV Wireless", "connection": "Bench Lab"}],
 "networks": [{"ssid": "Bench Lab", "signal": 80, "auth": 7, "cipher": 4, "key": "lab-key"}], "profiles": []}
JSON
options=$work/qjv-options.cfg
printf 'report-file-types=j\r\nsamba-server=127.0.0.1\r\nsamba-directory=reports\r\n' >"$options"

# The program on the options file, focused; $1 names the run.
start_configured() {
    start_program "$1" --config-path="$options"
    focus_window || { echo "the window never took the focus" >&2; exit 1; }
}

if in_part apply; then
    start_configured first
    key alt+c
    shot tab-general
    for name in erasure diagnostics reimaging report custom-fields communication networking; do
        to_tab "$name"
        shot "tab-$name"
    done
    ticked tab-general 270 173 && fail "Disable Cancel ticked before the edit"
    ticked tab-report 270 173 && fail "XML File ticked before the edit"

    to_tab general
    click_at 270 173
    shot edited-general
    to_tab report
    click_at 270 173
    shot edited-report
    ticked edited-general 270 173 || fail "Disable Cancel not ticked by its click"
    ticked edited-report 270 173 || fail "XML File not ticked by its click"
    # Applied once the Controller wrote the options file anew.
    applied() { tr -d '\r' <"$options" | grep -qx 'disable-cancel=1'; }
    xdotool key alt+a
    wait_for 30 applied || fail "Apply did not write the options file"
    written=$(tr -d '\r' <"$options")
    grep -qx 'disable-cancel=1' <<<"$written" || fail "the options file lacks disable-cancel=1"
    grep -qx 'report-file-types=xj' <<<"$written" || fail "the options file lacks report-file-types=xj"
    grep -qx 'samba-server=127.0.0.1' <<<"$written" || fail "the options file lost samba-server"
    cp "$options" "$out/written-options.cfg"
    secret_exit

    # The second start reads what the Controller wrote.
    start_configured second
    key alt+c
    shot restarted-general
    to_tab report
    shot restarted-report
    ticked restarted-general 270 173 || fail "Disable Cancel not ticked after the restart"
    ticked restarted-report 270 173 || fail "XML File not ticked after the restart"
    secret_exit
fi

if in_part pages; then
    start_configured pages
    key alt+c

    # The erasure page: the firmware commands opened by their arrow, the share dragged below
    # the standard's minimum by a click on the groove.
    to_tab erasure
    click_at 268 171
    shot erasure-firmware-open
    click_at 628 375
    shot erasure-warning

    # A list field added by Ctrl+A, its choices typed, the preview shows the default.
    key alt+f
    key ctrl+a
    act xdotool type Site
    key Tab Down
    xdotool key Tab
    xdotool type "North,South~,East"
    click_at 678 229
    shot custom-field-preview

    # The network table with the Wi-Fi row chosen, then the connectivity test.
    to_tab networking
    click_at 300 275
    shot network-wifi-selected
    if ((private_network)); then
        xdotool mousemove 625 550 click 1
        # The results show in a dialog of their own, which holds still once every ping ended
        # (each within its 2 s time-out).
        wait_dialog "the connectivity test"
        settle "" "$dialog"
        shot network-test-results
        xdotool key Return
        wait_dialog_gone "the connectivity test"
    else
        echo "no private network namespace here: the connectivity test is left out"
    fi
    # Leaves the edits of this run unapplied.
    xdotool mousemove 846 675 click 1
    secret_exit
fi

end_steps
