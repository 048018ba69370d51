#!/usr/bin/env bash
# Drives the start-up program on an X server of its own with xdotool: a dry run on a
# stand-in machine that is not in audit mode goes through its nine steps, the failing ones
# skipped from the window, to the count-down, which Cancel stops and Shutdown ends with 0;
# a real run outside audit mode ends at once without running a task. Steps are waited for
# on the program's log; screenshots of each state go to the output folder.
set -uo pipefail
program=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb
# Drawn on the GUI thread: the threaded render loop's signals reach the GUI thread as posted
# proxy objects, and one in flight at the program's end fails the leak check.
export QSG_RENDER_LOOP=basic
export DBUS_SESSION_BUS_ADDRESS=disabled:
unset QML_IMPORT_PATH QML2_IMPORT_PATH

source "$(dirname "${BASH_SOURCE[0]}")/../../../Gui/Xvfb/program-driver.sh"
shot_crop=970x450

log_has() { grep -qF -- "$1" "$log"; }
# Waits until the program's log holds the text; fails after 60 s.
wait_log() {
    wait_for 60 log_has "$1" || { fail "the log never said: $1"; return 1; }
}
# Starts the program with the arguments in a temporary folder of the run $1's own.
start_startup() {
    local tmp=$work/tmp-$1
    mkdir -p "$tmp"
    log=$tmp/debug.txt
    TMPDIR=$tmp "$program" "${@:2}" >"$out/program-$1.log" 2>&1 &
    pid=$!
}
wait_window() {
    window=
    wait_for 60 find_window || { fail "no window"; exit 1; }
}
find_window() {
    window=$(xdotool search --onlyvisible --name "^Corvane Tov Reimaging 2.1.1$" 2>/dev/null | head -1)
    [[ -n $window ]]
}
# The left and right ends of the step row's circles on the row through their centres.
step_row_extent() {
    import -window root -crop "970x1+0+176" -depth 8 txt:- 2>/dev/null |
        awk -F'[,: ]+' '$0 !~ /^#/ && $0 !~ /#FFFFFF/ {if (first == "") first = $1; last = $1} END {print first, last}'
}
# The program's exit code in $status.
# A click whose answer is a running step: its busy indicator never lets the screen hold still,
# so the log or a pixel tells the step's start instead.
press() { command xdotool mousemove "$1" "$2" click 1; }
wait_exit() {
    wait "$pid"
    status=$?
    pid=
}

new_machine

# A real run outside audit mode: refused in the log, no task, over within seconds.
start_startup refused --dry-run=false
started=$SECONDS
wait_exit
[[ $status == 0 ]] || fail "the refused run ended with $status"
((SECONDS - started < 20)) || fail "the refused run took $((SECONDS - started)) s"
log_has "Non-dry runs aren't allowed when the machine isn't in Audit mode!" || fail "no refusal in the log"
log_has "Moving to action" && fail "the refused run started a task"

# The dry run.
start_startup dry
wait_window
wait_for 30 accent_blue_at 500 20 || fail "the window's header never showed"
shot_now first
wait_log 'Moving to action: "Preparing"'
wait_log 'Moving to action: "Formatting"'
shot_now formatting
read -r left right < <(step_row_extent)
[[ $((right - left + 1)) == 892 ]] || fail "the nine-step row is $((right - left + 1)) pixels wide ($left to $right)"
[[ $left == $((970 - right - 1)) ]] || fail "the step row is not centred ($left to $right)"

# Capturing fails in a dry run: Edit details and Skip; Skip goes on.
wait_log 'Moving to action: "Capturing"'
wait_for 30 accent_blue_at 40 350 || fail "no Edit details button at Capturing"
shot capturing-error
press 210 361
wait_log 'Skipping action: "Capturing"'
wait_log 'Moving to action: "Installing"'
wait_for 30 accent_blue_at 40 350 || fail "no Edit details button at Installing"
shot installing-error
press 210 361
wait_log 'Moving to action: "Reporting"'
# No report identifier: Skip alone.
error_shown() {
    local hex
    hex=$(screen_colour 33 270)
    [[ -n $hex ]] && ((16#${hex:0:2} > 0xc0 && 16#${hex:2:2} < 0x40))
}
wait_for 30 error_shown || fail "no error at Reporting"
shot reporting-error
press 66 361
# Nothing hovered, so the buttons show their resting colours.
command xdotool mousemove 600 440
wait_log 'Moving to action: "Shutdown"'
shot_now countdown-start
wait_for 30 accent_blue_at 40 350 || fail "no Shutdown button in the count-down: $(screen_colour 40 350)"
shot_now countdown
# Cancel stops the count-down; Shutdown stays and ends the run.
press 208 361
command xdotool mousemove 600 440
wait_for 10 accent_blue_at 40 350 || true
shot_now cancelled
accent_blue_at 40 350 || fail "Shutdown went with Cancel"
press 87 361
wait_exit
[[ $status == 0 ]] || fail "the dry run ended with $status"
log_has "Log ended: " || fail "no end banner"
grep -qE '^\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}\] \[DEBUG\] Moving to action: "Preparing"$' "$log" ||
    fail "the log's lines are not in their format"

cp "$log" "$out/debug-dry.txt"
((failures == 0)) || { echo "$failures step(s) failed" >&2; exit 1; }
echo "all steps passed"
