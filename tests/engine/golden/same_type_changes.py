#!/usr/bin/env python3
"""Shows that two shapes of the type-change golden hold the same cases with the same texts.

The first shape writes every case on its own with the statement codes as numbers; the second names the codes,
groups the cases by setting and lists the cases that write nothing compactly. Both are read into one form (case
key -> lines, codes by name) and compared; either file may be in either shape.

    same_type_changes.py OLD NEW
    same_type_changes.py <(git show REV:tests/engine/golden/type_changes.txt) tests/engine/golden/type_changes.txt
"""
import collections
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[3]
NOTHING = ["  0 [stComment dboUnknown odbComment /*  */||] "]


def enum_names(enum):
    """The names of an enumeration of the statement header, in the order of their codes."""
    for header in sorted(ROOT.glob("engine/**/Statement.h")):
        text = header.read_text()
        found = re.search(r"enum class " + enum + r"\b[^{]*\{(.*?)\};", text, re.S)
        if found:
            body = re.sub(r"//[^\n]*", "", found.group(1))
            return [name.strip() for name in body.split(",") if name.strip()]
    sys.exit("no " + enum + " under " + str(ROOT / "engine"))


CODES = [enum_names("EStatType"), enum_names("EDBObject"), enum_names("EDbOperation")]
NUMBERED = re.compile(r"^(  \d+ \[)(\d+) (\d+) (\d+)( .*)$", re.S)


def named(line):
    """A statement line with numbered codes written with the codes' names; other lines as they are."""
    m = NUMBERED.match(line)
    if not m:
        return line
    names = [CODES[i][int(m.group(i + 2))] for i in range(3)]
    return m.group(1) + " ".join(names) + m.group(5)


def split_title(text):
    """'variant | target -> master' into its three parts."""
    variant, pair = text.rsplit(" | ", 1)
    target, master = pair.split(" -> ")
    return variant, target, master


def read(path):
    """Case key (setting, side, variant, target, master) -> list of its bodies (lines)."""
    cases = collections.defaultdict(list)
    setting, body, quiet = None, None, False
    for line in open(path, encoding="utf-8", newline="\n").read().split("\n"):
        if not line:
            continue
        if line.startswith("# "):
            setting, body, quiet = line[2:], None, False
        elif line.startswith("- nothing written"):
            body, quiet = None, True
        elif line.startswith("= "):
            side, rest = line[2:].split(" ", 1)
            if setting is None:  # every title names its setting
                here, rest = rest.split(" | ", 1)
            else:
                here = setting
            variant, target, master = split_title(rest)
            body = []
            cases[(here, side, variant, target, master)].append(body)
            quiet = False
        elif quiet:
            sides, variant, rest = line.strip().split(" | ", 2)
            targets, master = rest.rsplit(" -> ", 1)
            for target in targets.split("; "):
                for side in sides.split(" and "):
                    cases[(setting, side, variant, target, master)].append(list(NOTHING))
        elif body is not None:
            body.append(named(line))
        else:
            sys.exit(path + ": a line outside any case: " + line)
    return cases


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    old, new = read(sys.argv[1]), read(sys.argv[2])
    for name, cases in (("old", old), ("new", new)):
        count = sum(len(b) for b in cases.values())
        nothing = sum(1 for b in cases.values() for x in b if x == NOTHING)
        twice = sum(1 for b in cases.values() if len(b) > 1)
        print(f"{name}: {count} cases, {nothing} of them write nothing, {twice} keys twice")
    differ = 0
    for key in sorted(set(old) | set(new)):
        if old.get(key) != new.get(key):
            differ += 1
            if differ <= 10:
                print("differs:", " | ".join(key))
    if differ:
        print(f"{differ} cases differ")
        return 1
    print(f"the same {len(old)} cases with the same texts and warnings")
    return 0


if __name__ == "__main__":
    sys.exit(main())
