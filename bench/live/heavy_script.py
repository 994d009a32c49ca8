#!/usr/bin/env python3
"""A heavy register script for opl2-render: SECONDS (default 120) of nine
melodic channels with vibrato, tremolo, all four waveforms and feedback 1-7,
a new note on every channel every 50 ms (key off, frequency, key on), written
to standard output. For peak-memory runs of opl2-render:

  bench/live/heavy_script.py 120 > heavy.txt
  /usr/bin/time -f '%M kB' build/opl2-render heavy.txt /dev/null
"""
import sys

RATE = 3579545 / 72
seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 120.0
out = sys.stdout
w = lambda r, v: out.write(f"w {r:02X} {v:02X}\n")
w(0x01, 0x20)  # waveform select on
w(0xBD, 0xC0)  # deep tremolo and vibrato
slots = [0, 1, 2, 8, 9, 10, 16, 17, 18]
for c in range(9):
    for op, off in ((0, slots[c]), (1, slots[c] + 3)):
        w(0x20 + off, 0xE1 if op else 0xC2)  # tremolo, vibrato, sustain, multiple
        w(0x40 + off, 0x10 if op == 0 else 0x00)
        w(0x60 + off, 0xF4)
        w(0x80 + off, 0x55)
        w(0xE0 + off, (c + op) % 4)
    w(0xC0 + c, ((c % 7) + 1) << 1)  # feedback 1-7, FM
step = int(RATE * 0.05)
total = int(RATE * seconds)
done = 0
n = 0
while done < total:
    for c in range(9):
        f = 0x200 + ((n * 37 + c * 91) % 0x1FF)
        block = 3 + (n + c) % 3
        w(0xB0 + c, 0x00)
        w(0xA0 + c, f & 0xFF)
        w(0xB0 + c, 0x20 | (block << 2) | (f >> 8))
    s = min(step, total - done)
    out.write(f"s {s}\n")
    done += s
    n += 1
