#!/bin/bash
# The memory stress test's pass over 1 GiB beside a plain memcpy fill and memcmp check of
# the same buffer (bench_MemoryStressBench: ROUNDS rounds, default 3, the two interleaved in
# a random order so that neither always runs first; medians) and sysbench's own memory
# write and read, all pinned to the same processors with taskset (CPUS, default 12,13: the
# machine is shared). Prints each median wall and processor time, the pass's ratio to the
# plain loop and the peak RSS.
#
#   bench/memory_bandwidth.sh [build dir]   build dir default: build/release
set -euo pipefail
build=${1:-build/release}
cpus=${CPUS:-12,13}
bench=$build/bench/bench_MemoryStressBench
[[ -x $bench ]] || { echo "build $bench first (cmake --build $build --target bench_MemoryStressBench)" >&2; exit 1; }
command -v sysbench >/dev/null || { echo "sysbench is missing (scripts/setup.sh installs it)" >&2; exit 1; }

echo "processors: $cpus; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
json=$(mktemp)
trap 'rm -f "$json"' EXIT
taskset -c "$cpus" "$bench" --benchmark_format=json --benchmark_repetitions="${ROUNDS:-3}" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true >"$json" 2>/dev/null
python3 - "$json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
pass_, plain = runs["BM_WorkerPass"], runs["BM_PlainFillAndCheck"]
for name, b in (("worker pass (fill + check)", pass_), ("plain memcpy + memcmp", plain)):
    print(f"{name:28s} {b['real_time']:8.0f} ms per GiB ({b['cpu_time']:.0f} ms processor)"
          f"  {b['bytes_per_second'] / 2**30:6.2f} GiB/s moved")
print(f"pass / plain loop time       {pass_['real_time'] / plain['real_time']:.2f}x"
      f" (processor {pass_['cpu_time'] / plain['cpu_time']:.2f}x; limit 1.2x)")
print(f"peak RSS                     {pass_['peak_rss_MiB']:.0f} MiB")
PY
for oper in write read; do
    rate=$(taskset -c "$cpus" sysbench memory --threads=1 --memory-block-size=1M --memory-total-size=16G \
        --memory-oper=$oper run | sed -n 's/.*(\([0-9.]*\) MiB\/sec).*/\1/p')
    awk -v o="$oper" -v r="$rate" 'BEGIN { printf "sysbench memory %-5s        %8.0f MiB/s  %6.2f GiB/s\n", o, r, r / 1024 }'
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
