#!/usr/bin/env bash
# Drives the start-up program for real on stand-in machines of a restored Windows in audit
# mode, with the stand-in portal on loopback, on an X server of its own with xdotool:
#  - outside audit mode a real run ends at once and runs no tool;
#  - a dry run in audit mode shows its option warning, then the DRY RUN notice; its window
#    saves an issue report;
#  - real runs of seven steps: in one a missing driver in Capturing offers Retry and Skip, and
#    Retry captures; in another Skip passes by a failed format and the missing driver, and a
#    wrong portal password in Reporting is put right through Edit details, the options file
#    then holding the password sealed; in the last the close guard during the count-down;
#    Cancel; Shutdown whose sysprep fails, then Retry, which seals Windows and ends the run
#    with 0;
#  - a real run of nine steps on Windows 11 without a TPM stops at the requirements;
#  - names planted where the program looks: with its log's name and every name beside it
#    made of a process number taken by links, and a link to a root-only file as the home's
#    options file, a refused run still logs, says where, and shows none of that file's lines;
#    an audit-mode dry run started from a shared current folder holding another user's
#    options file that ends the dry run stays a dry run and leaves both disks as they were.
# As root each seven-step run's temporary folder is a shared one where another user (nobody,
# through setpriv) planted FIFOs, links and files under the names of the program's scripts
# and texts: they stay as they were, and only the data disk's image changes (but in the run
# whose format fails).
# Steps are waited for on the program's log and the machine's events.log; screenshots of
# each state go to the output folder.
set -uo pipefail
program=$1
out=$2
# Which of the runs: "refused", "dry", "capturing", "reporting", "shutdown", "tpm" or "planted",
# each on machines and a portal of its own; all of them when not given.
part=${3:-all}
in_part() { [[ $part == all || $part == "$1" ]]; }
case $part in all | refused | dry | capturing | reporting | shutdown | tpm | planted) ;; *) echo "no such part: $part" >&2; exit 2 ;; esac
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb
# Drawn on the GUI thread: the threaded render loop's signals reach the GUI thread as posted
# proxy objects, and one in flight at the program's end fails the leak check.
export QSG_RENDER_LOOP=basic
export DBUS_SESSION_BUS_ADDRESS=disabled:
unset QML_IMPORT_PATH QML2_IMPORT_PATH
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../../../.." && pwd)
build=${program%/startup/TovStartup}

source "$here/../../../Gui/Xvfb/program-driver.sh"
source "$repo/scripts/startup-demo-machine.sh"
shot_crop=970x450
portal_program=$build/tests/standin-portal
portal_pid=
trap 'finish; [[ -n $portal_pid ]] && kill "$portal_pid" 2>/dev/null' EXIT
# The issue report's default folder is the home's Documents.
export HOME=$work/home
mkdir -p "$HOME/Documents"

log_has() { grep -qF -- "$1" "$log"; }
wait_log() { wait_for 60 log_has "$1" || { fail "the log never said: $1"; return 1; }; }
events_have() { grep -qxF -- "$1" "$machine/events.log" 2>/dev/null; }
find_window() {
    window=$(xdotool search --onlyvisible --name "^Corvane Tov Reimaging 2.1.1$" 2>/dev/null | head -1)
    [[ -n $window ]]
}
wait_window() { window=; wait_for 60 find_window || { fail "no window"; exit 1; }; }
press() { command xdotool mousemove "$1" "$2" click 1; }
rest_pointer() { command xdotool mousemove 600 440; }
wait_exit() {
    wait "$pid"
    status=$?
    pid=
}
# The left and right ends of the step row's circles on the row through their centres.
step_row_extent() {
    import -window root -crop "970x1+0+176" -depth 8 txt:- 2>/dev/null |
        awk -F'[,: ]+' '$0 !~ /^#/ && $0 !~ /#FFFFFF/ {if (first == "") first = $1; last = $1} END {print first, last}'
}
check_step_row() {
    local left right
    read -r left right < <(step_row_extent)
    [[ $((right - left + 1)) == "$1" ]] || fail "the $2-step row is $((right - left + 1)) pixels wide ($left to $right)"
    [[ $left == $((970 - right - 1)) ]] || fail "the $2-step row is not centred ($left to $right)"
}
# The red of the error icon left of the primary text.
error_shown() {
    local hex
    hex=$(screen_colour 33 270)
    [[ -n $hex ]] && ((16#${hex:0:2} > 0xc0 && 16#${hex:2:2} < 0x40))
}
# Whether the screen at $1 $2 no longer shows the colour $3.
colour_differs() { [[ $(screen_colour "$1" "$2") != "$3" ]]; }
# Presses at $1 $2 and waits until the screen at $3 $4 changed colour; fails with $5.
press_until_changed() {
    local before
    before=$(screen_colour "$3" "$4")
    press "$1" "$2"
    wait_for 30 colour_differs "$3" "$4" "$before" || fail "$5"
}
# The window dimmed behind a modal dialog, or not.
dimmed() {
    local hex
    hex=$(screen_colour 100 430)
    [[ -n $hex && ${hex^^} != FFFFFF ]]
}
undimmed() {
    local hex
    hex=$(screen_colour 100 430)
    [[ ${hex^^} == FFFFFF ]]
}
# The dialog and its overlay gone from the window's middle as well (its fade out ended).
dialog_gone() {
    local hex
    hex=$(screen_colour 400 330)
    undimmed && [[ ${hex^^} == FFFFFF ]]
}
# A dialog in the window's middle done fading in: dimmed behind, and the middle the same in
# three reads a few tenths of a second apart (the busy indicator and the count-down's text
# lie outside it or under the dialog).
dialog_region() { import -window root -crop "300x200+335+100" -depth 8 rgb:- 2>/dev/null | md5sum; }
dialog_settled() {
    dimmed || return 1
    local first
    first=$(dialog_region)
    sleep 0.15
    [[ $(dialog_region) == "$first" ]] || return 1
    sleep 0.15
    [[ $(dialog_region) == "$first" ]] && dimmed
}
label_digest() { import -window root -crop "450x24+65+258" -depth 8 rgb:- 2>/dev/null | md5sum; }
label_changed() { [[ $(label_digest) != "$1" ]]; }
# The warning icon's amber where the busy indicator was, and the place of Cancel's border.
warning_shown() {
    local hex
    hex=$(screen_colour 38 274)
    [[ -n $hex ]] && ((16#${hex:0:2} > 0xc0 && 16#${hex:2:2} > 0x90 && 16#${hex:4:2} < 0x60))
}
cancel_gone() { ! accent_blue_along 170 361 80; }
report_saved() { compgen -G "$HOME/Documents/*_issue_report.xml" >/dev/null; }
# Accent blue anywhere along the button row: the buttons a state offers.
buttons_at() { accent_blue_along "$1" 361 "$2"; }

# Machines: the tools come from one seed run of the program (outside audit mode), made while
# the portal starts.
machines=0
tools_copy=$work/tools
make_machine() {
    machines=$((machines + 1))
    machine=$work/machine-$machines
    mkdir -p "$machine" && chmod 700 "$machine" && cp -R "$tools_copy" "$machine/tools"
    startup_demo_machine "$machine" "$program" "$(demo_portal_port)" "$@" || { fail "no machine"; exit 1; }
    mkdir -p "$machine/trust" "$machine/tmp"
    cp "$portal_authority" "$machine/trust/standin.pem"
    export WINAPI_MACHINE=$machine
    log=$machine/tmp/debug.txt
}
start_startup() {
    TMPDIR=${startup_tmp:-$machine/tmp} "$program" "${@:2}" >"$out/program-$1.log" 2>&1 &
    pid=$!
}
portal_options=()
set_portal_options() {
    portal_options=("corvane-url=$portal_url" "corvane-username=demo" "corvane-password=$1"
        "corvane-validate-remote-certificate=true" "report-uuid=0f8fad5b-d9cb-469f-a165-70867728950e"
        'driver-capture-path=D:\DriverLibrary')
}

startup_demo_tools "$tools_copy" "$program" &
seed_pid=$!
start_demo_portal "$work/portal" demo "Right-Pass-1" "$repo/scripts/startup-demo-report.xml" || exit 1
wait "$seed_pid" || { fail "no demo tools"; exit 1; }
set_portal_options "Right-Pass-1"

# Outside audit mode a real run is refused at once: no task, no tool.
if in_part refused; then
    make_machine "dry-run=false" "install-dpk=false" "${portal_options[@]}"
    rm "$machine/drives/C/Windows/Setup/State/State.ini"
    start_startup refused
    started=$SECONDS
    wait_exit
    [[ $status == 0 ]] || fail "the refused run ended with $status"
    ((SECONDS - started < 10)) || fail "the refused run took $((SECONDS - started)) s"
    log_has "Non-dry runs aren't allowed when the machine isn't in Audit mode!" || fail "no refusal in the log"
    log_has "Moving to action" && fail "the refused run started a task"
    grep -q '^tool ' "$machine/events.log" 2>/dev/null && fail "the refused run ran a tool: $(cat "$machine/events.log")"
fi

# A dry run in audit mode: the options file's unknown line, then the DRY RUN notice.
if in_part dry; then
    make_machine "dry-run=true" "install-dpk=false" "${portal_options[@]}" "colour-scheme=teal"
    start_startup dry
    wait_window
    wait_for 30 accent_blue_at 500 20 || fail "the window's header never showed"
    shot_now dry-first
    wait_log "Options had some discarded tokens"
    wait_log "Currently performing a dry-run"
    [[ $(grep -n "Options had some discarded tokens" "$log" | cut -d: -f1) -lt \
        $(grep -n "Currently performing a dry-run" "$log" | cut -d: -f1) ]] || fail "the DRY RUN notice came first"
    shot_now dry-warning
    # OK closes it; the window's own state goes on underneath.
    press_until_changed 665 266 400 160 "the warning stayed"
    # The issue report from the window: Report Issue, a description, Save.
    press 900 55
    wait_for 30 dialog_settled || fail "no issue report form"
    press 485 195
    command xdotool type --delay 10 "The count-down did not start"
    shot_now issue-report
    press 597 344
    wait_for 60 report_saved || fail "no issue report saved in Documents"
    shot issue-report-saved
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=
fi

# The real run of seven steps, in three runs on machines of their own: "capturing" puts right
# a missing driver, "reporting" skips a failed format and the driver and puts right a wrong
# portal password, "shutdown" goes straight to the count-down. A step that succeeds lasts
# three seconds at least, a format that fails ends at once: each run puts right one thing,
# and the one whose Reporting takes longest skips what it can on the way.
for live in capturing reporting shutdown; do
    in_part "$live" || continue
    if [[ $live == reporting ]]; then
        set_portal_options "Wrong-Pass-9"
    else
        set_portal_options "Right-Pass-1"
    fi
    make_machine "dry-run=false" "install-dpk=false" "${portal_options[@]}"
    [[ $live != shutdown ]] && echo '[{"Name": "Acme NIC", "ConfigManagerErrorCode": 28}]' >"$machine/wmi/Win32_PnPEntity.json"
    # The run to Reporting fails the data disk's format at once, on a write error at its
    # first sector, and skips it.
    if [[ $live == reporting ]]; then
        /usr/bin/python3 - "$machine/drives.json" <<'PY' || fail "no write error on the data disk"
import json, sys
with open(sys.argv[1]) as f:
    machine = json.load(f)
machine["drives"][1]["faults"] = {"writeErrors": [0]}
with open(sys.argv[1], "w") as f:
    json.dump(machine, f)
PY
    fi
    # Its PowerShell fails sysprep's start while the marker is there.
    mv "$machine/tools/powershell" "$machine/tools/powershell-demo"
    cat >"$machine/tools/powershell" <<'SH'
#!/bin/sh
here=$(dirname "$0")
[ "$1" = "-Command" ] && [ -e "$here/../sysprep-fails" ] && exit 1
exec "$here/powershell-demo" "$@"
SH
    chmod +x "$machine/tools/powershell"
    touch "$machine/sysprep-fails"
    planted_names=(formatScript.ps1 networkingFixups.ps1 driverCapture.ps1 mount_recovery.ps1 msinfo32.txt dpscript.txt
        tov-startup-options.cfg)
    planted_state() {
        local name
        for name in "${planted_names[@]}"; do
            printf '%s %s ' "$name" "$(stat -c '%F %u %a %s' "$shared/$name")"
            [[ -L $shared/$name ]] && readlink "$shared/$name" || { [[ -f $shared/$name ]] && sha256sum <"$shared/$name"; } ||
                echo
        done
        sha256sum <"$victim"
    }
    if [[ $(id -u) == 0 ]] && command -v setpriv >/dev/null; then
        # Under /tmp, so that the other user reaches it.
        planted_base=$(mktemp -d /tmp/qm-startup-planted-XXXXXX)
        trap 'finish; [[ -n $portal_pid ]] && kill "$portal_pid" 2>/dev/null; rm -rf "$planted_base"' EXIT
        chmod 755 "$planted_base"
        shared=$planted_base/shared
        victim=$planted_base/root-only.conf
        mkdir -m 1777 "$shared"
        echo "root only" >"$victim"
        chmod 600 "$victim"
        as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups sh -ec "$1"; }
        for name in formatScript.ps1 mount_recovery.ps1; do as_nobody "mkfifo -m 666 '$shared/$name'"; done
        for name in networkingFixups.ps1 msinfo32.txt; do as_nobody "ln -s '$victim' '$shared/$name'"; done
        for name in driverCapture.ps1 dpscript.txt; do
            as_nobody "printf 'select disk 0\nclean\nexit\n' >'$shared/$name'; chmod 666 '$shared/$name'"
        done
        as_nobody "printf 'dry-run=false\ncorvane-validate-remote-certificate=false\n' >'$shared/tov-startup-options.cfg'"
        planted_before=$(planted_state)
        images_before=$(sha256sum "$machine/images/drive0.img" "$machine/images/drive1.img")
        startup_tmp=$shared
        log=$shared/debug.txt
    else
        echo "the seven-step run's temporary folder is its own: planting as another user needs root and setpriv"
    fi
    start_startup "live-$live"
    wait_window
    shot_now "live-$live-first"
    wait_log 'Moving to action: "Formatting"'
    check_step_row 682 seven
    shot_now "live-$live-formatting"
    if [[ $live == capturing ]]; then
        wait_log 'Moving to action: "Capturing"'
        wait_for 30 error_shown || fail "no error at Capturing"
        shot capturing-missing-driver
        # Retry and Skip; the driver put right, Retry captures.
        echo '[]' >"$machine/wmi/Win32_PnPEntity.json"
        press 66 361
        wait_log 'Retrying action: "Capturing"'
        # Captured, this run has shown its step: the others report and shut down.
        wait_log 'Moving to action: "Reporting"'
        kill "$pid"
        wait "$pid" 2>/dev/null
        pid=
        tools=$(sed -n 's/^tool \([^ ]*\) .*/\1/p' "$machine/events.log" | tr '\n' ' ')
        # Capturing opens the Device Manager for the missing driver, then captures on Retry.
        expected='taskkill taskkill explorer C:\Windows\System32\diskpart.exe powershell mmc powershell xcopy '
        [[ $tools == "$expected" ]] || fail "the tools ran as: $tools"
    elif [[ $live == reporting ]]; then
        wait_for 30 error_shown || fail "no error at Formatting"
        shot formatting-failed
        press_until_changed 166 361 33 270 "Skip left the format's error"
        wait_log 'Moving to action: "Networking"'
        wait_log 'Moving to action: "Capturing"'
        wait_for 30 error_shown || fail "no error at Capturing"
        # Skip goes on to Reporting without capturing.
        press_until_changed 166 361 33 270 "Skip left the error"
        wait_log 'Moving to action: "Reporting"'
        wait_for 30 error_shown || fail "no error at Reporting"
        rest_pointer
        shot reporting-wrong-password
        press 90 361
        wait_for 30 dialog_settled || fail "no credentials dialog"
        shot credentials
        # The right password, typed over the wrong one; OK saves the file and retries.
        press 485 279
        command xdotool key ctrl+a
        command xdotool type --delay 10 "Right-Pass-1"
        shot_now credentials-typed
        press 531 377
        wait_log 'Retrying action: "Reporting"'
        options=$machine/drives/C/tov-startup-options.cfg
        sealed=$(sed -n 's/^corvane-password=//p' "$options")
        [[ $sealed == '<enc>'* ]] || fail "the password was written as \"$sealed\""
        secret_key=$(printf '%s' "$(cat "$build/secrets/passphrase.txt")" | sha256sum | cut -c1-64)
        opened=$(printf '%s' "${sealed#<enc>}" | base64 -d | {
            iv=$(head -c 16 | od -An -tx1 | tr -d ' \n')
            openssl enc -d -aes-256-cbc -K "$secret_key" -iv "$iv"
        })
        [[ $opened == Right-Pass-1 ]] || fail "the sealed password opens as \"$opened\""
        grep -q '^corvane-username=demo$' "$options" || fail "the user name went from the options file"
        wait_log "Corvane report uploaded"
        wait_log 'Moving to action: "Cleaning"'
        uploads=("$work/portal/uploads/"*.xml)
        [[ ${#uploads[@]} == 1 && -f ${uploads[0]} ]] || fail "the portal holds ${#uploads[@]} uploads"
        verify_startup_upload "${uploads[0]}" "$build/secrets/public/StartupReportSigningKey.pem" ||
            fail "the upload does not verify with key 1128"
        # The Wi-Fi clean-up done, this run has shown its steps: the other run shuts down.
        wait_log 'Moving to action: "Shutdown"'
        kill "$pid"
        wait "$pid" 2>/dev/null
        pid=
        tools=$(sed -n 's/^tool \([^ ]*\) .*/\1/p' "$machine/events.log" | tr '\n' ' ')
        # Capturing opens the Device Manager for the missing driver and, skipped, captures nothing.
        expected='taskkill taskkill explorer C:\Windows\System32\diskpart.exe powershell mmc netsh '
        [[ $tools == "$expected" ]] || fail "the tools ran as: $tools"
    else
        # The count-down: closing asks first, No keeps counting. Its ten seconds are the
        # program's own, so the steps up to Cancel waste none.
        wait_log 'Moving to action: "Shutdown"'
        wait_for 30 accent_blue_at 40 350 || fail "no Shutdown button in the count-down"
        /usr/bin/python3 "$here/../../../Gui/Xvfb/close-window.py" "$window" || fail "the close request was not sent"
        wait_for 30 dialog_settled || fail "no question on closing"
        shot_now close-question
        press 612 322
        wait_for 30 dialog_gone || fail "the question stayed after No"
        before=$(label_digest)
        wait_for 5 label_changed "$before" || fail "the count-down stopped after No"
        # Cancel: the warning icon, Cancel gone, Shutdown stays and still works.
        press 208 361
        rest_pointer
        wait_for 30 warning_shown || fail "no warning icon after Cancel"
        wait_for 30 cancel_gone || fail "Cancel stayed"
        accent_blue_at 40 350 || fail "Shutdown went with Cancel"
        shot cancelled
        press 87 361
        wait_log "powershell exited with code: 1"
        grep -c "Attempting shutdown" "$log" | grep -qx 1 || fail "the count-down's end shut down as well"
        wait_for 30 error_shown || fail "no error after the failed sysprep"
        rest_pointer
        shot sysprep-failed
        events_have "sysprep /shutdown /oobe" && fail "a failed sysprep was recorded as run"
        # Retry runs the shutdown again, which now seals Windows and ends the run.
        rm "$machine/sysprep-fails"
        press 70 361
        wait_exit
        [[ $status == 0 ]] || fail "the real run ended with $status"
        events_have "sysprep /shutdown /oobe" || fail "no sysprep in events.log"
        tools=$(sed -n 's/^tool \([^ ]*\) .*/\1/p' "$machine/events.log" | tr '\n' ' ')
        # No driver missing, Capturing captures at once; the failed shutdown and its retry
        # each end sysprep and start it.
        expected='taskkill taskkill explorer C:\Windows\System32\diskpart.exe powershell powershell xcopy netsh taskkill powershell taskkill powershell '
        [[ $tools == "$expected" ]] || fail "the tools ran as: $tools"
        [[ $(tail -n 1 "$machine/events.log") == "sysprep /shutdown /oobe" ]] || fail "sysprep was not the last event"
        command -v hivexget >/dev/null && {
            value=$(hivexget "$machine/registry/SOFTWARE" 'Microsoft\Windows\CurrentVersion\RunOnce' TOVStartupSelfDestruct)
            [[ $value == "cmd.exe /C del /F /Q \"$(printf '%s' "$program" | tr / '\\')\"" ]] || fail "the removal is \"$value\""
        }
        for file in tov-startup-options.cfg Windows/Panther/unattend.xml TOV_script.cmd; do
            [[ -e $machine/drives/C/$file ]] && fail "C:/$file is still there"
        done
    fi
    if [[ -n ${startup_tmp:-} ]]; then
        [[ $(planted_state) == "$planted_before" ]] || fail "a planted file changed: $(diff <(echo "$planted_before") <(planted_state))"
        images_after=$(sha256sum "$machine/images/drive0.img" "$machine/images/drive1.img")
        [[ $(sed -n 1p <<<"$images_after") == $(sed -n 1p <<<"$images_before") ]] || fail "the system disk's image changed"
        [[ $live == reporting || $(sed -n 2p <<<"$images_after") != $(sed -n 2p <<<"$images_before") ]] ||
            fail "the data disk was not formatted"
        # A run that ended by itself has cleaned up after it.
        [[ $live == shutdown ]] && compgen -G "$shared/TovStartup-*" >/dev/null &&
            fail "a run folder was left in the temporary folder"
        unset startup_tmp
    fi
    cp "$log" "$out/debug-live-$live.txt"
    cp "$machine/events.log" "$out/events-live-$live.log"
done

# Windows 11 without a TPM, nine steps: the requirements stop the real run.
if in_part tpm; then
    make_machine "dry-run=false" "install-dpk=true" "${portal_options[@]}"
    start_startup tpm
    wait_window
    wait_log 'Moving to action: "Formatting"'
    check_step_row 892 nine
    wait_log 'Moving to action: "Validating"'
    wait_for 60 dialog_settled || { cp "$log" "$out/debug-tpm.txt"; fail "no requirements dialog"; }
    shot_now requirements
    # OK alone: no Yes or No left of it.
    accent_blue_along 250 324 360 && fail "the requirements dialog offers more than OK"
    accent_blue_along 625 324 80 || fail "no OK in the requirements dialog"
    press 665 324
    wait_for 30 dialog_gone || fail "the requirements dialog stayed after OK"
    wait_for 30 error_shown || fail "no error after the requirements"
    rest_pointer
    shot requirements-not-met
    buttons_at 20 500 && fail "a button after the requirements"
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=
fi
if in_part planted; then
    # Under /tmp, so that the other user reaches it; as this user when that is impossible, the
    # folder's mode and the links then the reasons to pass them over.
    planted_base=$(mktemp -d /tmp/qm-startup-planted-XXXXXX)
    trap 'finish; [[ -n $portal_pid ]] && kill "$portal_pid" 2>/dev/null; rm -rf "$planted_base"' EXIT
    chmod 755 "$planted_base"
    victim=$planted_base/root-only.conf
    echo "root-secret-token-XYZ" >"$victim"
    chmod 600 "$victim"
    if [[ $(id -u) == 0 ]] && command -v setpriv >/dev/null; then
        as_other() { setpriv --reuid=65534 --regid=65534 --clear-groups sh -ec "$1"; }
    else
        echo "planted as this user: planting as another user needs root and setpriv"
        as_other() { sh -ec "$1"; }
    fi

    # The refused run, its temporary folder holding debug.txt and debug-1.txt ... as links, the
    # home's options file a link to the root-only file.
    ln -s "$victim" "$HOME/tov-startup-options.cfg"
    make_machine "dry-run=true" "install-dpk=false" "${portal_options[@]}"
    rm "$machine/drives/C/Windows/Setup/State/State.ini"
    logs=$planted_base/logs
    mkdir -m 1777 "$logs"
    # Four million links would take minutes: at most 65536, and said so.
    pid_max=$(cat /proc/sys/kernel/pid_max)
    ((pid_max > 65536)) && { echo "links planted for process numbers 1 to 65536 of $pid_max"; pid_max=65536; }
    cat >"$planted_base/plant-links.py" <<'PY'
import os, sys
victim, folder, last = sys.argv[1], sys.argv[2], int(sys.argv[3])
for name in ["debug.txt"] + ["debug-%d.txt" % n for n in range(1, last + 1)]:
    os.symlink(victim, os.path.join(folder, name))
PY
    chmod 644 "$planted_base/plant-links.py"
    as_other "python3 '$planted_base/plant-links.py' '$victim' '$logs' $pid_max" || fail "the links were not planted"
    links_before=$(find "$logs" -maxdepth 1 -type l | wc -l)
    startup_tmp=$logs
    start_startup planted-log --dry-run=false
    wait_exit
    unset startup_tmp
    [[ $status == 0 ]] || fail "the refused run ended with $status"
    said=$(sed -n "s|^$logs/debug.txt is not a regular file of this user .*, so this instance logs to \(.*\)\.\$|\1|p" \
        "$out/program-planted-log.log")
    if [[ -z $said ]]; then
        fail "the run did not say where it logs: $(head -c 2000 "$out/program-planted-log.log")"
    else
        [[ $(dirname "$said") == "$logs" && $(basename "$said") =~ ^debug-[A-Za-z0-9]{6}\.txt$ ]] ||
            fail "the log went to $said"
        [[ -f $said && ! -L $said && $(stat -c '%u %a' "$said") == "$(id -u) 600" ]] ||
            fail "the log is not this user's own file: $(stat -c '%F %u %a' "$said")"
        grep -qF "Non-dry runs aren't allowed when the machine isn't in Audit mode!" "$said" ||
            fail "the log does not hold the refusal"
        grep -qF "Options: Skipped $HOME/tov-startup-options.cfg - the file is a link" "$said" ||
            fail "the home's link was not named"
        grep -qF root-secret-token-XYZ "$said" "$out/program-planted-log.log" && fail "the root-only file's lines were shown"
        cp "$said" "$out/debug-planted-log.txt"
    fi
    rm "$HOME/tov-startup-options.cfg"
    [[ $(find "$logs" -maxdepth 1 -type l | wc -l) == "$links_before" ]] || fail "a planted link went"
    [[ $(cat "$victim") == root-secret-token-XYZ ]] || fail "the root-only file changed"

    # The dry run from a shared current folder.
    make_machine "dry-run=true" "install-dpk=false" "${portal_options[@]}"
    shared=$planted_base/shared
    mkdir -m 1777 "$shared"
    as_other "printf 'dry-run=false\ncorvane-url=https://127.0.0.1:9\ncorvane-validate-remote-certificate=false\n' \
        >'$shared/tov-startup-options.cfg'"
    images_before=$(sha256sum "$machine/images/drive0.img" "$machine/images/drive1.img")
    cd "$shared" || exit 1
    start_startup planted-dry
    cd - >/dev/null || exit 1
    wait_window
    wait_log "Currently performing a dry-run"
    # The format's step over, a real run would have formatted the data disk.
    wait_log 'Moving to action: "Networking"'
    shot_now planted-dry
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=
    log_has "Options: Skipped $shared/tov-startup-options.cfg - its folder may be written by other users" ||
        fail "the shared folder's file was not named"
    [[ $(sha256sum "$machine/images/drive0.img" "$machine/images/drive1.img") == "$images_before" ]] ||
        fail "a disk's image changed in the dry run"
    cp "$log" "$out/debug-planted-dry.txt"
fi
((failures == 0)) || { echo "$failures step(s) failed" >&2; exit 1; }
echo "all steps passed"
