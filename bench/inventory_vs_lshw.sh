#!/usr/bin/env bash
# The start-up inventory beside lshw on the same machine: bench_InventoryBench (a build
# tree's), then lshw -json -quiet timed over the same number of runs.
set -euo pipefail
build="${1:-build/release}"
"$build/bench/bench_InventoryBench" --benchmark_repetitions=1
runs=10
start=$(date +%s%N)
for _ in $(seq $runs); do lshw -json -quiet > /dev/null 2>&1; done
end=$(date +%s%N)
echo "lshw -json -quiet: $(( (end - start) / runs / 1000000 )) ms per run (median not taken; mean of $runs)"
