#!/usr/bin/env bash
# Runs a program on a session bus made for the run when none is set, as the run scripts
# start their programs: without one, libdbus (Qt's accessibility bridge, for one) starts
# dbus-launch and a bus daemon that outlive the program. The bus ends with the program,
# whose exit code is the script's.
#   session-bus.sh <program> [<argument>...]
set -euo pipefail
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec "$@"
fi
# Its daemon through session-bus-daemon.sh: as root in a container it would say on every
# start that it cannot raise its descriptor limit.
exec dbus-run-session --dbus-daemon="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/session-bus-daemon.sh" -- "$@"
