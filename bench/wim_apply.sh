#!/bin/bash
# Image application against wimlib-imagex: a generated tree of FILES files (default 20,000,
# 1 KiB to 64 MiB, SIZE_MIB in all, default 1024; half of the files compressible text, half
# random bytes) is captured once with LZX, then `wimlib-imagex apply` and bench_WimApply
# (our apply_wim_image, progress and log callbacks on, through the WIM API stand-in) each
# apply it into an empty folder, in PAIRS interleaved pairs (default 10; the first of a pair
# alternates), whole processes timed. Prints each pair with its ratio and the load average,
# then the median of the per-pair time ratios (ours over theirs; a median of separate runs
# swings with the machine's load), the medians of the times, rates and peak memories (GNU
# time's %M) and the ratio of the peak memories.
#
#   bench/wim_apply.sh [build dir]     (default build/release)
#
# Run it under `taskset -c` to give both the same processors. Scratch space: about three
# times SIZE_MIB in /dev/shm (SCRATCH to change), removed at the end.
set -euo pipefail

build=${1:-build/release}
program=$build/bench/bench_WimApply
if [[ ! -x $program ]]; then
    echo "build $program first (cmake --preset release && cmake --build --preset release --target bench_WimApply)" >&2
    exit 2
fi
for tool in wimlib-imagex /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (bash scripts/setup.sh installs it)" >&2; exit 2; }
done
pairs=${PAIRS:-10}
files=${FILES:-20000}
size_mib=${SIZE_MIB:-1024}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

scratch=$(mktemp -d "${SCRATCH:-/dev/shm}/wim-apply.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
tree=$scratch/tree
machine=$scratch/machine
mkdir -p "$machine/drives"

# Sizes log-uniform between 1 KiB and 64 KiB for most files, the rest of the total in files
# of up to 64 MiB; the same tree on every run of the script.
python3 - "$tree" "$files" "$size_mib" <<'PY'
import os, random, sys
root, count, total = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) << 20
rng = random.Random(20250101)
small = [int(1024 * 64 ** rng.random()) for _ in range(count)]
big_cap = 64 << 20
while sum(small) > total:
    small.pop()
sizes, left = small, total - sum(small)
# Replace small files by big ones until the total is reached.
i = 0
while left > 0 and i < len(sizes):
    grow = min(big_cap - sizes[i], left)
    sizes[i] += grow
    left -= grow
    i += 1
rng.shuffle(sizes)
text = (b"The quick brown fox jumps over the lazy dog. 0123456789 " * 1200)
for n, size in enumerate(sizes):
    folder = os.path.join(root, "d%02d" % (n % 50), "s%03d" % (n % 997 % 40))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.bin" % n), "wb") as f:
        left = size
        while left > 0:
            chunk = min(left, len(text))
            f.write(text[:chunk] if n % 2 == 0 else rng.randbytes(chunk))
            left -= chunk
PY
bytes=$(du -sb --apparent-size "$tree" | cut -f1)
count=$(find "$tree" -type f | wc -l)
echo "tree: $count files, $bytes bytes"
wimlib-imagex capture "$tree" "$scratch/bench.wim" bench --compress=LZX >/dev/null
echo "image: $(stat -c %s "$scratch/bench.wim") bytes (LZX)"
rm -rf "$tree"

# run: one whole process timed, as the pairs of both image benchmarks time it.
source "$(dirname "${BASH_SOURCE[0]}")/timed-run.sh"
# Their folder as deep as ours: every file's path is looked up afresh by each of its calls.
theirs() {
    rm -rf "$scratch/peer/drives/W" && mkdir -p "$scratch/peer/drives/W"
    run wimlib-imagex apply "$scratch/bench.wim" 1 "$scratch/peer/drives/W"
}
ours() {
    rm -rf "$machine/drives/W" && mkdir "$machine/drives/W"
    WINAPI_MACHINE=$machine run "$program" "$scratch/bench.wim"
}

declare -a theirs_s theirs_m ours_s ours_m ratios
for ((p = 1; p <= pairs; ++p)); do
    os= ts=
    # In this shell, one after the other: a step's clean-up never overlaps the next one.
    if ((p % 2)); then
        ours > "$scratch/ours.txt"; theirs > "$scratch/theirs.txt"
    else
        theirs > "$scratch/theirs.txt"; ours > "$scratch/ours.txt"
    fi
    read -r os om < "$scratch/ours.txt"; read -r ts tm < "$scratch/theirs.txt"
    [[ -n ${os:-} && -n ${ts:-} ]] || exit 1
    theirs_s+=("$ts"); theirs_m+=("$tm"); ours_s+=("$os"); ours_m+=("$om")
    ratio=$(awk -v o="$os" -v t="$ts" 'BEGIN { printf "%.3f", o / t }')
    ratios+=("$ratio")
    echo "pair $p: bench_WimApply ${os} s peak ${om} KiB, wimlib-imagex apply ${ts} s peak ${tm} KiB, ours/theirs $ratio (load $(cut -d' ' -f1-3 /proc/loadavg))"
done
rm -rf "$machine/drives/W" "$scratch/peer"

t=$(echo "${theirs_s[*]}" | median); tm=$(echo "${theirs_m[*]}" | median)
o=$(echo "${ours_s[*]}" | median); om=$(echo "${ours_m[*]}" | median)
r=$(echo "${ratios[*]}" | median)
lo=$(echo "${ratios[*]}" | tr ' ' '\n' | sort -g | head -1); hi=$(echo "${ratios[*]}" | tr ' ' '\n' | sort -g | tail -1)
awk -v b="$bytes" -v t="$t" -v o="$o" -v tm="$tm" -v om="$om" -v n="$pairs" -v r="$r" -v lo="$lo" -v hi="$hi" 'BEGIN {
    printf "median of %d per-pair ratios, ours/theirs time %.3f (min %.3f, max %.3f)\n", n, r, lo, hi
    printf "medians: wimlib-imagex apply %.3f s (%.0f MB/s, peak %d KiB); bench_WimApply %.3f s (%.0f MB/s, peak %d KiB); ours/theirs memory %.2f\n",
        t, b / 1e6 / t, tm, o, b / 1e6 / o, om, om / tm
}'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc --all) cores, $(nproc) of them given to this run"
