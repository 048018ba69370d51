#!/usr/bin/env bash
# Time from program start to the end of drive-info on the built-in demo machine, five runs
# per fixed demo drive, with the median. Usage: bench/program_start.sh <build dir>
set -euo pipefail
build=${1:-build/release}
program="$build/eraser/quillmere"
unset WINAPI_MACHINE
for drive in 0 1 2; do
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
