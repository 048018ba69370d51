# Sourced by the Xvfb scripts (those of the real program, and demo-driver.sh for the
# demos): the clean-up of what a script started or made, failed steps, screenshots, the
# program's start, focus and end, and colours read off the screen. Needs $out; the
# program's steps need $program. A script that made a machine folder names it in
# $machine; $work is a temporary folder of the script's own, removed at the end.
work=$(mktemp -d)
machine=${machine:-}
pid=
compositor=
failures=0
finish() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null
    [[ -n $compositor ]] && kill "$compositor" 2>/dev/null
    [[ -n $machine ]] && rm -rf "$machine"
    rm -rf "$work"
}
trap finish EXIT

# A compositing manager, so that translucent backdrops dim instead of showing black; waited
# for until its window (which owns the screen's compositing selection) is there.
start_compositor() {
    command -v xcompmgr >/dev/null || return 0
    xcompmgr &
    compositor=$!
    local deadline=$((SECONDS + 30))
    until xdotool search --name '^xcompmgr$' >/dev/null 2>&1; do
        ((SECONDS < deadline)) || { fail "the compositing manager did not start"; return 1; }
        # One that could not reach the server on a loaded machine is started again.
        if ! kill -0 "$compositor" 2>/dev/null; then
            xcompmgr &
            compositor=$!
        fi
        sleep 0.1
    done
}

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# The part of the screen a screenshot keeps.
shot_crop=1280x800
# A digest of that part of the screen, or of the window $1 alone.
screen_digest() {
    if [[ -n ${1:-} ]]; then
        import -window "$1" -depth 8 rgb:- 2>/dev/null | md5sum
    else
        import -window root -crop "$shot_crop+0+0" -depth 8 rgb:- 2>/dev/null | md5sum
    fi
}
# Waits until the screen (or the window $2) is done repainting: it differs from the digest
# $1 (taken before the step; empty: any screen will do) and a read agrees with one of the two
# before it (the screen's last settled digest counts as the first read when no step came
# between). One of the two: a text field's blinking caret shows two screens in turn, and on a
# loaded machine, where a read takes longer than the caret's half second, two reads in a row
# may never fall on the same one. A step whose screen does not change, or never holds still,
# fails after 30 s.
settled=
settle() {
    local before=${1:-} last= earlier= now deadline=$((SECONDS + 30))
    [[ -z $before && -z ${2:-} ]] && last=$settled
    settled=
    while ((SECONDS < deadline)); do
        now=$(screen_digest "${2:-}")
        if [[ $now != "$before" && ($now == "$last" || $now == "$earlier") ]]; then
            [[ -z ${2:-} ]] && settled=$now
            return 0
        fi
        earlier=$last
        last=$now
        sleep 0.1
    done
    fail "the screen did not settle at ${step:-${FUNCNAME[1]}}"
    return 1
}
# Whatever xdotool does may change the screen: the last settled digest no longer holds.
xdotool() {
    settled=
    command xdotool "$@"
}
# A screenshot once the screen holds still.
shot() {
    settle "" || true
    shot_now "$1"
}
# A screenshot at once, of a screen that moves (a running erasure's bar).
shot_now() { import -window root -crop "$shot_crop+0+0" "$out/$1.png"; }
# Runs the command (a key or a click) and waits until the screen changed and holds still.
act() {
    local before
    before=$(screen_digest)
    "$@"
    step="${step:+$step: }$*" settle "$before"
}
# Moves the pointer to $1 $2 and clicks; waits for the screen's answer.
click_at() { act xdotool mousemove "$1" "$2" click 1; }
# Presses the keys (xdotool key arguments) and waits for the screen's answer.
key() { act xdotool key "$@"; }
# The program's visible windows besides its main one: its dialogs, questions and pop-ups
# (each named; the search also lists the nameless screen-sized window of the compositor).
program_windows() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$pid" "" 2>/dev/null); do
        [[ $w != "$window" && -n $(xdotool getwindowname "$w" 2>/dev/null) ]] && echo "$w"
    done
}
# Waits until the program shows a window besides its main one (a dialog, a question, a
# pop-up) and sets $dialog to it; fails after 30 s.
wait_dialog() {
    local deadline=$((SECONDS + 30))
    dialog=
    while ((SECONDS < deadline)); do
        dialog=$(program_windows | head -1)
        [[ -n $dialog ]] && return 0
        sleep 0.1
    done
    fail "no dialog${1:+ ($1)}"
    return 1
}
# Waits until the program's dialog $dialog has gone.
wait_dialog_gone() {
    local deadline=$((SECONDS + 30))
    while program_windows | grep -qx "$dialog"; do
        ((SECONDS < deadline)) || { fail "the dialog stayed${1:+ ($1)}"; return 1; }
        sleep 0.1
    done
}

# The colour "rrggbb" of a pixel: of the screen now at $1 $2, or of the screenshot $1 at $2 $3.
screen_colour() {
    import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-Fa-f]\{6\}' | head -1 | cut -c2-
}
shot_colour() { convert "$out/$1.png" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
# Whether a colour "rrggbb" is the accent blue of a ticked box or a running bar.
accent_blue() { [[ -n $1 ]] && ((16#${1:0:2} < 0x40 && 16#${1:4:2} > 0x90)); }
# Whether the screen at $1 $2 shows the accent blue.
accent_blue_at() { accent_blue "$(screen_colour "$1" "$2")"; }
# Whether the screen's row of $3 pixels from $1 $2 shows the accent blue anywhere (a drive
# card's bar: the chunk that moves while the drive is checked, or the erasure's bar).
accent_blue_along() {
    local hex
    for hex in $(import -window root -crop "${3}x1+$1+$2" -depth 8 txt:- 2>/dev/null |
        grep -o '#[0-9A-Fa-f]\{6\}' | sort -u | cut -c2-); do
        accent_blue "$hex" && return 0
    done
    return 1
}
# Polls the check (a command and its arguments) until it holds; false once $1 seconds passed.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# A new machine folder in $machine with its machine.json, the emulated machine of the
# program's steps. $1: true for Windows PE (false unless told), $2: its name (xvfb).
new_machine() {
    machine=$(mktemp -d)
    export WINAPI_MACHINE=$machine
    mkdir -p "$machine/images"
    cat >"$machine/machine.json" <<JSON
{"name": "${2:-xvfb}", "winpe": ${1:-false}, "firmware": "uefi", "s3": true, "allow": [], "withheldPrivileges": [],
 "hardwareSource": "fixtures", "timeZone": "UTC"}
JSON
}
# Ends this run's machine before the next one is made.
drop_machine() {
    rm -rf "$machine"
    machine=
}

# The arguments of a volume-mode run on the drives named after them: its erasures start
# after the shortest countdown the program allows.
volume_mode=(--operating-mode=volume --auto-start-delay=3)

# Starts the program with --raid-skip and the arguments after $1, the run's name: its
# output goes to $out/program-$1.log and its temporary files (the debug log among them) to
# $work/tmp-$1. Waits for its window (a minute at most: a sanitized program on a loaded
# machine starts slowly): $window, its place $wx $wy and size $width $height.
start_program() {
    cd "$work" || exit 1
    mkdir -p "$work/tmp-$1"
    # The program sends its standard error nowhere: a sanitizer's report goes to a file.
    TMPDIR="$work/tmp-$1" ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$work/tmp-$1/asan \
        "$program" --raid-skip "${@:2}" >"$out/program-$1.log" 2>&1 &
    pid=$!
    window=
    for _ in $(seq 1 300); do
        window=$(xdotool search --onlyvisible --name "^Corvane Quillmere - " 2>/dev/null | head -1)
        [[ -n $window ]] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    if [[ -z $window ]]; then
        # A program that ended before its window wrote why into its own log alone, or,
        # killed by a signal, only its status says.
        if kill -0 "$pid" 2>/dev/null; then
            echo "no window after 60 s, the program still running" >&2
        else
            wait "$pid"
            local status=$?
            echo "no window: the program ended with $status$( ((status > 128)) && echo " (signal $((status - 128)))")" >&2
        fi
        tail -n 8 "$out/program-$1.log" 2>/dev/null | sed 's/^/  > /' >&2
        tail -n 8 "$work/tmp-$1/debug.txt" 2>/dev/null | sed 's/^/  | /' >&2
        sanitizer_reports
        exit 1
    fi
    read -r wx wy width height < <(xdotool getwindowgeometry --shell "$window" |
        awk -F= '/^X/{x=$2} /^Y/{y=$2} /WIDTH/{w=$2} /HEIGHT/{h=$2} END{print x, y, w, h}')
}

# Makes the window $1 pixels tall, so that every row of a long list is in view, and reads
# its place and size again.
grow_window() {
    command xdotool windowsize --sync "$window" "$width" "$1"
    read -r wx wy width height < <(xdotool getwindowgeometry --shell "$window" |
        awk -F= '/^X/{x=$2} /^Y/{y=$2} /WIDTH/{w=$2} /HEIGHT/{h=$2} END{print x, y, w, h}')
    ((height == $1)) || fail "the window is $height pixels tall, not $1"
}

# Waits until the program's debug log of run $1 holds $3 lines (1 unless told) with $2: the
# log is written line by line as the program goes.
wait_log() {
    local deadline=$((SECONDS + 60))
    until (($(grep -c -- "$2" "$work/tmp-$1/debug.txt" 2>/dev/null) >= ${3:-1})); do
        ((SECONDS < deadline)) || { fail "no \"$2\" in the log of $1"; return 1; }
        sleep 0.1
    done
}

# Gives the window the keyboard focus, retrying while it cannot take it yet (under load a
# window is listed before it is viewable; without a window manager a closed dialog leaves
# the focus nowhere). Fails when it never took it within about 30 s.
focus_window() {
    for _ in $(seq 1 150); do
        xdotool windowfocus --sync "$window" 2>/dev/null && return 0
        sleep 0.2
    done
    return 1
}

# Waits for the program and checks its exit code against $1. One that does not end within
# a minute is ended rather than waited for, and fails with $2.
expect_exit() {
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null; then
        # What the program showed and last said, for a run whose folder is not kept.
        import -window root "$out/not-ended.png" 2>/dev/null
        local log
        log=$(ls -t "$out"/program-*.log 2>/dev/null | head -1)
        [[ -n $log ]] && tail -n 8 "$log" | sed 's/^/  | /' >&2
        kill "$pid"
        fail "${2:-the program did not exit}"
    fi
    wait "$pid"
    status=$?
    pid=
    [[ $status -eq $1 ]] || { fail "exit code $status, expected $1"; sanitizer_reports; }
}
# The start of each sanitizer report the program runs wrote.
sanitizer_reports() {
    local report
    for report in "$work"/tmp-*/asan.*; do
        [[ -f $report ]] || continue
        echo "  $(basename "$(dirname "$report")")/$(basename "$report"):" >&2
        head -n 30 "$report" | sed 's/^/  ! /' >&2
    done
}
# Types the hidden E, X, I, T, keeps the question's screenshot as $1 (none if empty or
# missing), answers "&Yes"; the program must end with 3.
secret_exit() {
    xdotool type --delay 120 exit
    wait_dialog "the exit question"
    [[ -n ${1:-} ]] && { settle "" "$dialog"; shot_now "$1"; }
    xdotool key alt+y
    expect_exit 3 "the program did not exit after E, X, I, T and Yes"
}

# The script's end: passes when no step failed.
end_steps() {
    echo "$failures failed steps, screenshots in $out"
    [[ $failures -eq 0 ]]
}
