#!/usr/bin/env bash
# The hardware test settings on the Diagnostics tab of the real program's configuration
# screen: only the tests this build runs have boxes, a stored test loads ticked with its
# duration, "Select Non-Interactive" ticks the others, Apply writes them to the options
# file, unticking the memory test and Apply removes it and its duration, and a second
# start shows what was written. Arguments: the program, the screenshot folder.
set -uo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"
start_compositor
shot_crop=1024x768
# The Diagnostics tab in the 1024 x 768 window; the boxes below stand at x 270.
to_diagnostics() { click_at 456 81; }
# Alt+A is also "Select All" on this tab: the button is clicked.
apply() { click_at 947 676; }
ticked() { accent_blue "$(shot_colour "$1" $(($2 - 5)) $(($3 - 5)))"; }
# The memory test's box once the page is scrolled to its end: higher while its duration
# row shows below it.
memory_scrolled_y=334
memory_unticked_scrolled_y=360

# One drive, so no notice of an empty scan pushes the screen down.
new_machine
truncate -s 64M "$machine/images/drive0.img"
cat >"$machine/drives.json" <<'JSON'
{"speedFactor": 1000, "drives": [
 {"number": 0, "personality": "ata", "bus": "sata", "model": "XV SATA SSD", "serial": "XVATASSD01", "firmware": "XV01",
  "sectors": 131072, "logicalSectorSize": 512, "rotationRate": 1, "image": "images/drive0.img",
  "capabilities": {"trim": true}}]}
JSON
options=$work/qjv-options.cfg
printf 'report-file-types=j\r\ntest-memory=1\r\ntest-memory-duration=5\r\n' >"$options"
start_configured() {
    start_program "$1" --config-path="$options"
    focus_window || { echo "the window never took the focus" >&2; exit 1; }
}
# The option lines of the file, without the line ends.
written() { tr -d '\r' <"$options"; }
has() { written | grep -qx "$1"; }
memory_gone() { ! written | grep -q '^test-memory'; }

start_configured first
key alt+c
to_diagnostics
shot loaded
ticked loaded 270 500 || fail "the stored memory test is not ticked"
ticked loaded 270 194 && fail "the processor test is ticked before the selection"
key alt+o
shot non-interactive
ticked non-interactive 270 194 || fail "Select Non-Interactive did not tick the processor test"
ticked non-interactive 270 575 || fail "Select Non-Interactive did not tick the Ethernet test"
apply
wait_for 30 has 'test-processor=1' || fail "Apply did not write test-processor"
has 'test-processor-duration=1' || fail "the options file lacks test-processor-duration=1"
has 'test-ethernet=1' || fail "the options file lacks test-ethernet=1"
has 'test-memory=1' || fail "the options file lost test-memory"
has 'test-memory-duration=5' || fail "the options file lost test-memory-duration=5"
cp "$options" "$out/applied-options.cfg"

# The memory test unticked: Apply removes it and its duration, nothing is stored as false.
# The ticked tests' settings push it below the page: scrolled to the end first.
# Over the page's right side, where no slider takes the wheel.
scroll_to_end() { act xdotool mousemove 900 400 click --repeat 40 --delay 20 5; }
scroll_to_end
shot scrolled
click_at 270 "$memory_scrolled_y"
shot memory-unticked
apply
wait_for 30 memory_gone || fail "Apply did not remove test-memory and test-memory-duration"
has 'test-processor=1' || fail "the second Apply lost test-processor"
cp "$options" "$out/unticked-options.cfg"
secret_exit

# The second start shows what was written.
start_configured second
key alt+c
to_diagnostics
shot restarted
ticked restarted 270 194 || fail "the processor test is not ticked after the restart"
ticked restarted 270 575 || fail "the Ethernet test is not ticked after the restart"
scroll_to_end
shot restarted-scrolled
ticked restarted-scrolled 270 "$memory_unticked_scrolled_y" && fail "the memory test is ticked after the restart"
secret_exit

end_steps
