#!/usr/bin/env python3
"""Writes the hostile regression inputs into tests/fuzz/corpus/ (run it again to rebuild them).

The fuzz target reads the header's Xmin/Ymin words as the drawing position and its
bits-per-pixel byte as loadPalette, so each file also carries the placement that makes it hostile.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")


def header(xmax, ymax, x=0, y=0, load_palette=1):
    h = bytearray(128)
    h[0:3] = b"\x0a\x05\x01"
    h[3] = load_palette
    struct.pack_into("<hhHH", h, 4, x, y, xmax, ymax)
    return h


def palette(entries=256):
    return b"\x0c" + bytes((i * 3 + c) & 0xFF for i in range(entries) for c in range(3))


def runs(count, n=63, value=7):
    return bytes([0xC0 | n, value]) * count


FIXTURES = {
    # 320 wide, 200 rows of six 63-pixel runs: each row overshoots by 58, so the picture walks
    # off the end of the target and its last drawn run straddles offset 64,000.
    "hostile-run-across-buffer-end.pcx": header(319, 199) + runs(6 * 200) + palette(),
    # Xmax 65535 makes the width wrap to 0: every token closes a row.
    "hostile-xmax-65535.pcx": header(0xFFFF, 199) + runs(300, 40, 3) + b"\x11\x22" + palette(),
    # Ymax low byte 255 (256 rows) drawn from row 199: almost all of it below the target.
    "hostile-rows-256-at-y199.pcx": header(319, 0x01FF, y=199) + runs(6 * 256, 54, 9) + palette(),
    # The data stops between a run token and its value byte.
    "hostile-cut-mid-run.pcx": header(319, 199) + runs(500) + b"\xff",
    # A whole picture, then no 0Ch anywhere after it.
    "hostile-no-palette-marker.pcx": header(9, 9) + runs(10, 10, 4) + bytes(range(0x0D, 0xFF)),
    # The marker is there, but the palette stops after 100 whole entries and a partial one.
    "hostile-palette-cut-short.pcx": header(9, 9) + runs(10, 10, 4) + palette(101)[:1 + 3 * 100 + 2],
    # x -32768: the first half of a full-screen picture lands before the target's start.
    "hostile-huge-negative-x.pcx": header(319, 199, x=-32768) + runs(6 * 200, 53, 12) + b"\x80" + palette(),
    # Transparent runs over the whole screen and single pixels of every other value.
    "hostile-transparent-and-literals.pcx": header(319, 199, x=-7, y=-3)
    + (bytes([0xFF, 0xFF]) + bytes(range(0x00, 0xC0))) * 100 + palette(),
    # Drawn from the target's last pixel: the second literal lands exactly at offset 64,000.
    "hostile-literal-at-target-end.pcx": header(2, 0, x=319, y=199) + b"\x21\x22\x23" + palette(),
    # Shorter than the header, with the right first two bytes.
    "hostile-short-header.pcx": b"\x0a\x05" + bytes(60),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in FIXTURES.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
