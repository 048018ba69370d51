#!/usr/bin/env bash
# Reads the output of a ctest run (a file, or standard input) and prints its total time, its
# slowest tests and the time spent in tests that ran alone: a test ran alone when no other
# test was running as it started and none started before it ended (as RUN_SERIAL tests run,
# or any test the others had to wait for).
#   ctest --test-dir build/dev -j "$(nproc)" | tee ctest.log; bash scripts/ci_times.sh ctest.log
# The number of slowest tests shown is the second argument (20 unless told). Last come the
# lines of each failed test's own output that say what failed, so that the run's tail, which
# is often all that is kept of it, shows why.
set -euo pipefail
if [ "${1:--}" != "-" ] && [ ! -r "$1" ]; then
  echo "ci_times.sh: no ctest output at $1 (scripts/test.sh keeps it in build/dev/ctest.log once it has run)" >&2
  exit 2
fi
exec python3 - "${1:--}" "${2:-20}" <<'PY'
import re
import sys

source, count = sys.argv[1], int(sys.argv[2])
lines = (sys.stdin if source == "-" else open(source, errors="replace")).read().splitlines()

start = re.compile(r"^\s*Start\s+(\d+): (.*?)\s*$")
# A result line: its number, then after the name (which may hold spaces) the outcome and time.
end = re.compile(r"^\s*\d+/\d+ Test\s+#(\d+): (.*?)\s*(?:\.+\s*|\s)(Passed|Not Run|\*\*\*.*?)\s+([\d.]+) sec\s*$")
total = re.compile(r"^Total Test time \(real\) =\s*([\d.]+) sec")

names = {}  # test number -> name, as its start line gives it in full
running = {}  # test number -> whether it has been alone so far
times = []  # (seconds, name, outcome)
alone = []
total_seconds = None
failed_output = {}  # name of a failed test -> the lines of output printed after its result
collecting = None
for line in lines:
    if collecting is not None and not start.match(line) and not end.match(line) and not total.match(line):
        failed_output[collecting].append(line)
        continue
    collecting = None
    if m := start.match(line):
        for number in running:
            running[number] = False
        running[m.group(1)] = not running
        names[m.group(1)] = m.group(2)
    elif m := end.match(line):
        seconds, name, outcome = float(m.group(4)), names.get(m.group(1), m.group(2)), m.group(3).strip("* ")
        times.append((seconds, name, outcome))
        if running.pop(m.group(1), False):
            alone.append((seconds, name))
        if outcome not in ("Passed", "Not Run"):
            collecting = name
            failed_output[name] = []
    elif m := total.match(line):
        total_seconds = float(m.group(1))

if not times:
    sys.exit("no test results in " + ("standard input" if source == "-" else source))

def minutes(seconds):
    return f"{seconds:8.1f} s ({seconds / 60:.1f} min)"

print(f"tests:              {len(times)}")
print("total time:        " + (minutes(total_seconds) if total_seconds is not None else "      (no total line)"))
print("sum of test times: " + minutes(sum(t[0] for t in times)))
print(f"ran alone:         {minutes(sum(t[0] for t in alone))} in {len(alone)} tests")
print(f"\nslowest {min(count, len(times))}:")
for seconds, name, outcome in sorted(times, reverse=True)[:count]:
    print(f"{seconds:8.2f} s  {name}" + ("" if outcome == "Passed" else f"  [{outcome}]"))
if alone:
    print("\nslowest that ran alone:")
    for seconds, name in sorted(alone, reverse=True)[:count]:
        print(f"{seconds:8.2f} s  {name}")

# What a failure says: gtest's failures, the scripts' "FAIL:" lines and the "  | " lines they quote.
said = re.compile(r"^\s*\| |FAIL|Failure|[Ee]rror|Assertion|Sanitizer|Timeout|Expected|Actual|Which is")
for name, output in failed_output.items():
    picked = [line for line in output if said.search(line)] or output[-10:]
    print(f"\nwhat {name} said ({len(picked)} of {len(output)} lines):")
    for line in picked[:25]:
        print("  " + line[:300])
PY
