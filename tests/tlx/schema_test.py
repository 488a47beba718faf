#!/usr/bin/python3
"""Every JSON document tlx prints against its schema in docs/schema.

schema_test.py TLX SSISIM SCHEMA_DIR

Runs every subcommand of tlx with --output-format json against a simulator
of its own (library profile, free ports) and validates what it prints with
the jsonschema package; the error documents of refusals and timeouts too.
Every subcommand that tlx's help lists must have a case here (the changer
contracts and tlx mtx speak their callers' text formats and print no JSON).
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time

import jsonschema

tlx, ssisim, schema_dir = sys.argv[1:4]

store = {}
for name in os.listdir(schema_dir):
    with open(os.path.join(schema_dir, name)) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    store[schema["$id"]] = schema


def validator(name):
    schema = store["tlx-%s.schema.json" % name]
    resolver = jsonschema.RefResolver(schema["$id"], schema, store=store)
    return jsonschema.Draft202012Validator(schema, resolver=resolver)


# (schema, arguments, exit status). Order matters: the library changes.
CASES = [
    ("ping", ["ping"], 0),
    ("status", ["status"], 0),
    ("volumes", ["volumes"], 0),
    ("volumes", ["volumes", "VOL001", "NOPE01"], 1),
    ("drives", ["drives"], 0),
    ("drives", ["drives", "0,0,10,7"], 1),
    ("pools", ["pools", "0", "77"], 1),
    ("caps", ["caps"], 0),
    ("caps", ["caps", "0,0,9"], 1),
    ("media", ["media"], 0),
    ("scratch", ["scratch"], 0),
    ("scratch", ["scratch", "77"], 1),
    ("cleaning", ["cleaning"], 0),
    ("cleaning", ["cleaning", "VOL001"], 1),
    ("drives-for", ["drives-for", "VOL001", "NOPE01"], 1),
    ("mount", ["mount", "VOL001", "0,0,10,1"], 0),
    ("error", ["mount", "VOL002", "0,0,10,1"], 1),
    ("dismount", ["dismount", "VOL001", "0,0,10,1"], 0),
    ("mount-scratch", ["mount-scratch", "5", "0,0,10,2"], 0),
    ("dismount", ["dismount", "XXXXXX", "0,0,10,2", "--force"], 0),
    ("enter", ["enter", "0,0,0"], 0),
    ("eject", ["eject", "0,0,0", "NEW001", "GONE01"], 1),
    ("eject", ["eject", "0,0,0", "NEW002..NEW002"], 0),
    ("venter", ["venter", "0,0,0", "VIRT01"], 0),
    ("lock", ["lock", "drive", "0,0,10,1"], 0),
    ("lock", ["lock", "drive", "0,0,10,1"], 1),
    ("lock", ["lock", "volume", "VOL002"], 0),
    ("locks", ["locks"], 0),
    ("unlock", ["unlock", "drive", "0,0,10,1", "--clear"], 0),
    ("unlock", ["unlock", "volume", "VOL002", "--clear"], 0),
    ("vary", ["vary", "drive", "0,0,10,2", "offline"], 0),
    ("vary", ["vary", "drive", "0,0,10,2", "online"], 0),
    ("vary", ["vary", "acs", "0", "online"], 0),
    ("vary", ["vary", "lsm", "0,0", "online"], 0),
    ("vary", ["vary", "cap", "0,1,0", "online"], 0),
    ("vary", ["vary", "port", "0,0", "online"], 0),
    ("set-scratch", ["set", "scratch", "5", "VOL003"], 0),
    ("set-scratch", ["set", "unscratch", "VOL003"], 0),
    ("set-clean", ["set", "clean", "CLN001", "--max-use", "9"], 0),
    ("set-clean", ["set", "unclean", "VOL001"], 0),
    ("set-cap", ["set", "cap", "0,1,0", "--priority", "3"], 0),
    ("pool-define", ["pool", "define", "7", "--high", "5"], 0),
    ("pool-delete", ["pool", "delete", "7"], 0),
    ("audit", ["audit", "acs", "0", "--cap", "0,0,0"], 0),
    ("audit", ["audit", "lsm", "0,0", "--cap", "0,0,0"], 0),
    ("audit", ["audit", "panel", "0,0,1", "--cap", "0,0,0"], 0),
    ("audit", ["audit", "subpanel", "0,0,1,0,0,1,1", "--cap", "0,0,0"], 0),
    ("audit", ["audit", "server", "--cap", "0,0,0"], 0),
    ("requests", ["requests"], 0),
    ("error", ["cancel", "999"], 1),
    ("idle", ["idle"], 0),
    ("start", ["start"], 0),
    ("sim-status", ["sim", "status"], 0),
    ("sim-map", ["sim", "map"], 0),
    ("sim-faults", ["sim", "faults"], 0),
    ("sim-put", ["sim", "put", "0,0,0", "PUT001"], 0),
    ("sim-reset", ["sim", "reset"], 0),
]
NO_JSON = {"changer bacula", "changer amanda", "mtx", "exporter"}  # exporter: Prometheus text


def leaf_commands(path=()):
    """The subcommands tlx's help lists, as paths ("lock drive")."""
    out = subprocess.run([tlx, *path, "--help"], capture_output=True, text=True).stdout
    subs = []
    if "Subcommands:" in out:
        for line in out.split("Subcommands:", 1)[1].splitlines():
            m = re.match(r"^  (\S+)\s", line)
            if m:
                subs.append(m.group(1))
    if not subs:
        return [" ".join(path)]
    leaves = []
    for s in subs:
        leaves += leaf_commands(path + (s,))
    return leaves


failures = []


def check(schema_name, args, expected, env, stdin_doc=None):
    r = subprocess.run([tlx, *args, "--output-format", "json"], capture_output=True, text=True, env=env, timeout=60)
    where = " ".join(args)
    if r.returncode != expected:
        failures.append("%s: exit status %d, not %d: %s" % (where, r.returncode, expected, r.stderr.strip()))
        return
    lines = r.stdout.splitlines() if schema_name == "trace-summary" else [r.stdout]
    if not r.stdout.strip():
        failures.append("%s: printed no JSON" % where)
        return
    v = validator(schema_name)
    for text in lines:
        try:
            doc = json.loads(text)
        except ValueError as e:
            failures.append("%s: not JSON (%s): %r" % (where, e, text[:200]))
            return
        for e in sorted(v.iter_errors(doc), key=str):
            failures.append("%s: against tlx-%s.schema.json: %s at %s" % (where, schema_name, e.message, list(e.absolute_path)))


with tempfile.TemporaryDirectory() as d:
    ready = os.path.join(d, "ready")
    trace = os.path.join(d, "trace.txt")
    sim = subprocess.Popen([ssisim, "--socket", "0", "--no-event-log", "--ready-file", ready, "--http", "0", "--trace", trace],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.exists(ready) and os.path.getsize(ready) > 0:
                break
            time.sleep(0.05)
        port = re.search(r"ready on socket (\d+)", open(ready).read()).group(1)
        env = {k: v for k, v in os.environ.items() if not k.startswith("TOLMA_")}
        env["TOLMA_SSI_SOCKET"] = port
        env["TOLMA_SIM_READY_FILE"] = ready
        for schema_name, args, expected in CASES:
            check(schema_name, args, expected, env)
        check("trace-summary", ["trace", "summary", trace], 0, env)
        check("trace-pcap", ["trace", "pcap", trace, os.path.join(d, "out.pcap")], 0, env)
    finally:
        sim.terminate()
        sim.wait()
    check("error", ["ping", "--socket", "9", "--timeout", "1"], 3, env)

leaves = leaf_commands()
runs = [args for _, args, _ in CASES] + [["trace", "summary"], ["trace", "pcap"]]
covered = {" ".join(a[:n]) for a in runs for n in (1, 2, 3) if " ".join(a[:n]) in leaves}
for leaf in leaves:
    if leaf not in covered and leaf not in NO_JSON:
        failures.append("%s: no case validates its JSON" % leaf)

for f in failures:
    print("FAIL: " + f)
print("%d cases, %d failures" % (len(CASES) + 3, len(failures)))
sys.exit(1 if failures else 0)
