#!/usr/bin/env bash
# Prints the path of the newest report of the given file name that the demo stick holds, a
# later report of that name included (saved as report-DEMO0000SSD0001-1.xml and so on): in
# the stick's folder drives/E/reports, or under volumes/<id>/reports once the builder has
# made a stick on E: (the earlier volume's files move there with it). The machine is the demo
# machine, or the folder WINAPI_MACHINE names. Ends with 1 when there is none.
set -euo pipefail
name=${1:?usage: demo-report.sh <report file name, e.g. report-DEMO0000SSD0001.xml>}
machine=${WINAPI_MACHINE:-${TMPDIR:-/tmp}/winapi-demo-machine-$(id -u)}
stem=${name%.*}
extension=${name##*.}
folders=()
for folder in "$machine/drives/E/reports" "$machine"/volumes/*/reports; do
  [ -d "$folder" ] && folders+=("$folder")
done
newest=
if [ ${#folders[@]} -gt 0 ]; then
  newest=$(find "${folders[@]}" -maxdepth 1 -type f \( -name "$stem.$extension" -o -name "$stem-[0-9]*.$extension" \) \
    -printf '%T@ %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-)
fi
if [ -z "$newest" ]; then
  echo "demo-report.sh: no $name on the demo stick of $machine" >&2
  exit 1
fi
printf '%s\n' "$newest"
