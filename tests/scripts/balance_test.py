#!/usr/bin/env python3
"""scripts/balance on a few levels with the binary under test: it writes its
CSV (one row per sub-level, with its level's bot figures) and a PNG chart,
and refuses arguments that are not counts. Skipped (status 77) where
matplotlib is missing for Debian's interpreter (scripts/install-deps installs it)."""
import csv
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "balance")


def main():
    binary = sys.argv[1]
    py = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    if subprocess.run([py, "-c", "import matplotlib"], capture_output=True).returncode != 0:
        print("skipped: no matplotlib for " + py)
        return 77
    env = dict(os.environ, SLABFALL_BIN=binary)
    with tempfile.TemporaryDirectory() as out:
        p = subprocess.run([SCRIPT, "4", "2", out], capture_output=True, text=True, env=env, timeout=600)
        if p.returncode != 0:
            print(p.stdout, p.stderr)
            return 1
        png, table = os.path.join(out, "balance.png"), os.path.join(out, "balance.csv")
        with open(png, "rb") as f:
            assert f.read(8) == b"\x89PNG\r\n\x1a\n", "balance.png is a PNG"
        rows = list(csv.DictReader(open(table)))
        assert [int(r["level"]) for r in rows] == [1, 1, 2, 2, 3, 3, 4, 4], rows
        for r in rows:
            assert 0 <= float(r["open_fraction"]) <= 1, r
            assert r["bot_runs"] == "2" and r["bot_cleared_all"] == "1", r
        bad = subprocess.run([SCRIPT, "x"], capture_output=True, text=True, env=env)
        assert bad.returncode == 2 and "whole numbers" in bad.stderr, bad.stderr
    print("balance: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
