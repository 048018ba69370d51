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
layers=(emulator winapi startup builder stubs common reimaging Device Operations Integrations Reporting Workflow HardwareTests eraser Tui Gui Program)
declare -A rank
# The crypto library (reimaging/Crypto/lib/) is a layer of its own right above winapi/:
# the root CMakeLists.txt adds it before its loop, and the imaging library leaves it out.
# common/Trust/ (files of one's own, private folders, bounded replies), which common/'s
# library leaves out, sits above it.
for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = winapi ]; then
        layers=("${layers[@]:0:i+1}" crypto trust "${layers[@]:i+1}")
        break
    fi
done
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done
rank[datastructs]=${rank[common]}

# A library listed here may include, besides its own folder, only the folders of ours in
# its list, however low they lie. The crypto library uses OpenSSL and nothing of ours; the
# start-up program and the builder use the stand-in layer and the crypto library, never the
# eraser's layers (only the trust rules they share with it); the stub libraries use the
# stand-in layer alone; the trust rules use the stand-in layer and nothing else of ours.
declare -A allowed=([crypto]="" [trust]="winapi" [startup]="winapi reimaging/Crypto/lib common/Trust"
    [builder]="winapi reimaging/Crypto/lib common/Trust" [stubs]="winapi")

# Sets layer to the layer of a path. It sets a variable, not prints: a subshell for each of
# the tree's thousands of includes was most of the check's time.
layer_of() {
    case "$1" in
    reimaging/Crypto/lib/*) layer=crypto ;;
    common/Trust/*) layer=trust ;;
    Device/Standards/*) layer=common ;;
    eraser/Program/*) layer=Program ;;
    *) layer="${1%%/*}" ;;
    esac
}

# Whether include lies in one of the folders listed for the library.
listed_for() {
    local folder
    for folder in ${allowed[$1]}; do
        case "$2" in "$folder"/*) return 0 ;; esac
    done
    return 1
}

failed=0
last=
# One awk reads every file and prints "file<TAB>line<TAB>include" for each quoted include.
while IFS=$'\t' read -r file line include; do
    if [ "$file" != "$last" ]; then
        layer_of "$file"
        own=$layer last=$file
    fi
    [ -n "${rank[$own]:-}" ] || continue
    layer_of "$include"
    target=$layer
    [ -n "${rank[$target]:-}" ] || continue
    if [ -n "${allowed[$own]+listed}" ] && [ "$target" != "$own" ] && ! listed_for "$own" "$include"; then
        echo "$file:$line: $own/ may include only its own folder and its list (${allowed[$own]:-none}): \"$include\""
        failed=1
    elif [ "$target" = emulator ] && [ "${rank[$own]}" -gt "${rank[winapi]}" ]; then
        echo "$file:$line: includes the emulator above winapi/: \"$include\""
        failed=1
    elif [ "${rank[$target]}" -gt "${rank[$own]}" ]; then
        echo "$file:$line: $own/ includes a higher layer ($target/): \"$include\""
        failed=1
    fi
done < <(find . -path ./build -prune -o -path ./tests -prune -o -path ./bench -prune -o -path ./.git -prune -o \
    -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\0' |
    xargs -0 -r awk '/^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"/ {
        include = $0; sub(/^[^"]*"/, "", include); sub(/".*/, "", include)
        if (include ~ /[^[:space:]]/) print FILENAME "\t" FNR "\t" include
    }')

# The hardware-test engines know no widgets: nothing of src/gui/ or Qt Widgets in src/core/.
widgets=$(ls /usr/include/x86_64-linux-gnu/qt6/QtWidgets 2>/dev/null | grep '^Q' | tr '\n' '|' || true)
if [ -d HardwareTests/src/core ]; then
    while IFS= read -r hit; do
        echo "$hit: the hardware-test engines include a widget header"
        failed=1
    done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](HardwareTests/src/gui/|QtWidgets/|(${widgets%|})>)" \
        HardwareTests/src/core || true)
fi

if [ "$failed" -ne 0 ]; then
    echo "Layer check failed: a library may include only its own and lower layers." >&2
    exit 1
fi
echo "Layer check passed."
