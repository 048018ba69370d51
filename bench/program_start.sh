#!/usr/bin/env bash
# Time from program start to the end of drive-info on the built-in demo machine, five runs
# per fixed demo drive, with the median. Usage: bench/program_start.sh <build dir>
set -euo pipefail
build=${1:-build/release}
program="$build/eraser/quillmere"
if [ ! -x "$program" ]; then
  echo "program_start.sh: $program is not built (cmake --build --preset release --target quillmere)" >&2
  exit 2
fi
unset WINAPI_MACHINE
# A first start makes the demo machine when there is none yet; it is not timed. Its drive
# list names the fixed drives: every drive but the removable stick.
"$program" --drive-info='\\.\PhysicalDrive0' > /dev/null
drives_json="${TMPDIR:-/tmp}/winapi-demo-machine-$(id -u)/drives.json"
mapfile -t drives < <(python3 - "$drives_json" <<'PY'
import json
import sys

with open(sys.argv[1]) as listing:
    drives = json.load(listing)["drives"]
for number in sorted(d["number"] for d in drives if not d.get("removable", False)):
    print(number)
PY
)
if [ ${#drives[@]} -eq 0 ]; then
  echo "program_start.sh: no fixed drive in $drives_json" >&2
  exit 1
fi
for drive in "${drives[@]}"; do
  times=()
  for run in 1 2 3 4 5; do
    start=$(date +%s%N)
    "$program" --drive-info="\\\\.\\PhysicalDrive${drive}" >/dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000000 )))
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
  echo "PhysicalDrive${drive}: runs ${times[*]} ms, median ${median} ms"
done
