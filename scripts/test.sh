#!/usr/bin/env bash
# Sets up the machine, checks the layers, builds the dev preset (sanitizers on) and runs every test.
# The run's output stays in build/dev/ctest.log; its times follow it (scripts/ci_times.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_layers.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
status=0
ctest --preset dev -j "$(nproc)" --timeout 300 2>&1 | tee build/dev/ctest.log || status=$?
bash scripts/ci_times.sh build/dev/ctest.log || true
exit "$status"
