#!/bin/bash
# One issue report against the tools that do the same work: a generated set of 20 members
# (16 log files of 4 MiB of text, 64 MiB in all, and 4 files of 2 MiB of random bytes) made
# into a report by bench_IssueReport (the archive in xz, AES-256-CBC under a wrapped key, the
# signatures), then, in the same run, the same files packed with `bsdtar -cJf` and the archive
# encrypted with `openssl enc -aes-256-cbc`. Each side ROUNDS times (default 3); prints each
# run, the medians of the time and of the peak memory (GNU time's %M) beside the input size,
# and our time over theirs.
#
#   bench/issue_report.sh [build dir]     (default build/release)
#
# Scratch space: about 200 MiB under TMPDIR, removed at the end.
set -euo pipefail

build=${1:-build/release}
program=$build/bench/bench_IssueReport
if [[ ! -x $program ]]; then
    echo "build $program first (cmake --preset release && cmake --build --preset release --target bench_IssueReport)" >&2
    exit 2
fi
for tool in bsdtar openssl /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (bash scripts/setup.sh installs it)" >&2; exit 2; }
done
rounds=${ROUNDS:-3}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
input=$scratch/input
mkdir -p "$input/Logs" "$input/Dumps"

# Log lines of varying content, the same on every run of the script.
python3 - "$input" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(20250301)
words = ["driver", "service", "installed", "failed", "retry", "volume", "partition", "pnputil", "sysprep",
         "network", "adapter", "timeout", "status", "0x80070002", "Windows", "component", "package", "update"]
for n in range(16):
    with open(os.path.join(root, "Logs", "setup%02d.log" % n), "w") as f:
        size = 0
        while size < 4 << 20:
            line = "2025-03-01 09:%02d:%02d.%03d [%5d] %s\n" % (rng.randrange(60), rng.randrange(60), rng.randrange(1000),
                rng.randrange(99999), " ".join(rng.choice(words) for _ in range(rng.randrange(4, 14))))
            f.write(line)
            size += len(line)
        f.truncate(4 << 20)
for n in range(4):
    with open(os.path.join(root, "Dumps", "memory%d.bin" % n), "wb") as f:
        f.write(os.urandom(2 << 20))
PY
input_mib=$(du -sm --apparent-size "$input" | cut -f1)

for name in integrity encryption signing; do
    bits=2048
    [[ $name == encryption ]] && bits=3072
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:$bits -out "$scratch/$name.pem" 2>/dev/null
done
key=$(openssl rand -hex 32)
iv=$(openssl rand -hex 16)

ours_times=() ours_peaks=() theirs_times=() theirs_peaks=()
for round in $(seq 1 "$rounds"); do
    /usr/bin/time -f "%e %M" -o "$scratch/ours.time" "$program" "$scratch/integrity.pem" "$scratch/encryption.pem" \
        "$scratch/signing.pem" "$input" "$scratch/report.xml" >"$scratch/ours.out"
    read -r ours_s ours_kb <"$scratch/ours.time"

    start=$(date +%s.%N)
    /usr/bin/time -f "%M" -o "$scratch/tar.time" bsdtar -cJf "$scratch/archive.tar.xz" -C "$input" .
    /usr/bin/time -f "%M" -o "$scratch/enc.time" openssl enc -aes-256-cbc -K "$key" -iv "$iv" \
        -in "$scratch/archive.tar.xz" -out "$scratch/archive.enc"
    end=$(date +%s.%N)
    theirs_s=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    theirs_kb=$(cat "$scratch/tar.time" "$scratch/enc.time" | sort -g | tail -1)

    printf 'round %d: ours %.2f s, peak %d MiB (%s); bsdtar + openssl %.2f s, peak %d MiB; report %d MiB, archive %d MiB\n' \
        "$round" "$ours_s" $((ours_kb / 1024)) "$(cat "$scratch/ours.out")" "$theirs_s" $((theirs_kb / 1024)) \
        $(($(stat -c %s "$scratch/report.xml") >> 20)) $(($(stat -c %s "$scratch/archive.tar.xz") >> 20))
    ours_times+=("$ours_s") ours_peaks+=("$ours_kb") theirs_times+=("$theirs_s") theirs_peaks+=("$theirs_kb")
done

ours_t=$(echo "${ours_times[*]}" | median)
theirs_t=$(echo "${theirs_times[*]}" | median)
ours_m=$(($(echo "${ours_peaks[*]}" | median) / 1024))
theirs_m=$(($(echo "${theirs_peaks[*]}" | median) / 1024))
printf 'input %d MiB in 20 files\n' "$input_mib"
printf 'medians: ours %.2f s, peak %d MiB (%.2f x the input); bsdtar -cJf + openssl enc %.2f s, peak %d MiB\n' \
    "$ours_t" "$ours_m" "$(awk -v a="$ours_m" -v b="$input_mib" 'BEGIN { print a / b }')" "$theirs_t" "$theirs_m"
printf 'ours/theirs: %.2f\n' "$(awk -v a="$ours_t" -v b="$theirs_t" 'BEGIN { print a / b }')"
