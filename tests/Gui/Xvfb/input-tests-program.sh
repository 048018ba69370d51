#!/usr/bin/env bash
# The real program's keyboard, mouse and USB port tests on its Hardware Diagnostics screen,
# keys and clicks sent as an operator's: Run All shows the full US keyboard, lights the keys
# pressed (read off the screen), shows the message of a key no layout has, keeps the window's
# mnemonics from firing and passes with Ctrl+Shift+P; the mouse test lights a target, the
# picture's keys and the wheel's arrow; the USB test lists the port a device is plugged into
# in usb.json and the session's XML report holds it. A second start shows the compact German
# keyboard. Arguments: the program, the screenshot folder, and which start: "us" (the
# keyboard, mouse and USB tests and the report) or "de" (the German keyboard), each on a
# program and machine of its own; both in turn when not given.
set -uo pipefail
program=$1
out=$2
part=${3:-all}
in_part() { [[ $part == all || $part == "$1" ]]; }
case $part in all | us | de) ;; *) echo "no such part: $part" >&2; exit 2 ;; esac
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"

new_machine
mkdir -p "$machine/drives/D/reports"
# One root hub with two ports a user can reach; $1 and $2: whether a device is in each.
hub() {
    local first= second=
    [[ $1 == plugged ]] && first=', "device": {"speed": "super"}'
    [[ $2 == plugged ]] && second=', "device": {"speed": "high"}'
    cat >"$machine/usb.json.new" <<JSON
{"hubs": [{"devInst": 1, "ports": [{"port": 1, "userConnectable": true, "usb": 3$first},
                                   {"port": 2, "userConnectable": true, "usb": 2$second}]}]}
JSON
    mv "$machine/usb.json.new" "$machine/usb.json"
}
hub empty empty

log_has() { wait_log "$run" "$@"; }
view() { log_has "View requested zkq::vormish::$1" "${2:-1}"; }
# The colour at a place of the window, lower case.
colour_at() { local hex; hex=$(screen_colour $((wx + $1)) $((wy + $2))); echo "${hex,,}"; }
is_colour() { [[ $(colour_at "$1" "$2") == "$3" ]]; }
# Polls until the window's pixel $1 $2 has the colour $3; fails the step $4 otherwise.
expect_colour() { wait_for 30 is_colour "$1" "$2" "$3" || fail "$4: $(colour_at "$1" "$2") at $1 $2, not $3"; }
untested=e60006
tested=00a525
start_input() {
    run=$1
    start_program "$@"
    focus_window || fail "the window never took the focus"
    # Wide enough for the whole keyboard, tall enough for every row.
    width=1280
    grow_window 1160
    # The scan's toast above the screen moves the page down while it shows: closed first.
    toast() { [[ $(screen_colour $((wx + 1150)) $((wy + 55))) == [Ee]8[Ee]9[Ff]8 ]]; }
    wait_for 60 toast || fail "no toast of the scan"
    click_at $((wx + 1246)) $((wy + 36))
    wait_for 30 eval '! toast' || fail "the toast stayed"
    key --window "$window" alt+d
}
shot_crop=1280x1200
reports_dir=$machine/drives/D/reports
report_count() { find "$reports_dir" -name '*.xml' | wc -l; }
wait_reports() { wait_for 60 eval "(($(printf '$(report_count) >= %d' "$1")))" || fail "no report $1"; }
newest_report() { ls -t "$reports_dir"/*.xml | head -1; }
xpath() { xmllint --xpath "$2" "$1" 2>/dev/null; }
group() { echo "//entries[@name='hardware_tests']/entries[@name='$1']"; }
status_of() { xpath "$1" "string($(group "$2")/entry[@name='status'])"; }
# Answers a test's comment question with Skip, its title checked.
skip_comment() {
    wait_dialog "the comment of $1"
    settle "" "$dialog"
    shot_now "$2"
    xdotool key alt+k
    wait_dialog_gone "the comment of $1"
    focus_window || fail "the window did not take the focus back after $1"
}

if in_part us; then
    # F13 is on no key of the server's map, and xdotool would map one for the moment of the
    # press (see the German part): a key of its own for it before the program starts.
    /usr/bin/python3 -c 'from Xlib import display, XK
d = display.Display(); d.change_keyboard_mapping(191, [(XK.string_to_keysym("F13"),)]); d.sync()' ||
        fail "F13 got no key"
    start_input us --test-keyboard --test-mouse --test-usb-ports --report-file-types=x '--report-directory=D:\reports'
    shot 01-diagnostics

    step="the keyboard: attention"
    xdotool key --window "$window" alt+a
    view "KeyboardTestFrontend::OperatorView::RequestOperatorAttention"
    shot 02-keyboard-start
    xdotool key ctrl+shift+space
    view "KeyboardTestFrontend::OperatorView::Listening"
    shot 03-keyboard-listening
    # Places on the keyboard (away from the legends): the main block's keys are 42 pixels
    # apart, its rows 37.
    a_key="366 508"
    c_key="471 545"
    left_shift="284 545"
    right_shift="809 545"
    enter_key="830 508"
    left_alt="408 582"
    right_alt="702 582"
    home_key="972 434"
    keypad_home="1078 470"
    for place in "$a_key" "$left_shift" "$enter_key" "$home_key" "$keypad_home"; do
        expect_colour $place "$untested" "$step: an untested key"
    done
    # Print Screen: shown grey while testing.
    expect_colour 938 390 d0cece "$step: Print Screen"

    step="the keyboard: keys"
    # NumLock is off: the keypad's 7 sends Home with the keypad modifier.
    for k in a Shift_L Return KP_Home; do
        xdotool key "$k"
    done
    log_has "Key release: Key_Home"
    for place in "$a_key" "$left_shift" "$right_shift" "$enter_key" "$keypad_home"; do
        expect_colour $place "$tested" "$step: a pressed key"
    done
    is_colour $home_key "$untested" || fail "$step: the navigation Home is $(colour_at $home_key)"
    shot 04-keyboard-keys

    step="the keyboard: a key of no layout"
    xdotool key F13
    log_has "Unmapped key event: Key_F13"
    shot 05-keyboard-mismatch

    step="the keyboard: a mnemonic"
    # Alt+C is the Configure page's mnemonic: the keys light, the page stays.
    xdotool key alt+c
    expect_colour $c_key "$tested" "$step: C"
    expect_colour $left_alt "$tested" "$step: the left Alt"
    expect_colour $right_alt "$tested" "$step: the right Alt"
    is_colour $a_key "$tested" || fail "$step: the keyboard left the screen"
    shot 06-keyboard-mnemonic
    xdotool key ctrl+shift+p
    skip_comment "Keyboard Test" 07-keyboard-comment

    step="the mouse"
    view "MouseTestFrontend::OperatorView::TestPrompt"
    # The targets' red middles, the picture's keys and wheel, and the box of the up arrow.
    target_one="574 284"
    target_two="957 284"
    left_key="705 540"
    right_key="815 540"
    wheel="760 545"
    for place in "$target_one" "$target_two" "$left_key" "$right_key" "$wheel"; do
        expect_colour $place "$untested" "$step: an unused part"
    done
    shot 08-mouse
    # Whether the accent blue of the arrows shows in the 24 x 24 box above the wheel.
    arrow_shown() {
        local box
        box=$(import -window root -crop "24x24+$((wx + 748))+$((wy + 474))" -depth 8 txt:- 2>/dev/null)
        [[ ${box^^} == *"#0D1BB5"* ]]
    }
    arrow_shown && fail "$step: an arrow before the wheel turned"
    # A right click on a target lights it, and the picture's right key through it.
    act xdotool mousemove $((wx + 574)) $((wy + 284)) click 3
    expect_colour $target_one "$tested" "$step: the right-clicked target"
    expect_colour $right_key "$tested" "$step: the right key"
    is_colour $left_key "$untested" || fail "$step: the left key lit by a right click"
    is_colour $target_two "$untested" || fail "$step: the other target lit"
    # A left click on the background lights the left key.
    act xdotool mousemove $((wx + 400)) $((wy + 700)) click 1
    expect_colour $left_key "$tested" "$step: the left key"
    # A turn up shows the up arrow for a moment.
    xdotool click 4
    wait_for 30 arrow_shown || fail "$step: no arrow after the wheel turned up"
    shot_now 09-mouse-wheel
    wait_for 30 eval '! arrow_shown' || fail "$step: the arrow stayed"
    is_colour $wheel "$untested" || fail "$step: the wheel lit by a turn"
    shot 10-mouse-used
    # "&Pass", clicked.
    click_at $((wx + 800)) $((wy + 952))
    skip_comment "Mouse Test" 11-mouse-comment

    step="the USB ports"
    view "UsbTestFrontend::OperatorView::WaitingForStart"
    shot 12-usb-start
    xdotool key ctrl+shift+space
    view "UsbTestFrontend::OperatorView::WaitingForInput"
    # The row's icon: its stem blue with a device in the port, grey without.
    port_icon="650 190"
    hub plugged empty
    expect_colour $port_icon 0d1bb5 "$step: the plugged port's icon"
    shot 13-usb-plugged
    hub empty empty
    expect_colour $port_icon 4c4c4c "$step: the empty port's icon"
    shot 14-usb-unplugged
    xdotool key ctrl+shift+p
    skip_comment "USB Test" 15-usb-comment

    step="the session's report"
    wait_reports 1
    report=$(newest_report)
    cp "$report" "$out/input-tests.xml"
    for test in keyboard pointing_device usb_ports; do
        [[ $(status_of "$report" $test) == successful ]] || fail "$step: $test: $(xpath "$report" "$(group $test)")"
    done
    ports="//entries[@name='usb_ports']/entries[@name='usb_port']"
    [[ $(xpath "$report" "count($ports)") == 1 ]] || fail "$step: the ports: $(xpath "$report" "//entries[@name='usb_ports']")"
    [[ $(xpath "$report" "string($ports/entry[@name='type'])") == 3.0 ]] || fail "$step: the port's type"
    [[ $(xpath "$report" "string($ports/entry[@name='speed'])") == 5000 ]] || fail "$step: the port's speed"
    secret_exit
fi

if in_part de; then
    step="the German compact keyboard"
    # The server's keyboard German before the program starts, so that Ä has a key of its own:
    # for a key the map lacks xdotool maps one for a moment, and under load the program may
    # read the map back only once it was undone, hearing no Ä. (The server never resets, so
    # the map stays when the last client leaves.)
    setxkbmap de || fail "$step: no German keyboard map"
    start_input de --test-keyboard --test-keyboard-language=de --test-keyboard-form-factor=compact
    xdotool key --window "$window" alt+a
    view "KeyboardTestFrontend::OperatorView::RequestOperatorAttention"
    xdotool key ctrl+shift+space
    view "KeyboardTestFrontend::OperatorView::Listening"
    # The ISO block's Ä, two keys left of the tall Enter, on the narrower keyboard without keypad.
    umlaut_a="881 508"
    expect_colour $umlaut_a "$untested" "$step: Ä before its press"
    is_colour 1180 470 "$untested" && fail "$step: a key where the keypad would be"
    xdotool key adiaeresis
    log_has "Key release: Key_Adiaeresis"
    expect_colour $umlaut_a "$tested" "$step: Ä"
    shot 16-german-compact
    xdotool key ctrl+shift+f
    skip_comment "Keyboard Test" 17-german-comment
    secret_exit
fi
end_steps
