#!/bin/bash
# Boot media against xorriso and wimlib-imagex, in /dev/shm so the disk is not measured:
#  - ISO: bench_BootMedia's ISO save (the ISO destination: disc-mastering stand-in over
#    libisofs, 8092-byte copy loop) of a 1 GiB content folder (a 400 MB boot WIM and many
#    small files, boot files already in place) beside `xorriso -as mkisofs -iso-level 3
#    -J` with the same two boot images (BIOS with its boot information table, EFI);
#  - WIM: bench_BootMedia's DISM mount of that WIM, one changed file and commit beside
#    `wimlib-imagex apply` and `wimlib-imagex update` of the same file.
# Each ROUNDS times (default 3). Prints each run and the medians of the seconds, MB/s (of
# content, or of WIM), peak memory (GNU time's %M) and ours over theirs.
#
#   bench/boot_media.sh [build dir]     (default build/release)
#
# Scratch space: about 4 GiB of /dev/shm (SCRATCH to change), removed at the end.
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
rounds=${ROUNDS:-3}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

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

run() { # the command; prints seconds and peak KiB
    { /usr/bin/time -f "%e %M" "$@" >/dev/null; } 2>&1 | tail -1
}

declare -a iso_t iso_tm iso_o iso_om wim_t wim_tm wim_o wim_om
for ((r = 1; r <= rounds; ++r)); do
    rm -f "$scratch/theirs.iso"
    read -r s m < <(run xorriso -as mkisofs -quiet -iso-level 3 -J -V CORVANE_WIN -o "$scratch/theirs.iso" \
        -b bios.img -no-emul-boot -boot-load-size "$bios_sectors" -boot-info-table -eltorito-alt-boot \
        -e efi-x64.img -no-emul-boot -graft-points "$content" bios.img="$scratch/bios.img" \
        efi-x64.img="$scratch/efi-x64.img")
    iso_t+=("$s"); iso_tm+=("$m")
    echo "round $r: xorriso -as mkisofs   ${s} s  peak ${m} KiB  ($(stat -c %s "$scratch/theirs.iso") bytes)"
    rm -f "$scratch/theirs.iso" "$scratch/ours.iso"
    read -r s m < <(WINAPI_MACHINE=$machine run "$program" iso "$work" "$scratch/ours.iso")
    iso_o+=("$s"); iso_om+=("$m")
    echo "round $r: bench_BootMedia iso    ${s} s  peak ${m} KiB  ($(stat -c %s "$scratch/ours.iso") bytes)"
    rm -f "$scratch/ours.iso"

    cp "$content/sources/boot.wim" "$scratch/theirs.wim"
    rm -rf "$scratch/applied"
    printf 'wpeinit\nX:\\Corvane\\run.exe\n' > "$scratch/startnet.cmd"
    read -r s m < <(run bash -c 'wimlib-imagex apply "$1" 1 "$2" >/dev/null &&
        wimlib-imagex update "$1" 1 --command="add $3 /Windows/System32/startnet.cmd" >/dev/null' _ \
        "$scratch/theirs.wim" "$scratch/applied" "$scratch/startnet.cmd")
    wim_t+=("$s"); wim_tm+=("$m")
    echo "round $r: wimlib apply + update  ${s} s  peak ${m} KiB"
    rm -rf "$scratch/applied" "$scratch/theirs.wim"
    cp "$content/sources/boot.wim" "$scratch/ours.wim"
    rm -rf "$scratch/mount" && mkdir "$scratch/mount"
    read -r s m < <(WINAPI_MACHINE=$machine run "$program" dism "$scratch/ours.wim" "$scratch/mount")
    wim_o+=("$s"); wim_om+=("$m")
    echo "round $r: bench_BootMedia dism   ${s} s  peak ${m} KiB"
    rm -rf "$scratch/mount" "$scratch/ours.wim"
done

summary() { # name theirs ours bytes: medians and ratios
    local t tm o om
    t=$(echo "$2" | median); o=$(echo "$4" | median)
    tm=$(echo "$3" | median); om=$(echo "$5" | median)
    awk -v name="$1" -v b="$6" -v t="$t" -v o="$o" -v tm="$tm" -v om="$om" -v n="$rounds" -v who="$7" 'BEGIN {
        printf "%s, medians of %d: %s %.2f s (%.0f MB/s, peak %d KiB); ours %.2f s (%.0f MB/s, peak %d KiB); ours/theirs time %.2f, memory %.2f\n",
            name, n, who, t, b / 1e6 / t, tm, o, b / 1e6 / o, om, o / t, om / tm
    }'
}
summary "ISO save of $bytes bytes" "${iso_t[*]}" "${iso_tm[*]}" "${iso_o[*]}" "${iso_om[*]}" "$bytes" "xorriso"
summary "WIM mount, change, commit of $wim_size bytes" "${wim_t[*]}" "${wim_tm[*]}" "${wim_o[*]}" "${wim_om[*]}" \
    "$wim_size" "wimlib-imagex"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
