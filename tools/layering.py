#!/usr/bin/env python3
"""Include layering check.

Subsystems are built in an order; code may include headers of its own
subsystem and of earlier ones, never of a later one. Every `#include "..."`
under src/ and puzzle/ is resolved the way the compiler does (beside the file,
then the include directories) and its subsystem compared with the includer's.
A few later-to-earlier edges are part of the design and listed in ALLOWED.
Exit status 1 on any other edge.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE_DIRS = ["src", "puzzle"]

# Folder under src/ (or the top-level folder) -> place in the order. Inside
# the core, the window sits on the flat core and the game loop on the window.
ORDER = {
    "": 1,  # the flat core: src/*.h
    "xml": 1,
    "hardwarebuffer": 1,
    "window": 1.1,
    "game": 1.2,
    "model": 2,
    "scene": 3,
    "script": 4,
    "particle": 5,
    "particles": 5,
    "resources": 6,
    "world": 7,
    "audio": 8,
    "gui": 9,
    "puzzle": 10,
    "editor": 11,
    "nodegraph": 12,
}

# (includer, included) file pairs, relative to the root, that go against the
# order because the design asks for them.
ALLOWED = {
    # The window publishes its client size as the screen framebuffer's size.
    ("src/window/window.cpp", "src/scene/framebuffer.h"),
    # Input reads and warps the pointer through the process-wide window.
    ("src/input.cpp", "src/window/window.h"),
    # The program entry adds the in-game editor to the game state.
    ("puzzle/main.cpp", "src/editor/sceneeditor.h"),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def subsystem(path):
    """Name and rank of the subsystem a root-relative path belongs to."""
    parts = path.split("/")
    if parts[0] == "src":
        name = parts[1] if len(parts) > 2 else ""
    else:
        name = parts[0]
    return name, ORDER.get(name)


def resolve(includer, name):
    candidates = [os.path.join(os.path.dirname(includer), name)]
    candidates += [os.path.join(ROOT, d, name) for d in INCLUDE_DIRS]
    for c in candidates:
        if os.path.isfile(c):
            return os.path.relpath(os.path.normpath(c), ROOT)
    return None


def sources():
    for top in ["src", "puzzle"]:
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for f in sorted(files):
                if f.endswith((".h", ".hpp", ".cpp", ".inl")):
                    yield os.path.join(folder, f)


def main():
    errors = []
    unknown = set()
    for path in sources():
        rel = os.path.relpath(path, ROOT)
        name, rank = subsystem(rel)
        if rank is None:
            unknown.add(name)
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(path, m.group(1))
                if target is None:
                    continue
                tname, trank = subsystem(target)
                if trank is None or trank <= rank or (rel, target) in ALLOWED:
                    continue
                errors.append(f"{rel}:{number}: {name or 'core'} ({rank}) includes {target} "
                              f"from the later {tname} ({trank})")
    for name in sorted(unknown):
        errors.append(f"src/{name}: folder without a place in the subsystem order")
    for e in errors:
        print(e)
    if errors:
        print(f"layering: {len(errors)} include(s) against the subsystem order")
        return 1
    print("layering: includes follow the subsystem order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
