#!/usr/bin/env python3
"""Prints the unit-level include graph's cycles and its layer breaches.

A unit is a header and the source file of the same name. A source file without a header of
its own (a second file of a unit) belongs to the first header of its folder that it includes
and that has no source file of the same name. Unit A depends on unit B when a file of A
includes a header of B.

Layers, lowest first: platform (its folders devices, lines, console and machine are one
layer), drivers, door/core, door/io, app, program, tools. A unit may include its own layer and
those below, with one exception by design: door/core/startup sits at the top of door/core and
may include door/io.

Above the drivers the platform is reached only through the headers listed below: the
application for what the BASIC run-time gave it (files, the clock, the idle notes) and the
registration of its reset, never hardware (ports, memory, vectors, devices); the door for what
it really uses (text memory among it, for the local screen).

Information: every cycle of more than one unit (a strongly connected component of the graph);
the knots are there by design and fail nothing. Failures: every upward include and every
platform header that app/ or door/ includes outside its list; exits 1 when there is one.

  scripts/include_cycles.py [--graph]   --graph also prints every unit's dependencies
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ["platform", "drivers", "door", "app", "program", "tools"]
LAYERS = ["platform", "drivers", "door/core", "door/io", "app", "program", "tools"]
ALLOWED_UP = {("door/core/startup", "door/io")}
# The platform headers each upper part may include, and why.
PLATFORM_ALLOWED = {
    "app": {
        "platform/machine/dos.h": "files and run-time errors",
        "platform/machine/clock.h": "the clock",
        "platform/machine/interrupts.h": "the idle notes of the key waits and the shuffle",
        "platform/machine/world.h": "the reset of AppState",
    },
    "door": {
        "platform/console/console.h": "the console chosen after the drop file",
        "platform/console/console_keys.h": "the sysop keys' BIOS codes",
        "platform/console/console_socket.h": "the console socket beside the drop file",
        "platform/console/sysop_shell.h": "the sysop's DOS shell",
        "platform/devices/memory.h": "the video segment, the status rows, the screen save",
        "platform/lines/descriptor_kind.h": "handed-over handles and standard I/O checked",
        "platform/lines/line.h": "line formats for the open",
        "platform/lines/line_config.h": "the line a drop file hands over",
        "platform/machine/bios.h": "the keyboard and the video services",
        "platform/machine/clock.h": "the clock",
        "platform/machine/dos.h": "files, run-time errors, exit",
        "platform/machine/fd_io.h": "the screen-save file",
        "platform/machine/interrupts.h": "the idle notes and deadlines of the waits",
        "platform/machine/log_file.h": "the run's log",
        "platform/machine/signals.h": "hang-up signals",
        "platform/machine/time_source.h": "the clock's steady milliseconds (a lone Esc)",
        "platform/machine/world.h": "the resets of its state",
    },
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(unit):
    best = None
    for i, name in enumerate(LAYERS):
        if unit == name or unit.startswith(name + "/"):
            best = i
    return best


def source_files():
    files = []
    for folder in FOLDERS:
        for dirpath, _, names in os.walk(os.path.join(ROOT, folder)):
            for n in names:
                if n.endswith((".h", ".cpp")):
                    files.append(os.path.relpath(os.path.join(dirpath, n), ROOT))
    return sorted(files)


def includes_of(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
        return [inc for inc in INCLUDE.findall(f.read()) if os.path.exists(os.path.join(ROOT, inc))]


def unit_map(files):
    stems = {os.path.splitext(f)[0] for f in files}
    headers = {f for f in files if f.endswith(".h")}
    own_source = {os.path.splitext(f)[0] for f in files if f.endswith(".cpp")}
    units = {}
    for f in files:
        stem = os.path.splitext(f)[0]
        units[f] = stem
        if f.endswith(".cpp") and stem + ".h" not in headers:
            for inc in includes_of(f):
                s = os.path.splitext(inc)[0]
                if os.path.dirname(inc) == os.path.dirname(f) and s not in own_source:
                    units[f] = s
                    break
    assert all(u in stems for u in units.values())
    return units


def graph(files, units):
    deps = {u: set() for u in units.values()}
    for f in files:
        for inc in includes_of(f):
            a, b = units[f], units.get(inc, os.path.splitext(inc)[0])
            if a != b:
                deps[a].add(b)
    return deps


def cycles(deps):
    index, low, stack, on, out = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(deps.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(sorted(comp))

    sys.setrecursionlimit(10000)
    for v in sorted(deps):
        if v not in index:
            visit(v)
    return sorted(out)


def breaches(deps):
    found = []
    for a in sorted(deps):
        for b in sorted(deps[a]):
            la, lb = layer_of(a), layer_of(b)
            if la is None or lb is None or lb <= la:
                continue
            if any(a == unit and (b == up or b.startswith(up + "/")) for unit, up in ALLOWED_UP):
                continue
            found.append((a, b))
    return found


def platform_breaches(files):
    found = []
    for f in files:
        part = f.split("/")[0]
        allowed = PLATFORM_ALLOWED.get(part)
        if allowed is None:
            continue
        for inc in includes_of(f):
            if inc.startswith("platform/") and inc not in allowed:
                found.append((f, inc))
    return found


def main():
    files = source_files()
    units = unit_map(files)
    deps = graph(files, units)
    if "--graph" in sys.argv[1:]:
        for u in sorted(deps):
            print(u + ": " + " ".join(sorted(deps[u])))
        print()
    up = breaches(deps)
    print("layers: an include upwards fails, " + ("found:" if up else "none found"))
    for a, b in up:
        print("  %s -> %s" % (a, b))
    beside = platform_breaches(files)
    print("platform headers in app/ and door/: one outside their lists fails, "
          + ("found:" if beside else "none found"))
    for f, inc in beside:
        print("  %s -> %s" % (f, inc))
    # Units that include each other are allowed (a print may pause for a page,
    # which reads a key): they are listed so that a new knot is noticed, nothing more.
    knots = cycles(deps)
    if knots:
        print("for information (allowed, not a fault): units that include each other:")
    for comp in knots:
        print("  " + " ".join(comp))
    return 1 if up or beside else 0


if __name__ == "__main__":
    sys.exit(main())
