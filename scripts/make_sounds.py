#!/usr/bin/env python3
"""Writes the Play Sound step's three sounds (16-bit stereo PCM at 44.1 kHz) into a folder.

information.wav: 3.0 s, two soft rising tones; warning.wav: 2.0 s, three short beeps;
error.wav: 2.0 s, a low falling double buzz. Each tone fades in and out so it never clicks.
"""
import math
import os
import struct
import sys
import wave

RATE = 44100


def tone(frequency, seconds, volume, falling_to=None):
    count = int(RATE * seconds)
    fade = min(count // 2, int(RATE * 0.02))
    phase = 0.0
    samples = []
    for i in range(count):
        f = frequency if falling_to is None else frequency + (falling_to - frequency) * i / count
        phase += 2 * math.pi * f / RATE
        envelope = min(1.0, i / fade if fade else 1.0, (count - i) / fade if fade else 1.0)
        samples.append(volume * envelope * math.sin(phase))
    return samples


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def write(path, samples, seconds):
    total = int(RATE * seconds)
    samples = (samples + silence(seconds))[:total]
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        frames = bytearray()
        for value in samples:
            level = int(max(-1.0, min(1.0, value)) * 32767)
            frames += struct.pack("<hh", level, level)
        out.writeframes(bytes(frames))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "information.wav"),
          tone(660, 0.6, 0.4) + silence(0.2) + tone(880, 0.9, 0.4), 3.0)
    beeps = []
    for _ in range(3):
        beeps += tone(1000, 0.25, 0.5) + silence(0.2)
    write(os.path.join(folder, "warning.wav"), beeps, 2.0)
    write(os.path.join(folder, "error.wav"),
          tone(220, 0.5, 0.6, falling_to=160) + silence(0.15) + tone(200, 0.6, 0.6, falling_to=130), 2.0)


if __name__ == "__main__":
    main()
