#!/usr/bin/env python3
"""Draws the web app's home-screen icons: a stack of three coloured slabs and
a ball on a sky-blue rounded square, as PNG files at the sizes the web app
manifest lists. Pure Python (zlib only), so the repository keeps no binary
art; files are rewritten only when their bytes change.

Usage: make_icons.py OUT_DIR
"""

import os
import struct
import sys
import zlib

SIZES = [192, 512]
SKY = (120, 200, 250)
SKY_LOW = (64, 150, 255)
SLABS = [(255, 92, 120), (255, 184, 28), (88, 204, 72)]  # top to bottom
BALL = (255, 255, 255)


def rounded_rect_distance(x, y, cx, cy, hw, hh, r):
    """Signed distance (pixels) from (x, y) to a rounded rectangle."""
    qx = abs(x - cx) - (hw - r)
    qy = abs(y - cy) - (hh - r)
    ox, oy = max(qx, 0.0), max(qy, 0.0)
    return (ox * ox + oy * oy) ** 0.5 + min(max(qx, qy), 0.0) - r


def coverage(d):
    return min(max(0.5 - d, 0.0), 1.0)


def blend(base, colour, a):
    return tuple(b + (c - b) * a for b, c in zip(base, colour))


def draw(size):
    s = float(size)
    rows = []
    for py in range(size):
        row = bytearray([0])  # PNG filter: none
        y = py + 0.5
        for px in range(size):
            x = px + 0.5
            # Background: a rounded square, lighter at the top (maskable-safe:
            # everything that matters stays inside the middle 80 %).
            t = y / s
            sky = blend(SKY, SKY_LOW, t)
            a_bg = coverage(rounded_rect_distance(x, y, s / 2, s / 2, s / 2, s / 2, s * 0.22))
            colour = sky
            for i, slab in enumerate(SLABS):
                cy = s * (0.40 + 0.145 * i)
                hw = s * (0.20 + 0.035 * i)
                d = rounded_rect_distance(x, y, s / 2, cy, hw, s * 0.06, s * 0.05)
                shade = tuple(c * (0.86 if y > cy else 1.0) for c in slab)
                colour = blend(colour, shade, coverage(d))
            dball = ((x - s * 0.5) ** 2 + (y - s * 0.2) ** 2) ** 0.5 - s * 0.075
            colour = blend(colour, BALL, coverage(dball))
            row += bytes(int(round(c)) for c in colour) + bytes([int(round(255 * a_bg))])
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icons.py OUT_DIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for size in SIZES:
        data = draw(size)
        path = os.path.join(out, f"icon-{size}.png")
        old = None
        if os.path.exists(path):
            with open(path, "rb") as fh:
                old = fh.read()
        if old != data:
            with open(path, "wb") as fh:
                fh.write(data)


if __name__ == "__main__":
    main()
