#!/usr/bin/env bash
# Drives the wizard's widget demo on an X server of its own with a compositing manager:
# buttons at rest, hovered, pressed and disabled, the focus frame after Tab, the red border
# of fields in error, the three progress colours, checked and hovered cards, and the
# dimmed window behind a question. Each screenshot is read back at the points the demo
# names.
set -uo pipefail
demo=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb
failures=0
step=start
source "$(dirname "$0")/../../Gui/Xvfb/demo-driver.sh"

# The colour (six upper-case hex digits) of the screenshot $1 at the demo's point $2.
colour_at() {
    local x y
    read -r x y <<<"${at[$2]}"
    convert "$out/$1.png" -format '%[hex:p{'"$x,$y"'}]' info: | cut -c1-6
}
# Fails the step when the screenshot $1 is not of colour $3 at point $2.
want_colour() {
    local got
    got=$(colour_at "$1" "$2")
    [[ ${got^^} == "${3^^}" ]] || fail "$1: $2 is #$got, wanted #$3"
}
# As want_colour, for colours drawn translucent or antialiased: each channel within $4.
near_colour() {
    local got i a b
    got=$(colour_at "$1" "$2")
    for i in 0 2 4; do
        a=$((16#${got:i:2}))
        b=$((16#${3:i:2}))
        ((a - b <= $4 && b - a <= $4)) || { fail "$1: $2 is #$got, wanted about #$3"; return; }
    done
}

read_places
# The pointer starts in the middle of the screen: away from every widget first. The move
# need not change the screen (the middle may be over nothing), so the shot only waits for
# a still screen once the demo has seen the move.
xdotool mousemove --sync 1000 750
round_trip
shot rest
want_colour rest default-fill 0D1BB5
want_colour rest disabled-fill FFFFFF
want_colour rest edit-border E60006
want_colour rest combo-border E60006
want_colour rest chunk-0 0D1BB5
want_colour rest chunk-1 E60006
want_colour rest chunk-2 00A525
want_colour rest checked-border 0D1BB5
want_colour rest advanced-border D0CECE
want_colour rest window-white FFFFFF

act move hover
shot hovered-button
want_colour hovered-button hover-fill F1F1FF

act xdotool mousemove ${at[press]} mousedown 1
shot pressed-button
# Nearly clear over white.
near_colour pressed-button pressed-fill FFFFFF 2
xdotool mouseup 1

act move advanced
shot hovered-card
want_colour hovered-card advanced-border 0D1BB5

click focus-start
settle ""
key Tab
expect focus=Button
shot focus-frame
want_colour focus-frame focus-top BB86FC

echo question >&"${DEMO[1]}"
while next_line; do
    [[ $line == DIALOG ]] && break
    read -r _ name x y <<<"$line"
    at[$name]="$x $y"
done
shot dimmed
# White behind black at 100 of 255.
near_colour dimmed dimmed 9B9B9B 3
want_colour dimmed card FFFFFF
click yes
next_line
[[ $line == "ANSWER yes" ]] || fail "the question answered: $line"

step=exceptions
echo exceptions >&"${DEMO[1]}"
next_line
[[ $line == EXCEPTIONS ]] || fail "no exceptions dialog: $line"
shot exceptions
near_colour exceptions dimmed 9B9B9B 3
xdotool key Return
next_line
[[ $line == "CLOSED 1" ]] || fail "the exceptions dialog closed with: $line"
finish_demo
