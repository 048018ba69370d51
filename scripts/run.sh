#!/usr/bin/env bash
# Sets up the machine, builds the eraser in the release preset and runs it on the
# built-in demo machine: the information of each fixed demo drive.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quillmere
# The demo machine is the stand-in's own; a machine chosen by the caller would not be.
unset WINAPI_MACHINE
for drive in 0 1 2; do
  build/release/eraser/quillmere --drive-info="\\\\.\\PhysicalDrive${drive}"
done
