#!/usr/bin/env bash
# Fails when a library includes a header of a layer above its own, or when anything above
# winapi/ includes an emulator/ header outside tests/. Prints each offending include.
# Usage: check_layers.sh [tree]  (default: this repository)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# The layer order of the root CMakeLists.txt. datastructs/ and Device/Standards/ build into
# the common library, so they share its layer; the program's entry (eraser/Program/) lists
# the front ends and sits above them.
layers=(emulator winapi common reimaging Device Operations Integrations Reporting Workflow HardwareTests eraser Tui Gui Program)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done
rank[datastructs]=${rank[common]}

layer_of() {
    case "$1" in
    Device/Standards/*) echo common ;;
    eraser/Program/*) echo Program ;;
    *) echo "${1%%/*}" ;;
    esac
}

failed=0
while IFS= read -r -d '' file; do
    own=$(layer_of "$file")
    [ -n "${rank[$own]:-}" ] || continue
    while IFS=: read -r line include; do
        target=$(layer_of "$include")
        [ -n "${rank[$target]:-}" ] || continue
        if [ "$target" = emulator ] && [ "${rank[$own]}" -gt "${rank[winapi]}" ]; then
            echo "$file:$line: includes the emulator above winapi/: \"$include\""
            failed=1
        elif [ "${rank[$target]}" -gt "${rank[$own]}" ]; then
            echo "$file:$line: $own/ includes a higher layer ($target/): \"$include\""
            failed=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p;t;s/.*//p' "$file" |
        awk 'NF { print NR ":" $0 }')
done < <(find . -path ./build -prune -o -path ./tests -prune -o -path ./bench -prune -o -path ./.git -prune -o \
    -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\0')

if [ "$failed" -ne 0 ]; then
    echo "Layer check failed: a library may include only its own and lower layers." >&2
    exit 1
fi
echo "Layer check passed."
