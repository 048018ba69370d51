#!/usr/bin/env bash
# Closes the real program's framed window as a window manager would (a WM_DELETE_WINDOW
# request) and checks each way out: during an erasure the question counts the unfinished
# operation, Enter (the default, "&No") keeps the erasure running, a second close and
# "&Yes" cancel it and the program ends with 3; after a failed erasure "&Yes" ends it with
# 1; with nothing done, with 0. Arguments: the program, the screenshot folder, and which
# state: "erasing", "failed" or "clean", each on a program and machine of its own; all three
# in turn when not given.
set -uo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
part=${3:-all}
in_part() { [[ $part == all || $part == "$1" ]]; }
case $part in all | erasing | failed | clean) ;; *) echo "no such part: $part" >&2; exit 2 ;; esac
here=$(dirname "$(realpath "$0")")
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$here/program-driver.sh"
start_compositor

# A machine with one ATA SSD of 64 MiB; $1 is the drive's faults object.
make_machine() {
    new_machine
    truncate -s 64M "$machine/images/drive0.img"
    cat >"$machine/drives.json" <<JSON
{"speedFactor": 1000, "drives": [
 {"number": 0, "personality": "ata", "bus": "sata", "model": "XV SATA SSD", "serial": "XVATASSD01", "firmware": "XV01",
  "sectors": 131072, "logicalSectorSize": 512, "rotationRate": 1, "image": "images/drive0.img",
  "capabilities": {"security": {"supported": true, "enhancedErase": true, "eraseMinutes": 1, "enhancedEraseMinutes": 1},
                   "trim": true},
  "faults": $1}
]}
JSON
}

# Starts the program (run name $1, further arguments passed on) and gives it the focus.
start_and_focus() {
    start_program "$@"
    focus_window || fail "the window never took the focus ($1)"
}

# The colour classes along the drive card's bar, each once: blue where it runs (a moving
# chunk while the drive is checked, a growing bar while it is erased), red all along after
# a failure or a cancel, green after a success, white or grey where it is empty.
bar() {
    import -window root -crop "730x1+$((wx + 265))+$((wy + 187))" -depth 8 txt:- 2>/dev/null |
        grep -o '#[0-9A-Fa-f]\{6\}' | while read -r hex; do
            r=$((16#${hex:1:2})) g=$((16#${hex:3:2})) b=$((16#${hex:5:2}))
            if ((b > 0x90 && r < 0x40)); then echo blue
            elif ((g > 0x80 && r < 0x40 && b < 0x90)); then echo green
            elif ((r > 0xb0 && g < 0x40)); then echo red
            else echo empty; fi
        done | sort -u | tr '\n' ' '
}
running() { [[ $(bar) == *blue* && $(bar) != *red* ]]; }
failed() { [[ $(bar) == *red* && $(bar) != *blue* ]]; }
# Waits up to $2 seconds until the check $1 holds.
wait_until() {
    for _ in $(seq 1 $(($2 * 5))); do
        "$1" && return 0
        sleep 0.2
    done
    return 1
}

# Whether the question is open: a visible window of the program other than the main
# window, of its size (the dialog's backdrop covers the window).
question_window() {
    local w
    for w in $(program_windows); do
        [[ $(xdotool getwindowgeometry "$w") == *"Geometry: ${width}x${height}"* ]] && echo "$w" && return 0
    done
    return 1
}
question_open() { question_window >/dev/null; }
question_closed() { ! question_open; }

# Sends the close request and waits for the question; $1 the screenshot's name.
request_close() {
    # Sent again when no question came: on a loaded machine one that reaches the window
    # while it is still being set up is lost now and then.
    local attempt
    for attempt in 1 2 3; do
        /usr/bin/python3 "$here/close-window.py" "$window" || fail "the close request was not sent"
        wait_until question_open 15 && break
    done
    question_open || fail "no question after the close request ($1)"
    # The question's own window holds still once drawn; the erasure's bar beneath it moves.
    settle "" "$(question_window)"
    shot_now "$1"
}

# Answers "&Yes" and expects the program to end with $1.
answer_yes_and_expect() {
    xdotool key alt+y
    expect_exit "$1" "the program did not exit after Yes (expected $1)"
}

# During an erasure: in volume mode the chosen drive's erasure starts as soon as it is
# found, and slow writes (2 s a MiB) keep it running for minutes.
if in_part erasing; then
    make_machine '{"slowSecondsPerMiB": 2000}'
    start_and_focus erasing "${volume_mode[@]}" '--disk=\\.\PhysicalDrive0'
    wait_log erasing "AddOperation()"
    wait_until running 60 || fail "no erasure started in volume mode"
    shot_now close-erasing
    request_close close-erasing-question
    # Enter takes the default answer, "&No": the question goes, the program and its erasure go on.
    xdotool key Return
    wait_until question_closed 30 || fail "the question is still open after No"
    kill -0 "$pid" 2>/dev/null || fail "the program ended after No"
    running || fail "the erasure did not go on after No"
    shot_now close-erasing-kept
    request_close close-erasing-question-again
    answer_yes_and_expect 3
    grep -q "CancelAll()" "$work/tmp-erasing/debug.txt" || fail "the erasure was not cancelled before the exit"
    drop_machine
fi

# After a failed erasure: a write error on the way ends it "Failed"; "&Yes" gives 1.
if in_part failed; then
    make_machine '{"writeErrors": [40000]}'
    start_and_focus failed "${volume_mode[@]}" '--disk=\\.\PhysicalDrive0'
    wait_until failed 120 || fail "the erasure did not end in a failure"
    shot close-failed
    request_close close-failed-question
    answer_yes_and_expect 1
    drop_machine
fi

# Nothing done: "&Yes" gives 0.
if in_part clean; then
    make_machine '{}'
    start_and_focus clean
    # The scan is done once the drive's card shows, its box ticked (as every box is at first).
    wait_for 60 accent_blue_at $((wx + 275)) $((wy + 119)) || fail "the scan did not show the drive"
    request_close close-clean-question
    answer_yes_and_expect 0
fi

end_steps
