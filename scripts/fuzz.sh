#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan, UBSan) and runs every fuzz target for
# the given number of seconds (default 600) or 10 million executions, whichever comes first,
# starting from its corpus under tests/fuzz/corpus/<target>/. New interesting inputs go to
# build/fuzz/corpus/<target>/; a crash, leak, time-out (over 1 s for one input) or memory
# blow-up is written to tests/fuzz/crashes/<target>/, where the dev build's CTest replays
# it. Prints per target: executions, coverage, crashes, hangs.
#   scripts/fuzz.sh [seconds per target] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true
jobs="${QM_FUZZ_JOBS:-4}"

cmake --preset fuzz > /dev/null

targets=("$@")
# Named targets build alone: a full clang tree beside the dev build is slow on a shared machine.
build_targets=(fuzz_all)
if [ ${#targets[@]} -gt 0 ]; then
  build_targets=("${targets[@]/#/fuzz_}")
fi
cmake --build --preset fuzz -j "${QM_FUZZ_BUILD_JOBS:-4}" --target "${build_targets[@]}"

if [ ${#targets[@]} -eq 0 ]; then
  for src in tests/fuzz/*.cpp; do
    name="$(basename "$src" .cpp)"
    [ "$name" = FuzzReplayMain ] && continue
    targets+=("${name%Fuzz}")
  done
fi

run_one() {
  local name="$1" seconds="$2"
  local corpus="build/fuzz/corpus/$name" crashes="tests/fuzz/crashes/$name" log="build/fuzz/logs/$name.log"
  mkdir -p "$corpus" "$crashes" "build/fuzz/logs"
  # Seeds first, so the run starts from the drives' own answers.
  cp -n "tests/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
  local status=0
  UBSAN_OPTIONS="suppressions=$PWD/tests/fuzz/ubsan.supp:halt_on_error=1:print_stacktrace=1" \
  "build/fuzz/tests/fuzz/fuzz_$name" "$corpus" -max_total_time="$seconds" -runs=10000000 -timeout=1 -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$crashes/" > "$log" 2>&1 || status=$?
  local execs cov crashes_found hangs
  execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)"
  cov="$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || echo 0)"
  crashes_found="$(find "$crashes" -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' | wc -l)"
  hangs="$(find "$crashes" -name 'timeout-*' -o -name 'slow-unit-*' | wc -l)"
  printf '%-20s executions %-12s coverage %-8s crashes %-4s hangs %-4s exit %s\n' \
    "$name" "${execs:-0}" "${cov:-0}" "$crashes_found" "$hangs" "$status"
}

pids=()
for name in "${targets[@]}"; do
  run_one "$name" "$seconds" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}"
    pids=("${pids[@]:1}")
  fi
done
wait
