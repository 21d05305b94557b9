#!/usr/bin/env python3
"""Draws the desktop icon at the sizes a desktop's icon theme asks for, as
OUT_DIR/hicolor/NxN/apps/NAME.png, with the web icons' drawing
(platform/web/make_icons.py). Files are rewritten only when their bytes change.

Usage: make_desktop_icons.py OUT_DIR NAME
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "web"))
import make_icons  # noqa: E402

SIZES = [48, 64, 128, 256, 512]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_desktop_icons.py OUT_DIR NAME")
    out, name = sys.argv[1], sys.argv[2]
    for size in SIZES:
        folder = os.path.join(out, "hicolor", f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, f"{name}.png")
        data = make_icons.draw(size)
        old = None
        if os.path.exists(path):
            with open(path, "rb") as fh:
                old = fh.read()
        if old != data:
            with open(path, "wb") as fh:
                fh.write(data)


if __name__ == "__main__":
    main()
