#!/usr/bin/env bash
# Sets up the machine, builds the eraser in the release preset and runs its text mode
# on the built-in demo machine, in this terminal.
set -euo pipefail
exec bash "$(dirname "$0")/demo-program.sh" --console "$@"
