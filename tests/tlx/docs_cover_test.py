#!/usr/bin/python3
"""docs_cover_test.py TLX SOURCE_DIR: docs/tlx.md and tlx(1) name every
subcommand that tlx's help lists (a group's subcommands may share a line:
`tlx vary acs|lsm|cap ...`)."""
import re
import subprocess
import sys

tlx, source = sys.argv[1:3]


def leaves(path=()):
    out = subprocess.run([tlx, *path, "--help"], capture_output=True, text=True).stdout
    subs = []
    if "Subcommands:" in out:
        for line in out.split("Subcommands:", 1)[1].splitlines():
            m = re.match(r"^  (\S+)\s", line)
            if m:
                subs.append(m.group(1))
    if not subs:
        return [list(path)]
    found = []
    for s in subs:
        found += leaves(path + (s,))
    return found


guide = open(source + "/docs/tlx.md").read().splitlines()
man = open(source + "/docs/man/tlx.1.scd").read().splitlines()
failures = []
for leaf in leaves():
    head, rest = leaf[0], leaf[1:]
    words = [re.compile(r"(?<![\w-])" + re.escape(w) + r"(?![\w-])") for w in rest]
    in_guide = any("tlx " + head in line and all(w.search(line) for w in words) for line in guide)
    in_man = any(line.startswith("*" + head) and all(w.search(line) for w in words) for line in man)
    if not in_guide:
        failures.append("docs/tlx.md does not name tlx " + " ".join(leaf))
    if not in_man:
        failures.append("tlx(1) does not name tlx " + " ".join(leaf))
for f in failures:
    print("FAIL: " + f)
sys.exit(1 if failures else 0)
