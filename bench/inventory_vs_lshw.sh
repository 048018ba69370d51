#!/usr/bin/env bash
# The start-up inventory beside lshw on the same machine: bench_InventoryBench (a build
# tree's), then lshw -json -quiet timed over the same number of runs.
set -euo pipefail
build="${1:-build/release}"
bench="$build/bench/bench_InventoryBench"
if [ ! -x "$bench" ]; then
  echo "inventory_vs_lshw.sh: $bench is not built (cmake --build --preset release --target bench_InventoryBench)" >&2
  exit 2
fi
if ! command -v lshw > /dev/null; then
  echo "inventory_vs_lshw.sh: lshw is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
"$bench" --benchmark_repetitions=1
runs=10
start=$(date +%s%N)
for _ in $(seq $runs); do
  if ! lshw -json -quiet > /dev/null 2>&1; then
    echo "inventory_vs_lshw.sh: lshw -json -quiet failed" >&2
    exit 1
  fi
done
end=$(date +%s%N)
echo "lshw -json -quiet: $(( (end - start) / runs / 1000000 )) ms per run (median not taken; mean of $runs)"
