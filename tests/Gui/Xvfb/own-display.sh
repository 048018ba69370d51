#!/usr/bin/env bash
# Runs a command on an X server of its own: Xvfb takes a free display number itself and
# tells it (-displayfd), so scripts run side by side never meet on one display. It listens
# on the abstract socket alone: one of another network namespace may take the same number,
# and a socket file of that name would then lead to whichever server made it last. It never
# resets: a server resets when its last client leaves, and a client connecting meanwhile
# (the next xdotool of a script, the program at its start) is refused; each reset also
# compiles the keymap again into a file named after the display.
# Arguments: the screen (WIDTHxHEIGHTxDEPTH, or several joined by commas for a server with
# more than one), the command and its arguments.
set -uo pipefail
screens=()
IFS=, read -ra sizes <<<"$1"
for i in "${!sizes[@]}"; do
    screens+=(-screen "$i" "${sizes[$i]}")
done
shift
log=$(mktemp)
coproc XVFB { exec Xvfb -displayfd 1 "${screens[@]}" -nolisten tcp -nolisten unix -noreset 2>"$log"; }
xvfb=$XVFB_PID
finish() {
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    rm -f "$log"
}
trap finish EXIT
trap 'exit 143' TERM INT
# The number comes once the server takes connections.
if ! read -r -t 30 display <&"${XVFB[0]}" || [[ ! $display =~ ^[0-9]+$ ]]; then
    echo "Xvfb did not start:" >&2
    cat "$log" >&2
    exit 1
fi
DISPLAY=:$display "$@"
