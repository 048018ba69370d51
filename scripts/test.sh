#!/usr/bin/env bash
# Sets up the machine, checks the layers, builds the dev preset (sanitizers on), checks that no
# two files of one target share a file-local name, and runs every test.
# The run's output stays in build/dev/ctest.log; its times follow it (scripts/ci_times.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_layers.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
bash scripts/check_namesakes.sh build/dev
status=0
# Every process the tests start inherits this mark, also daemons that leave their parent.
run_mark="QM_TEST_RUN=$$-$(date +%s%N)"
export "${run_mark?}"
ctest --preset dev -j "$(nproc)" --timeout 300 2>&1 | tee build/dev/ctest.log || status=$?
bash scripts/ci_times.sh build/dev/ctest.log || true
# A test stops what it started: whatever still carries the mark after a grace of ten seconds
# (a server told to stop may take a moment) is reported and ended.
marked() {
  left=()
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [[ $pid == "$$" || $pid == "$BASHPID" ]] && continue
    grep -qzx -- "$run_mark" "$environ" 2>/dev/null && left+=("$pid")
  done
  return 0
}
for _ in $(seq 20); do
  marked
  [ ${#left[@]} -eq 0 ] && break
  sleep 0.5
done
if [ ${#left[@]} -gt 0 ]; then
  echo "Processes the tests left running (now ended):"
  ps -o pid,ppid,etime,args -p "$(IFS=,; echo "${left[*]}")" || true
  kill "${left[@]}" 2>/dev/null || true
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
