#!/usr/bin/env bash
# Sets up the machine, builds the start-up program in the release preset and runs it on the
# stand-in's demo machine: a dry run (its default), whose window opens on $DISPLAY, else on
# an X server of its own. Its steps that need a restored system fail there and wait for a
# click on Skip; the count-down at the end closes it. Prints its log and exits with its code.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target TovStartup
unset WINAPI_MACHINE
program=$PWD/build/release/startup/TovStartup
temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT
status=0
if [[ -n ${DISPLAY:-} ]]; then
  TMPDIR=$temp "$program" "$@" || status=$?
else
  TMPDIR=$temp xvfb-run -a "$program" "$@" || status=$?
fi
cat "$temp/debug.txt"
exit "$status"
