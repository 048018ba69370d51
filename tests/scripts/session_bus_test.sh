#!/usr/bin/env bash
# The run scripts' session bus (scripts/session-bus.sh), on an X server of the caller's
# (own-display.sh): a program that asks for the session bus where none is set finds one,
# its exit code is kept, and no bus process outlives it; started bare, libdbus autolaunches
# dbus-launch and a bus daemon that stay behind. The processes a run leaves are told by a
# mark in their environment.
set -uo pipefail
helper=$(cd "$(dirname "$0")/../../scripts" && pwd)/session-bus.sh
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
# What libdbus does for a program of ours: connect to the session bus and ask it something.
probe=(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus
    org.freedesktop.DBus.GetId)
# The bus processes still running that a run with this mark started.
left_by() {
    local dir name
    for dir in /proc/[0-9]*; do
        read -r name 2>/dev/null <"$dir/comm" || continue
        case $name in
        dbus-launch | dbus-daemon | at-spi-bus-laun | at-spi2-registr) ;;
        *) continue ;;
        esac
        grep -qz "^QM_BUS_MARK=$1\$" "$dir/environ" 2>/dev/null && echo "${dir#/proc/}"
    done
}
# Polls, with a deadline, until the run's bus processes are gone.
gone() {
    local deadline=$((SECONDS + 10))
    while [[ -n $(left_by "$1") ]] && ((SECONDS < deadline)); do sleep 0.1; done
    [[ -z $(left_by "$1") ]]
}

bare=bare-$$
QM_BUS_MARK=$bare "${probe[@]}" >/dev/null 2>&1
left=$(left_by "$bare")
if [[ -z $left ]]; then
    echo "SKIP of the bare run's check: libdbus here autolaunched no bus (no dbus-launch?)"
else
    echo "a bare run left $(echo $left | wc -w) bus processes behind, as the run scripts did"
    # Ours to end: the bare run started them.
    kill $left 2>/dev/null
fi

wrapped=wrapped-$$
QM_BUS_MARK=$wrapped bash "$helper" "${probe[@]}" >/dev/null 2>&1 || fail "the program found no session bus"
gone "$wrapped" || fail "bus processes outlived the program: $(left_by "$wrapped" | xargs -r ps -o pid=,comm= -p)"
kill $(left_by "$wrapped") 2>/dev/null
QM_BUS_MARK=$wrapped bash "$helper" sh -c 'exit 7' 2>"$XDG_RUNTIME_DIR/said"
code=$?
[[ $code == 7 ]] || fail "the program's exit code 7 came back as $code"
# The bus says nothing of its own on a start that went well: not, as root in a container,
# that it could not raise its descriptor limit.
[[ ! -s $XDG_RUNTIME_DIR/said ]] || fail "the run's bus said: $(cat "$XDG_RUNTIME_DIR/said")"
# Whatever else the daemon says still passes.
said=$(QM_BUS_MARK=$wrapped bash "$(dirname "$helper")/session-bus-daemon.sh" --no-such-option 2>&1)
[[ $said == *--print-address* ]] || fail "the daemon's own complaint was swallowed: [$said]"
# A bus the caller has is the program's: none is made.
mine=$(QM_BUS_MARK=$wrapped DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent bash "$helper" sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS"')
[[ $mine == unix:path=/nonexistent ]] || fail "the caller's bus was replaced by $mine"
exit $((failures > 0))
