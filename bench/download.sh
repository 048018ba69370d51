#!/bin/bash
# A WIM image's download over TLS beside curl: the stand-in portal (its own process) serves
# SIZE_MIB (default 1024) at https://127.0.0.1:<port>/image.wim, and FileDownload
# (bench_DownloadRun fetch) and `curl -o` each fetch it ROUNDS times (default 3) into a
# scratch folder, both trusting the portal's test authority. Prints each run, the median
# seconds and MB/s of each, FileDownload's peak resident memory, and our time over
# curl's.
#
#   bench/download.sh [build dir]     (default build/release)
#
# Scratch space: SIZE_MIB under TMPDIR, removed at the end.
set -euo pipefail

build=${1:-build/release}
program=$build/bench/bench_DownloadRun
if [[ ! -x $program ]]; then
    echo "build $program first (cmake --preset release && cmake --build --preset release --target bench_DownloadRun)" >&2
    exit 2
fi
for tool in curl openssl; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (bash scripts/setup.sh installs it)" >&2; exit 2; }
done
rounds=${ROUNDS:-3}
size_mib=${SIZE_MIB:-1024}
bytes=$((size_mib << 20))
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { print b - a }'; }

scratch=$(mktemp -d)
server_pid=
cleanup() {
    exec 3>&- 2>/dev/null || true
    [[ -n $server_pid ]] && wait "$server_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

# The portal serves until its standard input closes.
mkfifo "$scratch/control"
"$program" serve "$bytes" <"$scratch/control" >"$scratch/server.out" 2>"$scratch/server.err" &
server_pid=$!
exec 3>"$scratch/control"
for _ in $(seq 1 600); do
    grep -q '^ca ' "$scratch/server.out" 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$scratch/server.err" >&2; exit 1; }
    sleep 0.1
done
url=$(awk '/^url /{ print $2 }' "$scratch/server.out")
ca=$(awk '/^ca /{ print $2 }' "$scratch/server.out")
[[ -n $url && -n $ca ]] || { echo "the portal did not start" >&2; cat "$scratch/server.err" >&2; exit 1; }
mkdir -p "$scratch/machine/trust"
cp "$ca" "$scratch/machine/trust/bench-ca.pem"
echo "image: $bytes bytes from $url"

declare -a ours theirs peaks
for ((r = 1; r <= rounds; ++r)); do
    rm -f "$scratch/ours.wim"
    start=$(now)
    WINAPI_MACHINE=$scratch/machine "$program" fetch "$url" "$scratch/ours.wim" >"$scratch/fetch.out"
    ours+=("$(elapsed "$start")")
    peaks+=("$(awk '/^peak /{ print $2 }' "$scratch/fetch.out")")
    got=$(stat -c %s "$scratch/ours.wim")
    [[ $got == "$bytes" ]] || { echo "FileDownload wrote $got bytes" >&2; exit 1; }
    rm -f "$scratch/ours.wim"

    rm -f "$scratch/theirs.wim"
    start=$(now)
    curl -sS --fail --cacert "$ca" -o "$scratch/theirs.wim" "$url"
    theirs+=("$(elapsed "$start")")
    got=$(stat -c %s "$scratch/theirs.wim")
    [[ $got == "$bytes" ]] || { echo "curl wrote $got bytes" >&2; exit 1; }
    rm -f "$scratch/theirs.wim"
    printf 'run %d: FileDownload %.2f s (peak %d KiB), curl %.2f s\n' "$r" "${ours[-1]}" "${peaks[-1]}" "${theirs[-1]}"
done
ours_median=$(echo "${ours[*]}" | median)
theirs_median=$(echo "${theirs[*]}" | median)
peak_median=$(echo "${peaks[*]}" | median)
awk -v o="$ours_median" -v t="$theirs_median" -v b="$bytes" -v p="$peak_median" 'BEGIN {
    printf "median: FileDownload %.2f s (%.0f MB/s, peak %d KiB), curl %.2f s (%.0f MB/s); FileDownload / curl = %.2f\n",
        o, b / 1e6 / o, p, t, b / 1e6 / t, o / t }'
