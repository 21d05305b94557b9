#!/usr/bin/env python3
"""scripts/check-layers on small planted trees: what it must let through and what it must refuse."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "check-layers")

# A tree that keeps the rule: the flow includes below it, the tower reads the
# flow's state through a leaf header the flow implements.
BASE = {
    "engine/core/node.h": "#pragma once\n",
    "flow/game_state.h": '#pragma once\n#include "engine/core/node.h"\n',
    "flow/level_plan.h": "#pragma once\n",
    "flow/flow_requests.h": "#pragma once\n",
    "screens/screen_state.h": "#pragma once\n",
    "shooting/shooting_requests.h": "#pragma once\n",
    "rewards/reward_requests.h": "#pragma once\n",
    "flow/game_manager.h": '#pragma once\n#include "flow/game_state.h"\n',
    "flow/game_manager.cpp": '#include "flow/game_manager.h"\n#include "tower/stack.h"\n',
    "tower/stack.h": "#pragma once\n",
    "tower/stack.cpp": '#include "tower/stack.h"\n#include "flow/game_state.h"\n#include "engine/core/node.h"\n',
}

# (what is planted, files changed, exit status, text the output must hold)
CASES = [
    ("nothing", {}, 0, "keep the layers"),
    ("an upward include", {"tower/stack.cpp": '#include "tower/stack.h"\n\n#include "flow/game_manager.h"\n'}, 1,
     "tower/stack.cpp:3: includes flow/game_manager.h, a higher layer (tower < flow)"),
    ("the engine reaching into a platform", {"engine/core/node.cpp": '#include "platform/web/x.h"\n',
                                             "platform/web/x.h": "#pragma once\n"}, 1,
     "engine/core/node.cpp:1: includes platform/web/x.h"),
    ("a leaf header that includes the game", {"flow/game_state.h": '#pragma once\n#include "tower/stack.h"\n'}, 1,
     "flow/game_state.h:2: a leaf header includes tower/stack.h"),
    ("a leaf header with a .cpp of its own", {"flow/game_state.cpp": '#include "flow/game_manager.h"\n'}, 1,
     "flow/game_state.cpp: a leaf header has no .cpp of its own"),
    ("a cycle across folders through a leaf .cpp",
     {"flow/game_state.cpp": '#include "flow/game_manager.h"\n'}, 1, "include cycle across folders"),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in {**BASE, **files}.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        p = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        return p.returncode, p.stdout + p.stderr


def main():
    failures = 0
    for name, files, status, expected in CASES:
        code, out = run(files)
        if code != status or expected not in out:
            failures += 1
            print(f"FAIL {name}: exit {code} (want {status}), output:\n{out}")
        else:
            print(f"ok   {name}")
    code = subprocess.run([sys.executable, SCRIPT, "--bogus"], capture_output=True).returncode
    if code != 2:
        failures += 1
        print(f"FAIL an unknown argument exits {code}, not 2")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
