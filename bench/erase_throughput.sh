#!/bin/bash
# Erasure throughput against dd on one freshly made loop device backed by a 2 GiB file
# in /dev/shm: dd writing zeros with O_DIRECT, then our overwrite with a fixed byte, our
# overwrite with verifiable random data, our verification of that data, and dd reading
# with O_DIRECT. Prints each rate and the ratios to dd. Needs root (losetup).
#
#   bench/erase_throughput.sh [build dir]      (default: build/release)
set -euo pipefail

build=${1:-build/release}
bench=$build/bench/bench_EraseThroughputBench
size_mib=2048
if [[ ! -x $bench ]]; then
    echo "build $bench first (cmake --preset release && cmake --build --preset release --target bench_EraseThroughputBench)" >&2
    exit 2
fi

image=$(mktemp /dev/shm/erase-bench.XXXXXX)
loop=
cleanup() {
    if [[ -n $loop ]]; then losetup --detach "$loop" 2>/dev/null || true; fi
    rm -f "$image"
}
trap cleanup EXIT INT TERM

# Allocated up front, so that no run pays for the first touch of the pages.
fallocate -l ${size_mib}MiB "$image"
loop=$(losetup --find --show "$image")
echo "loop device $loop over $image (${size_mib} MiB)"

# Rate in MB/s (10^6 bytes) of a dd run, from its own byte and second counts.
dd_rate() {
    local out
    out=$(dd "$@" 2>&1 | tail -1)
    local bytes seconds
    bytes=$(echo "$out" | awk '{ print $1 }')
    seconds=$(echo "$out" | sed -E 's/.*copied, ([0-9.]+) s.*/\1/')
    awk -v b="$bytes" -v s="$seconds" 'BEGIN { printf "%.1f", b / s / 1e6 }'
}

ours() {
    local line
    line=$("$bench" "$1" "$loop")
    echo "  $line" >&2
    echo "$line" | sed -E 's/.*rate_mbps=([0-9.]+).*/\1/'
}

dd_write=$(dd_rate if=/dev/zero of="$loop" bs=1M count=$size_mib oflag=direct)
echo "dd write (bs=1M, oflag=direct):   $dd_write MB/s"
fixed=$(ours fixed)
echo "overwrite, fixed byte:            $fixed MB/s"
random=$(ours random)
echo "overwrite, verifiable random:     $random MB/s"
verify=$(ours verify)
echo "verify, verifiable random:        $verify MB/s"
dd_read=$(dd_rate if="$loop" of=/dev/null bs=1M count=$size_mib iflag=direct)
echo "dd read (bs=1M, iflag=direct):    $dd_read MB/s"

awk -v f="$fixed" -v r="$random" -v v="$verify" -v w="$dd_write" -v d="$dd_read" 'BEGIN {
    printf "ratios: fixed/dd write %.2f (target 0.90), random/dd write %.2f (target 0.80), verify/dd read %.2f (target 0.90)\n",
        f / w, r / w, v / d
}'
