#!/usr/bin/env bash
# Sets up the machine, builds the eraser in the release preset and opens its graphical
# window on the built-in demo machine, on the display that DISPLAY names. Ends with the
# program's exit code once the window is closed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-gui.sh: no display; set DISPLAY (an X server, Xvfb for instance) or use scripts/run.sh" >&2
  exit 4
fi
exec bash scripts/demo-program.sh "$@"
