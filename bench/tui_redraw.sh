#!/usr/bin/env bash
# The text mode's redraw cost while 64 emulated drives erase: the program in tmux at
# 132x43 and at 80x25 for 60 s each. The program logs (category tui.redraw) the time from
# each progress update's arrival to the end of its terminal write, and the time of each
# full repaint (forced here by a resize every 10 s); tmux's pipe-pane counts the bytes the
# program wrote. Prints median, p99 and max per kind and the bytes per update.
# Usage: bench/tui_redraw.sh <build dir>
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
program="$build/eraser/quillmere"
seconds=${SECONDS_PER_SIZE:-60}
work=$(mktemp -d)
socket="tui-redraw-$$"
cleanup() { tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# 64 small SATA drives, erased with a long standard so that all run for the whole minute.
mkdir -p "$work/machine"
cat >"$work/machine/machine.json" <<'JSON'
{ "name": "bench", "firmware": "uefi", "winpe": false, "s3": true, "allow": [], "withheldPrivileges": [] }
JSON
python3 - "$work/machine/drives.json" <<'PY'
import json, sys
drives = [{"number": n, "personality": "ata", "bus": "sata", "model": "Bench Disk %d" % n,
           "serial": "BENCH%04d" % n, "sizeBytes": 16 << 20, "rotationRate": 1} for n in range(64)]
json.dump({"drives": drives, "speedFactor": 1.0}, open(sys.argv[1], "w"), indent=1)
PY

stats() { # label file
  python3 - "$1" "$2" <<'PY'
import sys
label, path = sys.argv[1], sys.argv[2]
values = sorted(float(line) for line in open(path) if line.strip())
if not values:
    print("%s: no samples" % label); sys.exit()
pick = lambda q: values[min(len(values) - 1, int(q * len(values)))]
print("%s: %d samples, median %.2f ms, p99 %.2f ms, max %.2f ms" % (label, len(values), pick(0.5), pick(0.99), values[-1]))
PY
}

run_size() { # width height
  local width=$1 height=$2 dir="$work/run-$1x$2"
  mkdir -p "$dir/tmp"
  tmux -L "$socket" -f /dev/null new-session -d -s bench -x "$width" -y "$height" \
    "env TERM=tmux-256color WINAPI_MACHINE=$work/machine TMPDIR=$dir/tmp HOME=$dir QT_QPA_PLATFORM=offscreen \
     QT_LOGGING_RULES='tui.redraw.info=true' $program --console --raid-skip --erasure-standard=peter_gutmann; sleep 600"
  tmux -L "$socket" set-option -g window-size manual
  # Wait for the 64 rows' arrival (the last serial in the log), then erase all of them.
  for _ in $(seq 120); do grep -q "BENCH0063" "$dir/tmp/debug.txt" 2>/dev/null && break; sleep 1; done
  sleep 3
  tmux -L "$socket" pipe-pane -t bench -o "cat > $dir/bytes"
  local erase_line
  erase_line=$(tmux -L "$socket" capture-pane -p -t bench | grep -n " Erase " | head -1 | cut -d: -f1)
  local erase_col
  erase_col=$(tmux -L "$socket" capture-pane -p -t bench | grep " Erase " | head -1 | awk '{ print index($0, "Erase") }')
  printf -v press '\033[M %b%b' "\\x$(printf %x $((32 + erase_col)))" "\\x$(printf %x $((32 + erase_line)))"
  printf -v release '\033[M#%b%b' "\\x$(printf %x $((32 + erase_col)))" "\\x$(printf %x $((32 + erase_line)))"
  tmux -L "$socket" send-keys -t bench -l "$press$release"
  for step in $(seq $((seconds / 10))); do
    sleep 10
    tmux -L "$socket" resize-window -t bench -x $((width - 1)) -y "$height"
    sleep 0.3
    tmux -L "$socket" resize-window -t bench -x "$width" -y "$height"
  done
  tmux -L "$socket" pipe-pane -t bench
  grep -a "UpdateProgress drawn in" "$dir/tmp/debug.txt" | sed 's/.*drawn in \([0-9.]*\) ms.*/\1/' >"$dir/updates"
  grep -a "Full repaint drawn in" "$dir/tmp/debug.txt" | sed 's/.*drawn in \([0-9.]*\) ms.*/\1/' >"$dir/repaints"
  local updates bytes
  updates=$(wc -l <"$dir/updates")
  bytes=$(stat -c %s "$dir/bytes" 2>/dev/null || echo 0)
  echo "== ${width}x${height}, 64 drives erasing, ${seconds} s"
  stats "progress update" "$dir/updates"
  stats "full repaint" "$dir/repaints"
  [ "$updates" -gt 0 ] && echo "terminal bytes: $bytes in total, $((bytes / updates)) per update (repaints included)"
  tmux -L "$socket" kill-server 2>/dev/null || true
}

run_size 132 43
run_size 80 25
