#!/bin/bash
# Erasure throughput against fio and dd on freshly made loop devices backed by files in
# /dev/shm. Needs root (losetup).
#
#   bench/erase_throughput.sh [build dir]              one 2 GiB device: fio direct writes
#       and reads (1 MiB, libaio) at queue depth 1, 8 and 32 to find fio's best depth per
#       direction; then PAIRS interleaved pairs of each of our fixed and random overwrites
#       and our verification with fio at that depth and dd (1 MiB, direct) in the same
#       direction (ours, fio, dd, ours, ...), each pair's ratios and their median, with the
#       verification's pairs also beside bench_PlainRead (the pass's reads, threads and
#       markers, every byte read once and nothing checked; and its reads alone); then, as
#       medians of ROUNDS runs, the BSI (AES and SHA-1 mode) overwrites and verifications
#       beside each BSI generator alone, the fixed overwrite as a user starts it through the
#       Controller (its erasure start, erase operation and one-second progress poll; timed
#       to the poll that reports the end) and dd at the pass's transfer size; the load
#       average beside every figure and each run's peak memory
#   bench/erase_throughput.sh --parallel [build dir]   four 1 GiB devices at once: fio over
#       the four at once (one job per drive) and four dd at once against our passes over the
#       four drives in one process, one thread per drive; aggregate rates and ratios
#
# Run it under `taskset -c` to give it, dd and fio the same processors. A loop device over
# memory answers a single run within about +-30 % on a shared machine, and medians of
# separate runs swing by 20 % from one run of the script to the next, so each of our
# passes is set beside its peer in pairs run back to back, and the figure is the median of
# the per-pair ratios (with their least and greatest).
#
# Build dir default: build/release. PAIRS (default 10), ROUNDS (default 3, the depth
# search and the unpaired figures), WIDEST (default 256: the widest vector form our
# patterns may use, so that a processor with 512-bit vectors measures the 256-bit form;
# 512 for the widest there is, 0 for the plain loops).
set -euo pipefail

rounds=${ROUNDS:-3}
pairs=${PAIRS:-10}
export QM_BENCH_WIDEST=${WIDEST:-256}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

parallel=0
if [[ ${1:-} == --parallel ]]; then
    parallel=1
    shift
fi
build=${1:-build/release}
bench=$build/bench/bench_EraseThroughputBench
controller_bench=$build/bench/bench_ControllerEraseBench
plain_read=$build/bench/bench_PlainRead
for program in "$bench" "$controller_bench" "$plain_read"; do
    if [[ ! -x $program ]]; then
        echo "build $program first (cmake --preset release && cmake --build --preset release --target bench_EraseThroughputBench bench_ControllerEraseBench bench_PlainRead)" >&2
        exit 2
    fi
done

if ((parallel)); then
    drives=4
    size_mib=1024
else
    drives=1
    size_mib=2048
fi

images=()
loops=()
cleanup() {
    for loop in "${loops[@]}"; do losetup --detach "$loop" 2>/dev/null || true; done
    for image in "${images[@]}"; do rm -f "$image"; done
}
trap cleanup EXIT INT TERM

for ((i = 0; i < drives; ++i)); do
    image=$(mktemp /dev/shm/erase-bench.XXXXXX)
    images+=("$image")
    # Allocated up front, so that no run pays for the first touch of the pages.
    fallocate -l ${size_mib}MiB "$image"
    loop=$(losetup --find --show "$image")
    loops+=("$loop")
    echo "loop device $loop over $image (${size_mib} MiB)"
done

# Aggregate rate in MB/s (10^6 bytes) of one dd per device at once, @dev@ in the
# arguments standing for the device; timed from the first start to the last end.
dd_once() {
    local begin end pids=()
    begin=$(date +%s.%N)
    for loop in "${loops[@]}"; do
        local args=()
        for arg in "$@"; do args+=("${arg//@dev@/$loop}"); done
        dd "${args[@]}" status=none &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid"; done
    end=$(date +%s.%N)
    awk -v b=$((drives * size_mib * 1048576)) -v s0="$begin" -v s1="$end" 'BEGIN { printf "%.1f", b / (s1 - s0) / 1e6 }'
}
# Aggregate rate in MB/s of fio over every device at once, one job per device, 1 MiB
# direct libaio transfers at queue depth $2, each job over its whole device ($1: read or
# write); the median of rounds runs.
fio_rate() {
    local all="" r line jobs=()
    for ((i = 0; i < drives; ++i)); do jobs+=(--name="d$i" --filename="${loops[i]}"); done
    for ((r = 0; r < rounds; ++r)); do
        # Terse format 3: field 6/7 and 47/48 are the read and the written KiB and KiB/s of
        # the whole group.
        line=$(fio --output-format=terse --terse-version=3 --group_reporting --ioengine=libaio --direct=1 \
            --bs=1M --iodepth="$2" --rw="$1" --size=${size_mib}M "${jobs[@]}")
        if [[ $1 == read ]]; then
            all+="$(echo "$line" | awk -F';' '{ printf "%.1f", $7 * 1024 / 1e6 }') "
        else
            all+="$(echo "$line" | awk -F';' '{ printf "%.1f", $48 * 1024 / 1e6 }') "
        fi
    done
    echo "  fio $1 depth $2: $all" >&2
    echo "$all" | median
}
# One fio run over every device at once ($1: read or write, $2: depth), MB/s.
fio_once() {
    local line jobs=()
    for ((i = 0; i < drives; ++i)); do jobs+=(--name="d$i" --filename="${loops[i]}"); done
    line=$(fio --output-format=terse --terse-version=3 --group_reporting --ioengine=libaio --direct=1 \
        --bs=1M --iodepth="$2" --rw="$1" --size=${size_mib}M "${jobs[@]}")
    if [[ $1 == read ]]; then
        echo "$line" | awk -F';' '{ printf "%.1f", $7 * 1024 / 1e6 }'
    else
        echo "$line" | awk -F';' '{ printf "%.1f", $48 * 1024 / 1e6 }'
    fi
}
declare -A fio_best fio_depth
# fio at every depth; the best depth's rate and the depth, per direction.
fio_depths() {
    local depth value
    fio_best[$1]=0
    for depth in 1 8 32; do
        value=$(fio_rate "$1" "$depth")
        printf '%-40s %9s MB/s   load %s\n' "fio $1 x$drives (bs=1M, libaio, depth $depth)" "$value" "$(load)"
        if awk -v a="$value" -v b="${fio_best[$1]}" 'BEGIN { exit !(a > b) }'; then
            fio_best[$1]=$value
            fio_depth[$1]=$depth
        fi
    done
}

# The median of rounds such runs.
dd_rate() {
    local all=""
    for ((r = 0; r < rounds; ++r)); do all+="$(dd_once "$@") "; done
    echo "  dd $*: $all" >&2
    echo "$all" | median
}

declare -A rate rss
ours() {
    local line all="" peak=0
    for ((r = 0; r < rounds; ++r)); do
        line=$("$bench" "$1" "${loops[@]}")
        echo "  $line" >&2
        if [[ $line != *state=success* ]]; then
            echo "run $1 failed" >&2
            exit 1
        fi
        all+="$(echo "$line" | sed -E 's/.*rate_mbps=([0-9.]+).*/\1/') "
        local kib
        kib=$(echo "$line" | sed -E 's/.*max_rss_kib=([0-9]+).*/\1/')
        if ((kib > peak)); then peak=$kib; fi
    done
    rate[$1]=$(echo "$all" | median)
    rss[$1]=$peak
}

load() { cut -d' ' -f1 /proc/loadavg; }

show() {
    printf '%-40s %9s MB/s   peak memory %6d KiB   load %s\n' "$1" "${rate[$2]}" "${rss[$2]}" "$(load)"
}

# The fixed overwrite through the Controller, on the first device.
through_controller() {
    local line
    line=$("$controller_bench" "${loops[0]}" | tail -n 1)
    echo "  $line" >&2
    if [[ $line != *state=success* ]]; then
        echo "run through the Controller failed" >&2
        exit 1
    fi
    rate[controller]=$(echo "$line" | sed -E 's/.*rate_mbps=([0-9.]+).*/\1/')
    rss[controller]=$(echo "$line" | sed -E 's/.*max_rss_kib=([0-9]+).*/\1/')
}

ours_once() {
    local line
    line=$("$bench" "$1" "${loops[@]}")
    echo "  $line load $(load)" >&2
    if [[ $line != *state=success* ]]; then
        echo "run $1 failed" >&2
        exit 1
    fi
    echo "$line"
}
field() { echo "$1" | sed -E "s/.*$2=([0-9.]+).*/\1/"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
spread() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f (min %.2f, max %.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }

declare -A summary
# PAIRS pairs of our pass $1 with fio at its best depth and dd in direction $2.
paired() {
    local mode=$1 direction=$2 p line ours fio dd peak=0 kib to_fio="" to_dd="" dd_args
    local marked unread to_plain="" plain_to_fio="" unread_to_fio=""
    if [[ $direction == read ]]; then
        dd_args=(if=@dev@ of=/dev/null bs=1M count=$size_mib iflag=direct)
    else
        dd_args=(if=/dev/zero of=@dev@ bs=1M count=$size_mib oflag=direct)
    fi
    for ((p = 1; p <= pairs; ++p)); do
        line=$(ours_once "$mode")
        ours=$(field "$line" rate_mbps)
        kib=$(field "$line" max_rss_kib)
        if ((kib > peak)); then peak=$kib; fi
        fio=$(fio_once "$direction" "${fio_depth[$direction]}")
        dd=$(dd_once "${dd_args[@]}")
        to_fio+="$(ratio "$ours" "$fio") "
        to_dd+="$(ratio "$ours" "$dd") "
        printf '  pair %2d %-8s ours %8s  fio %s depth %s %8s  dd %8s MB/s  ratios %s %s  load %s\n' "$p" "$mode" \
            "$ours" "$direction" "${fio_depth[$direction]}" "$fio" "$dd" "$(ratio "$ours" "$fio")" \
            "$(ratio "$ours" "$dd")" "$(load)"
        if [[ $direction == read ]]; then
            # What reading every byte costs here whatever checks it: the plain reader with
            # the pass's markers and threads, and its reads alone.
            line=$("$plain_read" mark "${loops[@]}")
            marked=$(field "$line" rate_mbps)
            line=$("$plain_read" read "${loops[@]}")
            unread=$(field "$line" rate_mbps)
            to_plain+="$(ratio "$ours" "$marked") "
            plain_to_fio+="$(ratio "$marked" "$fio") "
            unread_to_fio+="$(ratio "$unread" "$fio") "
            printf '          plain reader: every byte %8s, reads alone %8s MB/s  ours/every byte %s, every byte/fio %s, reads alone/fio %s\n' \
                "$marked" "$unread" "$(ratio "$ours" "$marked")" "$(ratio "$marked" "$fio")" "$(ratio "$unread" "$fio")"
        fi
    done
    summary[$mode-fio]=$(echo "$to_fio" | spread)
    summary[$mode-dd]=$(echo "$to_dd" | spread)
    printf '%-40s / fio %s depth %s %s, / dd %s; peak memory %d KiB   load %s\n' "$mode" "$direction" \
        "${fio_depth[$direction]}" "${summary[$mode-fio]}" "${summary[$mode-dd]}" "$peak" "$(load)"
    if [[ $direction == read ]]; then
        summary[$mode-plain]=$(echo "$to_plain" | spread)
        summary[plain-fio]=$(echo "$plain_to_fio" | spread)
        summary[unread-fio]=$(echo "$unread_to_fio" | spread)
    fi
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "our patterns' widest vector form: $QM_BENCH_WIDEST bits at most"
# A pass moves at most 1024 logical sectors per transfer; dd at that size shows what one
# transfer at a time of the pass's size gets from the device.
chunk_kib=$(($(blockdev --getss "${loops[0]}") * 1024 / 1024)) # 1024 sectors, in KiB
chunk_count=$((size_mib * 1024 / chunk_kib))
fio_depths write
fio_depths read
echo "pairs (ours, fio at its best depth, dd):"
paired fixed write
paired random write
# The verification reads what our random overwrite wrote (the pairs' peers wrote last).
ours_once random >/dev/null
paired verify read
dd_write_chunk=$(dd_rate if=/dev/zero of=@dev@ bs=${chunk_kib}K count=$chunk_count oflag=direct)
printf '%-40s %9s MB/s   load %s\n' "dd write x$drives (bs=${chunk_kib}K, oflag=direct)" "$dd_write_chunk" "$(load)"
# The random pattern again, for the verification runs after it.
ours random
show "overwrite, verifiable random" random
dd_read_chunk=$(dd_rate if=@dev@ of=/dev/null bs=${chunk_kib}K count=$chunk_count iflag=direct)
printf '%-40s %9s MB/s   load %s\n' "dd read x$drives (bs=${chunk_kib}K, iflag=direct)" "$dd_read_chunk" "$(load)"
ours verify
show "verify, verifiable random" verify
if ((!parallel)); then
    ours fixed
    show "overwrite, fixed byte" fixed
    through_controller
    show "overwrite, fixed byte, via Controller" controller
    for m in aes sha; do
        ours generate-bsi-$m
        show "BSI $m generator alone (no I/O)" generate-bsi-$m
        ours bsi-$m
        show "overwrite, BSI $m" bsi-$m
        ours verify-bsi-$m
        show "verify, BSI $m" verify-bsi-$m
    done
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

echo "ratios (medians of $pairs pairs):"
echo "  fixed / fio write         ${summary[fixed-fio]}   (target 1.00, four at once 0.90)"
echo "  random / fio write        ${summary[random-fio]}   (target 1.00, four at once 0.90)"
echo "  verify random / fio read  ${summary[verify-fio]}   (target 1.00, four at once 0.90)"
echo "  fixed / dd write          ${summary[fixed-dd]}   (target 0.95, four at once 0.90)"
echo "  random / dd write         ${summary[random-dd]}   (target 0.95, four at once 0.90)"
echo "  verify random / dd read   ${summary[verify-dd]}   (target 1.00, four at once 0.90)"
echo "  verify random / plain reader reading every byte   ${summary[verify-plain]}"
echo "  plain reader, every byte / fio read               ${summary[plain-fio]}"
echo "  plain reader, reads alone / fio read              ${summary[unread-fio]}"
echo "ratios (medians of $rounds runs):"
echo "  verify random / dd read ${chunk_kib}K $(ratio "${rate[verify]}" "$dd_read_chunk")"
echo "  random / dd write ${chunk_kib}K    $(ratio "${rate[random]}" "$dd_write_chunk")"
if ((!parallel)); then
    echo "  fixed / dd write ${chunk_kib}K     $(ratio "${rate[fixed]}" "$dd_write_chunk")"
    echo "  via Controller / fixed    $(ratio "${rate[controller]}" "${rate[fixed]}")"
    for m in aes sha; do
        echo "  BSI $m / its generator    $(ratio "${rate[bsi-$m]}" "${rate[generate-bsi-$m]}")   (target 0.90 for aes)"
        echo "  verify BSI $m / generator $(ratio "${rate[verify-bsi-$m]}" "${rate[generate-bsi-$m]}")"
    done
fi
