#!/usr/bin/env python3
"""hot_functions.py KEYDIR SCREENFILE...: the door's functions a key's echo and a screen's bytes run,
in the order the link should lay them out, from callgrind output (names not demangled).

KEYDIR holds the dumps of a KeyEcho run, one from each wait's end to the next write and one
from the write to the next wait's end: the functions that run in at least one key in twenty,
in the order they first ran. Each SCREENFILE is the profile of one door of a Screen100K run:
their functions with at least 0.05 % of the programs' instructions, costliest first. Writes one name a line."""
import collections
import glob
import os
import re
import sys

NAMED = re.compile(r"(c?)(ob|fn)=\((\d+)\)(?: (.*))?")
# A cost line: its positions (instruction and/or line: a number, +n, -n or *), then Ir.
COST = re.compile(r"(?:(?:0x[0-9a-f]+|[+-]?\d+|\*)\s+)+(\d+)$")


def parts(paths):
    """Yields, part by part, each function of the program with its own cost. Callgrind names
    an object or function in full only the first time in a run, so the names carry over."""
    names = {"ob": {}, "fn": {}}
    for path in paths:
        own = collections.Counter()
        ob = fn = None
        after_call = False
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = NAMED.match(line)
                if m:
                    called, kind, key, name = m.groups()
                    if name:
                        names[kind][key] = name.strip()
                    if not called:
                        if kind == "ob":
                            ob = names["ob"].get(key, "")
                        else:
                            fn = names["fn"].get(key)
                    continue
                if line.startswith("calls="):
                    after_call = True  # the next cost line is the call's, not fn's own
                    continue
                m = COST.match(line.rstrip())
                if m and fn:
                    if after_call:
                        after_call = False
                    elif os.path.basename(ob) == "voxa":
                        own[fn.split("'")[0]] += int(m.group(1))
        yield own


def key_functions(directory):
    def part_number(path):
        tail = path.rsplit(".", 1)[-1]
        return int(tail) if tail.isdigit() else 0

    dumps = sorted(glob.glob(os.path.join(directory, "callgrind.out.*")), key=part_number)
    order, seen_in = [], collections.Counter()
    counted = 0
    # The start-up and the end run other code: the keys are the parts between.
    first, last = len(dumps) * 3 // 10, len(dumps) * 9 // 10
    for i, own in enumerate(parts(dumps)):
        if not first <= i < last:
            continue
        counted += 1
        for name in own:
            if not seen_in[name]:
                order.append(name)
            seen_in[name] += 1
    return [n for n in order if seen_in[n] * 20 >= counted]


def screen_functions(paths):
    own = collections.Counter()
    for part in parts(paths):
        own.update(part)
    total = sum(own.values())
    return [n for n, cost in own.most_common() if cost * 2000 >= total]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    names = key_functions(sys.argv[1])
    known = set(names)
    names += [n for n in screen_functions(sys.argv[2:]) if n not in known]
    if not names:
        sys.exit("hot_functions.py: no functions of the door in the profiles")
    sys.stdout.write("".join(n + "\n" for n in names))


if __name__ == "__main__":
    main()
