#!/bin/bash
# Whether the processor stress test keeps every processor it may use busy: 20 s
# (SECONDS_RUN) of the engine (bench_ProcessorLoadBench) pinned with taskset to CPUS
# (default 8-11: the machine is shared), each of those processors' busy share over the
# run from /proc/stat, then `stress-ng --cpu N --cpu-method trig` alike; the load average
# beside each.
#
#   bench/processor_load.sh [build dir]   build dir default: build/release
set -euo pipefail
build=${1:-build/release}
cpus=${CPUS:-8-11}
run=${SECONDS_RUN:-20}
bench=$build/bench/bench_ProcessorLoadBench
[[ -x $bench ]] || { echo "build $bench first (cmake --build $build --target bench_ProcessorLoadBench)" >&2; exit 1; }
command -v stress-ng >/dev/null || { echo "stress-ng is missing (scripts/setup.sh installs it)" >&2; exit 1; }
list=$(python3 -c "
import sys
out = []
for part in sys.argv[1].split(','):
    a, _, b = part.partition('-')
    out += range(int(a), int(b or a) + 1)
print(' '.join(map(str, out)))" "$cpus")
n=$(wc -w <<<"$list")

# "cpuN busy total" for each chosen processor, in jiffies.
sample() {
    for c in $list; do
        awk -v c="cpu$c" '$1 == c { busy = $2 + $3 + $4 + $7 + $8; total = busy + $5 + $6; print c, busy, total }' /proc/stat
    done
}
# The busy share of each processor between two samples, and their mean.
shares() {
    python3 - "$1" "$2" <<'PY'
import sys
a = {l.split()[0]: list(map(int, l.split()[1:])) for l in open(sys.argv[1])}
b = {l.split()[0]: list(map(int, l.split()[1:])) for l in open(sys.argv[2])}
parts = []
for cpu in a:
    busy, total = b[cpu][0] - a[cpu][0], b[cpu][1] - a[cpu][1]
    parts.append(100.0 * busy / total if total else 0.0)
print("  ".join(f"{cpu} {p:5.1f} %" for cpu, p in zip(a, parts)), f"| mean {sum(parts) / len(parts):5.1f} %")
PY
}
before=$(mktemp)
after=$(mktemp)
trap 'rm -f "$before" "$after"' EXIT

measure() {
    local name=$1
    shift
    sample >"$before"
    "$@" >/dev/null 2>&1
    sample >"$after"
    printf "%-34s %s  load %s\n" "$name" "$(shares "$before" "$after")" "$(cut -d' ' -f1-3 /proc/loadavg)"
}

echo "processors $cpus ($n), ${run} s each; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
measure "processor test engine ($n workers)" env QM_LOAD_SECONDS="$run" taskset -c "$cpus" "$bench"
measure "stress-ng --cpu $n --cpu-method trig" taskset -c "$cpus" stress-ng --cpu "$n" --cpu-method trig --timeout "${run}s"
