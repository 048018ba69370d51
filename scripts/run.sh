#!/usr/bin/env bash
# Sets up the machine, builds the eraser in the release preset and runs its text mode
# on the built-in demo machine, in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quillmere
# The demo machine is the stand-in's own; a machine chosen by the caller would not be.
unset WINAPI_MACHINE
exec build/release/eraser/quillmere --console --raid-skip "$@"
