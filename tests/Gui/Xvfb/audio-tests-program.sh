#!/usr/bin/env bash
# The real program's microphone, speaker and headphone tests against a sound server of the
# script's own (pulseaudio with only a socket in the script's folder): a 440 Hz input and a
# silent one, and null outputs loaded and unloaded as the steps need them. The speakers'
# playback is recorded from the output's monitor and measured channel by channel with sox;
# the session's XML report is checked in D:\reports. Nothing reaches this computer's sound.
# Arguments: the program, the screenshot folder, and which tests: "speakers", "headphones" or
# "microphone" (with the session's report), each on a sound server, machine and program of
# its own; all three in one session when not given.
set -uo pipefail
program=$1
out=$2
part=${3:-all}
in_part() { [[ $part == all || $part == "$1" ]]; }
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/program-driver.sh"

new_machine
mkdir -p "$machine/drives/D/reports"

# The sound server, ended with the script.
sound=$(mktemp -d)
mkdir -m 700 "$sound/runtime"
printf 'autospawn = no\n' >"$sound/client.conf"
cat >"$sound/default.pa" <<PA
load-module module-native-protocol-unix socket=$sound/native auth-anonymous=1
PA
HOME=$sound XDG_RUNTIME_DIR=$sound/runtime XDG_CONFIG_HOME=$sound/config DBUS_SESSION_BUS_ADDRESS=disabled: \
    DISPLAY= PULSE_SERVER= pulseaudio -n --daemonize=no --system=no --use-pid-file=no --exit-idle-time=-1 \
    --realtime=no --high-priority=no --disable-shm=yes -F "$sound/default.pa" >"$out/pulseaudio.log" 2>&1 &
sound_pid=$!
export PULSE_SERVER=unix:$sound/native PULSE_CLIENTCONFIG=$sound/client.conf PULSE_COOKIE=$sound/cookie
recorder_pid=
end_sound() {
    cp "$work/tmp-audio/debug.txt" "$out/debug-audio.txt" 2>/dev/null
    [[ -n $recorder_pid ]] && kill "$recorder_pid" 2>/dev/null && wait "$recorder_pid" 2>/dev/null
    kill "$sound_pid" 2>/dev/null && wait "$sound_pid" 2>/dev/null
    rm -rf "$sound"
}
trap 'end_sound; finish' EXIT
wait_for 30 pactl info >/dev/null 2>&1 || { echo "the sound server does not answer" >&2; exit 1; }
sink() { pactl load-module module-null-sink sink_name="$1" "sink_properties=device.description=$2"; }
# There when the program looks for outputs, so the speakers count as present.
first=$(sink first "First")
# Qt follows the server's default input when inputs come and go, not when only the default
# changes: the inputs are loaded and unloaded as the steps need them.
quiet=$(pactl load-module module-null-source source_name=quiet)
sine=$(pactl load-module module-sine-source source_name=sine frequency=440)
pactl set-default-source sine

start_program audio --test-microphone --test-speakers --test-headphone-jack --report-file-types=x \
    '--report-directory=D:\reports'
focus_window || fail "the window never took the focus"
# Tall enough for every row of the screen.
shot_crop=1280x1100
grow_window 1060
key --window "$window" alt+d
shot 01-diagnostics
# The scan's banner goes first: the rows then stand at fixed places.
xdotool mousemove $((wx + 990)) $((wy + 36)) click 1
settle ""
play_x=$((wx + 966))
# The rows of the implemented tests in id order, 53 pixels apart: Wi-Fi, Ethernet,
# Bluetooth, Wi-Fi Passive Scan, the two battery tests, the two displays, the keyboard, the
# webcam, the mouse, then these, then USB, Processor and Memory.
row_y() { echo $((wy + 71 + 53 * $1)); }
microphone_y=$(row_y 11)
speakers_y=$(row_y 12)
headphone_y=$(row_y 13)
buttons_y=$((wy + height - 87))
session_finish_x=$((wx + 916))
# Waits for the $3-th (1 unless told) request of the view $2 by the engine of the front end
# $1 (Microphone or Speaker), as the front end logs it.
wait_view() { wait_log audio "View requested zkq::vormish::$1TestFrontend.*::$2\$" "${3:-1}"; }
# Answers the comments dialog after the interactive test $1 with its Skip: no comment.
close_comments() {
    wait_dialog "the comments on $1"
    shot "$2"
    xdotool key alt+k
    wait_dialog_gone
    focus_window
}

# The speaker test's prompts so far: the headphone test's follow them in the log.
speaker_prompts=0
if in_part speakers; then
    step="speakers on one output"
    click_at "$play_x" "$speakers_y"
    wait_view Speaker RequestOperatorAttention
    speaker_prompts=1
    shot 02-speakers-one-output
    parec -d first.monitor --format=s16le --rate=44100 --channels=2 --file-format=wav "$work/playback.wav" &
    recorder_pid=$!
    xdotool key --window "$window" ctrl+shift+space
    wait_view Speaker PlaybackOngoing
    shot_now 03-speakers-playing
    wait_view Speaker ConfirmResult
    shot 04-speakers-result-question
    # The monitor hears the output a little later than the program plays it: record until
    # the recording is 17 s long (the recording is 15.46 s).
    wait_for 60 eval '(($(stat -c %s "$work/playback.wav") > 44 + 17 * 176400))' || fail "$step: the recording is short"
    kill "$recorder_pid"
    wait "$recorder_pid" 2>/dev/null
    recorder_pid=
    cp "$work/playback.wav" "$out/playback.wav"
    xdotool key --window "$window" ctrl+shift+p
    close_comments "Speakers" 05-speakers-comments
fi

if in_part headphones; then
    step="headphones without an output"
    pactl unload-module "$first"
    click_at "$play_x" "$headphone_y"
    wait_view Speaker RequestAttachDevice
    shot 06-headphones-attach-device
    first=$(sink first "First")
    wait_view Speaker RequestOperatorAttention $((speaker_prompts + 1))
    shot 07-headphones-play-prompt
    second=$(sink second "Second")
    wait_log audio "Device found: \"Second\""
    shot 08-headphones-two-outputs
    xdotool key --window "$window" ctrl+shift+Return
    close_comments "Headphone Jack" 09-headphones-comments
    pactl unload-module "$second"
fi

if in_part speakers; then
    step="the speakers' recording"
    # From the first sample above -60 dBFS on; the recording's first tone starts 0.15 s in.
    sox "$out/playback.wav" "$work/heard.wav" silence 1 1s 0.1% || fail "$step: sox could not trim"
    # Peak of channel $1 from $2 s for $3 s of what was heard.
    peak() { sox "$work/heard.wav" -n remix "$1" trim "$2" "$3" stat 2>&1 | awk '/^Maximum amplitude/{print $3}'; }
    loud() { awk -v p="$(peak "$@")" 'BEGIN{exit !(p > 0.5)}'; }
    silent() { awk -v p="$(peak "$@")" 'BEGIN{exit !(p < 0.001)}'; }
    loud 1 0.01 0.08 || fail "$step: the first sound heard is not the left tone (a click before it?)"
    # The parts of what was heard, in tenths of a second: the left tone alone, the right alone,
    # both, then silence to the end; found by what each tenth holds rather than at fixed times,
    # since on a loaded machine the monitor's timeline may drift, or stall in a short silence.
    # Tenths that hold a part's edge (two tenths at most) are left out; anything else (a tone on
    # the wrong side, noise, a part missing or cut short) fails.
    parts=$(/usr/bin/python3 - "$work/heard.wav" <<'PY'
import array, sys, wave
with wave.open(sys.argv[1]) as heard:
    rate, frames = heard.getframerate(), heard.readframes(heard.getnframes())
samples = array.array("h", frames)
tenth, names, parts = rate // 10, {(1, 0): "L", (0, 1): "R", (1, 1): "B", (0, 0): "S"}, []
for start in range(0, len(samples) // 2 - tenth + 1, tenth):
    window = samples[2 * start:2 * (start + tenth)]
    peaks = [max(abs(v) for v in window[c::2]) / 32768 for c in (0, 1)]
    if any(0.001 <= p <= 0.5 for p in peaks):
        continue
    parts.append([names[tuple(int(p > 0.5) for p in peaks)], 1])
def merged(runs):
    out = []
    for name, count in runs:
        if out and out[-1][0] == name:
            out[-1][1] += count
        else:
            out.append([name, count])
    return out
parts = merged(parts)
# Edges, then stalls shorter than two seconds inside the sound.
parts = merged(p for p in parts if p[1] > 2)
parts = merged(p for i, p in enumerate(parts) if p[0] != "S" or p[1] >= 20 or i == len(parts) - 1)
print(" ".join(f"{name}{count}" for name, count in parts))
PY
    )
    echo "the parts heard, in tenths of a second: $parts"
    [[ $parts =~ ^L([0-9]+)\ R([0-9]+)\ B([0-9]+)\ S([0-9]+)$ ]] ||
        fail "$step: not the left tone, the right, both, then silence: $parts"
    ((BASH_REMATCH[1] >= 40 && BASH_REMATCH[2] >= 40 && BASH_REMATCH[3] >= 25)) ||
        fail "$step: a part is cut short: $parts"
    # The recording ran on well past the sound's end: its last half second is silence, no
    # metadata played as noise.
    ((BASH_REMATCH[4] >= 5)) || fail "$step: noise after the sound's end: $parts"
    cp "$work/heard.wav" "$out/heard.wav"
fi

if in_part microphone; then
    # The level meter's left end (its place kept from the window's foot), blue once any level
    # arrived; the meter is full from a tenth of full scale on.
    meter_x=$((wx + 580))
    meter_y=$((wy + height - 267))
    step="the microphone on a silent input"
    pactl unload-module "$sine"
    click_at "$play_x" "$microphone_y"
    wait_view Microphone RequestOperatorAttention
    shot 10-microphone-prompt
    xdotool key --window "$window" ctrl+shift+space
    wait_view Microphone RecordingOngoing
    wait_log audio 'Recording from "Null Input"'
    # Levels arrive within a second or two of the start; a silent input's never fill the meter.
    wait_for 4 accent_blue_at "$meter_x" "$meter_y" && fail "$step: the meter shows a level"
    shot 11-microphone-silent-meter-empty
    xdotool key --window "$window" ctrl+shift+f
    close_comments "Microphone" 12-microphone-failed-comments

    step="the microphone on the tone"
    sine=$(pactl load-module module-sine-source source_name=sine frequency=440)
    pactl set-default-source sine
    pactl unload-module "$quiet"
    click_at "$play_x" "$microphone_y"
    wait_view Microphone RequestOperatorAttention 2
    xdotool key --window "$window" ctrl+shift+space
    wait_view Microphone RecordingOngoing 2
    wait_log audio 'Recording from "Sine source'
    wait_for 30 accent_blue_at "$meter_x" "$meter_y" || fail "$step: the meter shows no level"
    # The first level may come from a few samples of the tone, below its peak: the next fill it.
    wait_for 10 accent_blue_at $((meter_x + 110)) "$meter_y" || fail "$step: the meter is not full"
    shot 13-microphone-tone-meter-full
    xdotool key --window "$window" ctrl+shift+p
    close_comments "Microphone" 14-microphone-comments

    step="the report"
    reports_dir=$machine/drives/D/reports
    click_at "$session_finish_x" "$buttons_y"
    wait_for 60 eval '[[ -n $(find "$reports_dir" -name "*.xml") ]]' || fail "$step: no report"
    report=$(ls -t "$reports_dir"/*.xml | head -1)
    status() { xmllint --xpath "string(//entries[@name='hardware_tests']/entries[@name='$1']/entry[@name='status'])" "$report"; }
    [[ $(status microphone) == successful ]] || fail "$step: microphone status $(status microphone)"
    cp "$report" "$out/"
    shot 15-finished
fi

end_steps
