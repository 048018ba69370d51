#!/bin/bash
# The builder's product package at the size of a shipped one (SIZE_MIB, default 65): the
# package this build carries, grown by incompressible files in the eraser's folder. Its
# product folder extracted by our Package::extractDirectory (bench_PackageExtract, the
# archive mapped as the builder maps its resource) beside `unzip -q` of the same package,
# ROUNDS times each (default 5), with the medians and the ratio; then the peak memory (GNU
# time's %M) of `stavenholt list` in a builder carrying that package (made by `embed`) and in
# the bare builder (a copy whose package is a placeholder).
#
#   bench/package.sh [build dir]     (default build/release)
set -euo pipefail

build=${1:-build/release}
stavenholt=$build/builder/stavenholt
extract=$build/bench/bench_PackageExtract
for program in "$stavenholt" "$extract"; do
    if [[ ! -x $program ]]; then
        echo "build $program first (cmake --preset release && cmake --build --preset release --target stavenholt bench_PackageExtract)" >&2
        exit 2
    fi
done
for tool in unzip objcopy python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (bash scripts/setup.sh installs it)" >&2; exit 2; }
done
rounds=${ROUNDS:-5}
size_mib=${SIZE_MIB:-65}
since() { awk -v now="$(date +%s.%N)" -v start="$1" 'BEGIN { printf "%.3f", now - start }'; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
export WINAPI_MACHINE=$scratch/machine XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$WINAPI_MACHINE" "$XDG_RUNTIME_DIR"
objcopy --dump-section .rsrc.10.2="$scratch/built.zip" "$stavenholt" "$scratch/unused"
python3 - "$scratch/built.zip" "$scratch/package.zip" "$size_mib" <<'PY'
import os, random, sys, zipfile
built, grown, size = sys.argv[1], sys.argv[2], int(sys.argv[3]) << 20
rng = random.Random(20260101)
with zipfile.ZipFile(built) as source, zipfile.ZipFile(grown, 'w', zipfile.ZIP_DEFLATED) as out:
    for entry in source.infolist():
        out.writestr(entry, source.read(entry))
    index = 0
    while os.path.getsize(grown) < size - (4 << 20):
        out.writestr('output\\quillmere\\filler-%d.bin' % index, rng.randbytes(4 << 20))
        out.fp.flush()
        index += 1
PY
echo "package: $(stat -c %s "$scratch/package.zip") bytes, $(unzip -l "$scratch/package.zip" | tail -1)"

ours=()
theirs=()
for ((i = 1; i <= rounds; i++)); do
    rm -rf "$scratch/a" "$scratch/b"
    mkdir "$scratch/a" "$scratch/b"
    sync
    start=$(date +%s.%N)
    "$extract" "$scratch/package.zip" 'output/' "$scratch/a" >/dev/null
    ours+=("$(since "$start")")
    sync
    start=$(date +%s.%N)
    # Exit 1: unzip warns that the names use backslashes, and writes them all the same.
    unzip -q "$scratch/package.zip" -d "$scratch/b" 2>/dev/null || [[ $? == 1 ]]
    theirs+=("$(since "$start")")
    echo "round $i: extractDirectory ${ours[-1]} s, unzip -q ${theirs[-1]} s"
done
# unzip keeps the backslashes of names an archiver on Windows did not write.
cmp -s "$scratch/a/quillmere/quillmere" "$scratch/b/output\\quillmere\\quillmere" \
    || { echo "the two extractions differ" >&2; exit 1; }
our=$(printf '%s ' "${ours[@]}" | median)
theirs_median=$(printf '%s ' "${theirs[@]}" | median)
echo "medians: extractDirectory $our s, unzip -q $theirs_median s, ours/theirs $(awk -v a="$our" -v b="$theirs_median" 'BEGIN { printf "%.2f", a / b }')"

"$stavenholt" embed --file "$scratch/package.zip" --destination "$scratch/stavenholt" >/dev/null 2>&1
printf 'none' >"$scratch/none.bin"
objcopy --update-section .rsrc.10.2="$scratch/none.bin" "$stavenholt" "$scratch/bare"
for program in stavenholt bare; do
    peaks=()
    for ((i = 1; i <= rounds; i++)); do
        /usr/bin/time -f %M -o "$scratch/peak" "$scratch/$program" list >/dev/null 2>&1 || true
        peaks+=("$(tail -1 "$scratch/peak")")
    done
    echo "peak RSS of $program list: $(printf '%s ' "${peaks[@]}" | median) KiB (median of $rounds)"
done
