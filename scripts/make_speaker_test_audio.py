#!/usr/bin/env python3
"""Writes the speaker test's recording: 16-bit stereo PCM at 44.1 kHz, 681,801 frames.

A 440 Hz tone on the left channel alone from 0.15 s to 5.9 s, a 660 Hz tone on the right
alone from 6.3 s, and both together from 12.06 s to 15.34 s; peaks 26,000. Each tone fades
in and out so it never clicks. After the samples come a LIST/INFO chunk and an id3 chunk,
the metadata an operator's player shows, of 46 and 44 bytes.
"""
import math
import os
import struct
import sys

RATE = 44100
FRAMES = 681801
PEAK = 26000
FADE = int(RATE * 0.02)

# (first second, last second, frequency) per channel
LEFT = [(0.15, 5.9, 440.0), (12.06, 15.34, 440.0)]
RIGHT = [(6.3, 15.34, 660.0)]


def channel(segments):
    samples = [0] * FRAMES
    for begin, end, frequency in segments:
        first, last = int(begin * RATE), int(end * RATE)
        step = 2 * math.pi * frequency / RATE
        for i in range(first, last):
            envelope = min(1.0, (i - first) / FADE, (last - i) / FADE)
            samples[i] = int(round(PEAK * envelope * math.sin(step * (i - first))))
    return samples


def chunk(name, payload):
    data = name + struct.pack("<I", len(payload)) + payload
    return data + (b"\0" if len(payload) % 2 else b"")


def main():
    path = sys.argv[1]
    left, right = channel(LEFT), channel(RIGHT)
    frames = bytearray(FRAMES * 4)
    for i in range(FRAMES):
        struct.pack_into("<hh", frames, i * 4, left[i], right[i])
    fmt = struct.pack("<HHIIHH", 1, 2, RATE, RATE * 4, 4, 16)
    software = b"quillmere speaker test".ljust(34, b"\0")
    info = chunk(b"LIST", b"INFO" + chunk(b"ISFT", software))
    title = "Left, right, both".encode("latin-1")
    frame = b"TIT2" + struct.pack(">I", 1 + len(title)) + b"\0\0" + b"\0" + title
    tag_size = 44 - 10
    tag = b"ID3\x04\x00\x00" + bytes([(tag_size >> 21) & 0x7F, (tag_size >> 14) & 0x7F, (tag_size >> 7) & 0x7F,
                                     tag_size & 0x7F]) + frame
    id3 = chunk(b"id3 ", tag.ljust(44, b"\0"))
    body = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"data", bytes(frames)) + info + id3
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    partial = path + ".part"
    with open(partial, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)
    os.replace(partial, path)


if __name__ == "__main__":
    main()
