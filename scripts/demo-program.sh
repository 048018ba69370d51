#!/usr/bin/env bash
# Sets up the machine, builds the eraser in the release preset and runs it on the built-in
# demo machine with the given options (run.sh and run-gui.sh choose the front end).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/release-build.sh
release_build quillmere
program=build/release/eraser/quillmere
demo="${TMPDIR:-/tmp}/winapi-demo-machine-$(id -u)"
# The demo machine, unless WINAPI_MACHINE names another machine folder, which is taken as it
# is (the program refuses one that does not exist).
machine=${WINAPI_MACHINE:-$demo}
# The demo machine, made on first use, brings its own options file: reports go to its stick
# and applied settings into that file, never into the home folder. A drive probe makes it.
if [ "$machine" = "$demo" ] && [ ! -f "$demo/qjv-options.cfg" ]; then
  "$program" '--drive-info=\\.\PhysicalDrive0' >/dev/null 2>&1 || true
fi
config=()
if [ -f "$machine/qjv-options.cfg" ]; then
  config=("--config-path=$machine/qjv-options.cfg")
fi
exec bash scripts/session-bus.sh "$program" --raid-skip "${config[@]}" "$@"
