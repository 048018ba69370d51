#!/usr/bin/env bash
# Sets up the machine, builds the eraser in the release preset and runs it on the built-in
# demo machine with the given options (run.sh and run-gui.sh choose the front end).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/release-build.sh
release_build quillmere
# The demo machine is the stand-in's own; a machine chosen by the caller would not be.
unset WINAPI_MACHINE
program=build/release/eraser/quillmere
demo="${TMPDIR:-/tmp}/winapi-demo-machine-$(id -u)"
# The demo machine, made on first use, brings its own options file: reports go to its stick
# and applied settings into that file, never into the home folder. A drive probe makes it.
if [ ! -f "$demo/qjv-options.cfg" ]; then
  "$program" '--drive-info=\\.\PhysicalDrive0' >/dev/null 2>&1 || true
fi
config=()
if [ -f "$demo/qjv-options.cfg" ]; then
  config=("--config-path=$demo/qjv-options.cfg")
fi
exec bash scripts/session-bus.sh "$program" --raid-skip "${config[@]}" "$@"
