#!/usr/bin/env bash
# Sets up the machine, builds the start-up program in the release preset and runs it on the
# stand-in's demo machine: a dry run (its default), whose window opens on $DISPLAY. Its steps
# that need a restored system fail there and wait for a click on Skip; the count-down at the
# end closes it. Prints its log and exits with its code.
set -euo pipefail
cd "$(dirname "$0")/.."
# Its steps wait for the user's clicks: without a display nobody could give them.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-startup.sh: no display; set DISPLAY (an X server, Xvfb for instance)" >&2
  exit 4
fi
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target TovStartup
unset WINAPI_MACHINE
program=$PWD/build/release/startup/TovStartup
temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT
status=0
TMPDIR=$temp "$program" "$@" || status=$?
cat "$temp/debug.txt"
exit "$status"
