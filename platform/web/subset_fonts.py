#!/usr/bin/env python3
"""Subset fonts for the web build.

The page ships the renderer's font chain (engine/render/font.cpp: a rounded
display face, a wide-coverage fallback, a CJK fallback) cut down to the
characters the game can show: printable ASCII, every character in the
content JSON (keys and values, so localisation tables are covered), and the
non-ASCII characters in the string literals of the C++ sources. Each
character goes to the first face of the chain that has it, as the renderer
picks faces, so later faces only carry what the earlier ones lack.

Usage: subset_fonts.py OUT_DIR REPO_ROOT
Files are rewritten only when their bytes change, so an unchanged build does
not relink the page.
"""

import io
import json
import logging
import os
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FONT_DIRS = [
    "/usr/share/fonts/truetype/comfortaa",
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/truetype/droid",
    "/usr/share/fonts/truetype",
]
# (file shipped, alternatives that may stand in for it), in the renderer's order.
CHAIN = [
    ("Comfortaa-Bold.ttf", ["Comfortaa-Regular.ttf"]),
    ("DejaVuSans-Bold.ttf", ["DejaVuSans.ttf"]),
    ("DroidSansFallbackFull.ttf", ["DroidSansFallback.ttf"]),
]
SOURCE_DIRS = ["engine", "app", "flow", "shooting", "tower", "rewards", "presentation", "screens", "services",
               "platform"]
STRING_LITERAL = re.compile(r'"(?:[^"\\\n]|\\.)*"')
# Universal character names in C++ literals ("\u2605" for the star).
UCN = re.compile(r"\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8})")


def find_font(names):
    for name in names:
        for d in FONT_DIRS:
            p = os.path.join(d, name)
            if os.path.isfile(p):
                return p
    return None


def collect_json(value, chars):
    if isinstance(value, str):
        chars.update(value)
    elif isinstance(value, dict):
        for k, v in value.items():
            chars.update(k)
            collect_json(v, chars)
    elif isinstance(value, list):
        for v in value:
            collect_json(v, chars)


def game_characters(root):
    chars = set(chr(c) for c in range(0x20, 0x7F))
    chars.add("\u2026")  # the ellipsis that clipped text ends with
    content = os.path.join(root, "content")
    for dirpath, _, files in os.walk(content):
        for f in sorted(files):
            if not f.endswith(".json"):
                continue
            path = os.path.join(dirpath, f)
            try:
                with open(path, encoding="utf-8") as fh:
                    collect_json(json.load(fh), chars)
            except (OSError, ValueError) as e:
                sys.exit(f"subset_fonts: {path}: {e}")
    for d in SOURCE_DIRS:
        for dirpath, _, files in os.walk(os.path.join(root, d)):
            for f in files:
                if not f.endswith((".cpp", ".h")):
                    continue
                with open(os.path.join(dirpath, f), encoding="utf-8", errors="replace") as fh:
                    for literal in STRING_LITERAL.findall(fh.read()):
                        chars.update(c for c in literal if ord(c) > 0x7F and c != "\ufffd")
                        for short, long in UCN.findall(literal):
                            chars.add(chr(int(short or long, 16)))
    return {c for c in chars if c.isprintable() or c == " "}


def subset_font(path, codepoints):
    font = TTFont(path)
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.hinting = False  # the renderer rasterises unhinted
    options.drop_tables += ["DSIG"]
    sub = subset.Subsetter(options)
    sub.populate(unicodes=sorted(codepoints))
    sub.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def main():
    logging.getLogger("fontTools").setLevel(logging.ERROR)  # per-table notes are noise here
    if len(sys.argv) != 3:
        sys.exit("usage: subset_fonts.py OUT_DIR REPO_ROOT")
    out_dir, root = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    remaining = {ord(c) for c in game_characters(root)}
    total = len(remaining)
    written = []
    for shipped, alternatives in CHAIN:
        path = find_font([shipped] + alternatives)
        if not path:
            print(f"subset_fonts: {shipped} not found in {', '.join(FONT_DIRS)}; skipped", file=sys.stderr)
            continue
        cmap = TTFont(path).getBestCmap() or {}
        mine = {cp for cp in remaining if cp in cmap}
        remaining -= mine
        data = subset_font(path, mine | {0x20})
        target = os.path.join(out_dir, shipped)
        old = None
        if os.path.exists(target):
            with open(target, "rb") as fh:
                old = fh.read()
        if old != data:
            with open(target, "wb") as fh:
                fh.write(data)
        written.append(f"{shipped} {len(mine)} glyphs {len(data) // 1024} KiB")
    missing = "".join(sorted(chr(c) for c in remaining))
    print(f"subset_fonts: {total} characters: " + "; ".join(written) +
          (f"; no font has {missing!r}" if missing else ""))


if __name__ == "__main__":
    main()
