#!/bin/bash
# Image application against wimlib-imagex: a generated tree of FILES files (default 20,000,
# 1 KiB to 64 MiB, SIZE_MIB in all, default 1024; half of the files compressible text, half
# random bytes) is captured once with LZX, then `wimlib-imagex apply` and bench_WimApply
# (our apply_wim_image, progress and log callbacks on, through the WIM API stand-in) each
# apply it into an empty folder ROUNDS times (default 3). Prints each run, the medians of the
# time and the rate (MB/s of file data), the median peak memory (GNU time's %M) and our time
# over theirs.
#
#   bench/wim_apply.sh [build dir]     (default build/release)
#
# Scratch space: about three times SIZE_MIB under TMPDIR, removed at the end.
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
rounds=${ROUNDS:-3}
files=${FILES:-20000}
size_mib=${SIZE_MIB:-1024}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

scratch=$(mktemp -d)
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

run() { # label, then the command; prints seconds and peak KiB
    local out
    out=$( { /usr/bin/time -f "%e %M" "$@" >/dev/null; } 2>&1 | tail -1)
    echo "$out"
}

declare -a theirs_s theirs_m ours_s ours_m
for ((r = 1; r <= rounds; ++r)); do
    rm -rf "$scratch/target" && mkdir "$scratch/target"
    read -r s m < <(run wimlib-imagex apply "$scratch/bench.wim" 1 "$scratch/target")
    theirs_s+=("$s"); theirs_m+=("$m")
    echo "round $r: wimlib-imagex apply  ${s} s  peak ${m} KiB"
    rm -rf "$scratch/target" "$machine/drives/W" && mkdir "$machine/drives/W"
    read -r s m < <(WINAPI_MACHINE=$machine run "$program" "$scratch/bench.wim")
    ours_s+=("$s"); ours_m+=("$m")
    echo "round $r: bench_WimApply       ${s} s  peak ${m} KiB"
done
rm -rf "$machine/drives/W"

t=$(echo "${theirs_s[*]}" | median); tm=$(echo "${theirs_m[*]}" | median)
o=$(echo "${ours_s[*]}" | median); om=$(echo "${ours_m[*]}" | median)
awk -v b="$bytes" -v t="$t" -v o="$o" -v tm="$tm" -v om="$om" -v n="$rounds" 'BEGIN {
    printf "medians of %d: wimlib-imagex apply %.2f s (%.0f MB/s, peak %d KiB); bench_WimApply %.2f s (%.0f MB/s, peak %d KiB); ours/theirs %.3f\n",
        n, t, b / 1e6 / t, tm, o, b / 1e6 / o, om, o / t
}'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
