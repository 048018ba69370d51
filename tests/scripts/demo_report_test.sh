#!/usr/bin/env bash
# demo-report.sh finds the newest report of a name wherever the demo stick's files are: in
# drives/E/reports, and under volumes/<id>/reports once a stick made by the builder took the
# letter (the stand-in moves the earlier volume's files there), a later report of the name
# included; it ends with 1, saying so, when there is none.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
script="$here/../../scripts/demo-report.sh"
machine=$(mktemp -d)
trap 'rm -rf "$machine"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
find_report() { WINAPI_MACHINE="$machine" bash "$script" "$@"; }
plant() { mkdir -p "$(dirname "$machine/$1")" && echo "$1" >"$machine/$1" && touch -d "$2" "$machine/$1"; }

# No report at all, no stick folder at all.
if out=$(find_report report-DEMO0000SSD0001.xml 2>"$machine/err"); then fail "found $out in an empty machine"; fi
grep -q 'no report-DEMO0000SSD0001.xml' "$machine/err" || fail "no reason given: $(cat "$machine/err")"

plant "drives/E/reports/report-DEMO0000SSD0001.xml" '2026-01-01 10:00'
plant "drives/E/reports/report-DEMO0000PC0000.xml" '2026-01-01 12:00'
[[ $(find_report report-DEMO0000SSD0001.xml) == "$machine/drives/E/reports/report-DEMO0000SSD0001.xml" ]] ||
    fail "the one report on drives/E"

# The builder's stick took E:: the earlier files moved with their volume, and a later report of
# the same name was saved on the new volume under a name made unique; one of another name and
# another kind (.pdf) are newer still.
mkdir -p "$machine/volumes/old id/reports"
mv "$machine/drives/E/reports/"* "$machine/volumes/old id/reports/"
plant "volumes/new-id/reports/report-DEMO0000SSD0001-1.xml" '2026-01-02 10:00'
plant "volumes/new-id/reports/report-DEMO0000SSD0001-1.pdf" '2026-01-03 10:00'
plant "volumes/new-id/reports/report-DEMO0000SSD00010.xml" '2026-01-03 10:00'
[[ $(find_report report-DEMO0000SSD0001.xml) == "$machine/volumes/new-id/reports/report-DEMO0000SSD0001-1.xml" ]] ||
    fail "the newest report of the name: $(find_report report-DEMO0000SSD0001.xml)"
[[ $(find_report report-DEMO0000PC0000.xml) == "$machine/volumes/old id/reports/report-DEMO0000PC0000.xml" ]] ||
    fail "a report in a folder with a space"
[[ $(find_report report-DEMO0000SSD0001.pdf) == "$machine/volumes/new-id/reports/report-DEMO0000SSD0001-1.pdf" ]] ||
    fail "the newest PDF"
echo "demo-report.sh: all cases pass"
