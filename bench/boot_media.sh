#!/bin/bash
# Boot media against xorriso and wimlib-imagex, in /dev/shm so the disk is not measured:
#  - ISO: bench_BootMedia's ISO save (the ISO destination: disc-mastering stand-in over
#    libisofs, 8092-byte copy loop) of a 1 GiB content folder (a 400 MB boot WIM and many
#    small files, boot files already in place) beside `xorriso -as mkisofs -iso-level 3
#    -J` with the same two boot images (BIOS with its boot information table, EFI);
#  - WIM: bench_BootMedia's DISM mount of that WIM, one changed file and commit beside
#    `wimlib-imagex apply` and `wimlib-imagex update` of the same file, and again beside the
#    two with the applied folder removed after them, as the unmount empties ours.
# Each in PAIRS interleaved pairs (default 10; the first of a pair alternates), whole
# processes timed. Prints each pair with its ratio and the load average, then per job the
# median of the per-pair time ratios (ours over theirs; a median of separate runs swings with
# the machine's load), the medians of the seconds, MB/s (of content, or of WIM) and peak
# memory (GNU time's %M), and the ratio of the peak memories.
#
#   bench/boot_media.sh [build dir]     (default build/release)
#
# Run it under `taskset -c` to give both the same processors. Scratch space: about 4 GiB of
# /dev/shm (SCRATCH to change), removed at the end.
set -euo pipefail

build=${1:-build/release}
program=$build/bench/bench_BootMedia
if [[ ! -x $program ]]; then
    echo "build $program first (cmake --preset release && cmake --build build/release --target bench_BootMedia)" >&2
    exit 2
fi
for tool in xorriso wimlib-imagex /usr/bin/time python3 mcopy; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (bash scripts/setup.sh installs it)" >&2; exit 2; }
done
boot_images=$build/boot-images
[[ -f $boot_images/bios.img && -f $boot_images/efi-x64.img ]] || { echo "no boot images in $boot_images" >&2; exit 2; }
pairs=${PAIRS:-10}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

scratch=$(mktemp -d "${SCRATCH:-/dev/shm}/boot-media.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
machine=$scratch/machine
work=$scratch/work
content=$work/media
mkdir -p "$machine/drives" "$content/sources" "$content/EFI/Microsoft/Boot"
chmod 700 "$machine"
echo '{ "architecture": "x64" }' > "$machine/machine.json"

# The boot WIM: 400 MB of a Windows-like tree, half text, half random bytes, stored
# uncompressed as many boot WIMs of this size are; then the rest of the GiB in small files.
python3 - "$scratch/tree" "$content" <<'PY'
import os, random, sys
tree, content = sys.argv[1], sys.argv[2]
rng = random.Random(20261227)
text = b"The quick brown fox jumps over the lazy dog. 0123456789 " * 1200
def fill(path, size, n):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            chunk = min(left, len(text))
            f.write(text[:chunk] if n % 2 == 0 else rng.randbytes(chunk))
            left -= chunk
wim_bytes = 400 * 10**6
n = 0
while wim_bytes > 0:
    size = min(wim_bytes, int(4096 * 2048 ** rng.random()))
    fill(os.path.join(tree, "Windows/System32/d%02d/f%05d.dll" % (n % 40, n)), size, n)
    wim_bytes -= size
    n += 1
fill(os.path.join(tree, "Windows/System32/startnet.cmd"), 8, 0)
small_bytes = (1 << 30) - 400 * 10**6
n = 0
while small_bytes > 0:
    size = min(small_bytes, int(1024 * 64 ** rng.random()))
    fill(os.path.join(content, "Corvane/d%02d/s%02d/f%05d.bin" % (n % 50, n % 17, n)), size, n)
    small_bytes -= size
    n += 1
PY
wimlib-imagex capture "$scratch/tree" "$content/sources/boot.wim" "Boot PE" --compress=none >/dev/null
wimlib-imagex info "$content/sources/boot.wim" 1 --boot >/dev/null
rm -rf "$scratch/tree"
# The boot files are in place, so neither side copies or edits any.
echo "boot manager" > "$content/bootmgr.efi"
bytes=$(du -sb --apparent-size "$content" | cut -f1)
wim_size=$(stat -c %s "$content/sources/boot.wim")
echo "content: $(find "$content" -type f | wc -l) files, $bytes bytes; boot.wim $wim_size bytes"
cp "$boot_images/bios.img" "$boot_images/efi-x64.img" "$scratch/"
# The whole loader, as the ISO destination loads it.
bios_sectors=$(( ($(stat -c %s "$scratch/bios.img") + 511) / 512 ))

# run: one whole process timed, as the pairs of both image benchmarks time it.
source "$(dirname "${BASH_SOURCE[0]}")/timed-run.sh"
iso_theirs() {
    rm -f "$scratch/theirs.iso"
    run xorriso -as mkisofs -quiet -iso-level 3 -J -V CORVANE_WIN -o "$scratch/theirs.iso" \
        -b bios.img -no-emul-boot -boot-load-size "$bios_sectors" -boot-info-table -eltorito-alt-boot \
        -e efi-x64.img -no-emul-boot -graft-points "$content" bios.img="$scratch/bios.img" \
        efi-x64.img="$scratch/efi-x64.img"
    rm -f "$scratch/theirs.iso"
}
iso_ours() {
    rm -f "$scratch/ours.iso"
    WINAPI_MACHINE=$machine run "$program" iso "$work" "$scratch/ours.iso"
    rm -f "$scratch/ours.iso"
}
# The peer's apply and update; with "empty", the applied folder is removed inside the timed
# run as well: a DISM unmount leaves its folder empty, so that pair ends in the same state on
# both sides.
wim_peer() {
    cp "$content/sources/boot.wim" "$scratch/theirs.wim"
    rm -rf "$scratch/applied"
    printf 'wpeinit\nX:\\Corvane\\run.exe\n' > "$scratch/startnet.cmd"
    run bash -c 'wimlib-imagex apply "$1" 1 "$2" >/dev/null &&
        wimlib-imagex update "$1" 1 --command="add $3 /Windows/System32/startnet.cmd" >/dev/null &&
        if [[ $4 == empty ]]; then rm -rf "$2"; fi' _ \
        "$scratch/theirs.wim" "$scratch/applied" "$scratch/startnet.cmd" "${1:-}"
    rm -rf "$scratch/applied" "$scratch/theirs.wim"
}
wim_theirs() { wim_peer; }
wimempty_theirs() { wim_peer empty; }
wimempty_ours() { wim_ours; }
wim_ours() {
    cp "$content/sources/boot.wim" "$scratch/ours.wim"
    rm -rf "$scratch/mount" && mkdir "$scratch/mount"
    WINAPI_MACHINE=$machine run "$program" dism "$scratch/ours.wim" "$scratch/mount"
    rm -rf "$scratch/mount" "$scratch/ours.wim"
}

# job name, then PAIRS pairs of ours and theirs; prints each pair and the summary.
pairs() {
    local job=$1 who=$2 bytes=$3 p os om ts tm ratio
    local -a o_s o_m t_s t_m ratios
    for ((p = 1; p <= pairs; ++p)); do
        os= ts=
        # In this shell, one after the other: a step's clean-up never overlaps the next one.
        if ((p % 2)); then
            "${job}_ours" > "$scratch/ours.txt"; "${job}_theirs" > "$scratch/theirs.txt"
        else
            "${job}_theirs" > "$scratch/theirs.txt"; "${job}_ours" > "$scratch/ours.txt"
        fi
        read -r os om < "$scratch/ours.txt"; read -r ts tm < "$scratch/theirs.txt"
        [[ -n $os && -n $ts ]] || exit 1
        o_s+=("$os"); o_m+=("$om"); t_s+=("$ts"); t_m+=("$tm")
        ratio=$(awk -v o="$os" -v t="$ts" 'BEGIN { printf "%.3f", o / t }')
        ratios+=("$ratio")
        echo "$job pair $p: ours ${os} s peak ${om} KiB, $who ${ts} s peak ${tm} KiB, ours/theirs $ratio (load $(cut -d' ' -f1-3 /proc/loadavg))"
    done
    local t o tmm omm r lo hi
    t=$(echo "${t_s[*]}" | median); o=$(echo "${o_s[*]}" | median)
    tmm=$(echo "${t_m[*]}" | median); omm=$(echo "${o_m[*]}" | median)
    r=$(echo "${ratios[*]}" | median)
    lo=$(echo "${ratios[*]}" | tr ' ' '\n' | sort -g | head -1); hi=$(echo "${ratios[*]}" | tr ' ' '\n' | sort -g | tail -1)
    summaries+=("$(awk -v name="$4" -v b="$bytes" -v t="$t" -v o="$o" -v tm="$tmm" -v om="$omm" -v n="$pairs" -v who="$who" \
        -v r="$r" -v lo="$lo" -v hi="$hi" 'BEGIN {
        printf "%s: median of %d per-pair ratios, ours/theirs time %.3f (min %.3f, max %.3f); medians: %s %.3f s (%.0f MB/s, peak %d KiB), ours %.3f s (%.0f MB/s, peak %d KiB); ours/theirs memory %.2f",
            name, n, r, lo, hi, who, t, b / 1e6 / t, tm, o, b / 1e6 / o, om, om / tm
    }')")
}

declare -a summaries
pairs iso xorriso "$bytes" "ISO save of $bytes bytes"
pairs wim wimlib-imagex "$wim_size" "WIM mount, change, commit of $wim_size bytes"
pairs wimempty wimlib-imagex "$wim_size" "WIM mount, change, commit of $wim_size bytes, the peer's folder removed as an unmount empties ours"
printf '%s\n' "${summaries[@]}"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc --all) cores, $(nproc) of them given to this run"
