# Sourced by the benchmark scripts that time whole processes in pairs.
#
# One whole process: prints its seconds (from the shell's clock, to the microsecond) and
# its peak resident KiB (of its largest process, for a shell running several).
run() {
    local started result
    started=$EPOCHREALTIME
    result=$( { /usr/bin/time -f "%x %M" "$@" >/dev/null; } 2>&1 | tail -1)
    [[ ${result%% *} == 0 ]] || { echo "failed: $* ($result)" >&2; exit 1; }
    awk -v a="$started" -v b="$EPOCHREALTIME" -v m="${result#* }" 'BEGIN { printf "%.3f %d\n", b - a, m }'
}
