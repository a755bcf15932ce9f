#!/usr/bin/env python3
"""Checks the include graph of src/ against the layer table below.

A file may include headers of its own layer and of the layers below it, and
nothing else: no exemption for state. Each layer keeps its per-visit state in
`<folder>/state.h`, which includes only standard headers and the state headers
of lower layers, so that a change to it rebuilds only that layer and those
above; `session/doorsession.h` names the state types without including them.
Test files (`*_test.cpp` and the folder test kits) may also include the
test-support library.

Usage: check_layers.py [SRC_DIR]   (default: src/ beside this script's parent)
Prints one line per forbidden edge, `file:line: reason`, and exits 1 when there
is any; exits 0 and prints nothing when the graph keeps the layers.
"""

import os
import re
import sys

# Each layer and the layers directly beneath it; a layer may include every
# layer it reaches downwards. Folders of src/ are layers; the files straight in
# src/ are named by their stem.
BENEATH = {
    "session": [],
    "platform": ["session"],  # platform/linux/ belongs to platform
    "hostdata": ["platform"],
    "door": ["hostdata"],
    "fault": ["door"],
    "script": ["fault"],
    "startup": ["script"],
    "checker": ["script"],
    "cli": ["startup", "checker"],  # the sysop's check of an IGM
    "main": ["cli"],
    "igmcheck": ["checker", "cli"],  # a main, like main.cpp
}

# Include roots outside src/ that only tests may use.
TEST_SUPPORT = ("support", "harness")
TEST_KITS = ("testrig.h", "testkit.h")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def Reachable(layer):
    """The layers a file of this layer may include, itself among them."""
    seen, todo = set(), [layer]
    while todo:
        current = todo.pop()
        if current not in seen:
            seen.add(current)
            todo.extend(BENEATH[current])
    return seen


def LayerOf(relative):
    """The layer of a path relative to src/, or None when the table has none."""
    parts = relative.split("/")
    name = parts[0] if len(parts) > 1 else os.path.splitext(parts[0])[0]
    return name if name in BENEATH else None


def IsStateHeader(relative):
    return relative.count("/") == 1 and relative.endswith("/state.h")


def IsTestFile(relative):
    base = os.path.basename(relative)
    return base.endswith(("_test.cpp", "_test.h")) or base in TEST_KITS


def EdgeProblem(source, target):
    """Why the include of target (as written) by source is forbidden, or None."""
    if IsStateHeader(source) and not IsStateHeader(target):
        return f'state header includes "{target}" (only other state headers)'
    root = target.split("/")[0] if "/" in target else None
    if root in TEST_SUPPORT:
        return None if IsTestFile(source) else f'"{target}" is test support, for tests only'
    source_layer = LayerOf(source)
    target_layer = LayerOf(target) if root is not None else source_layer
    if source_layer is None:
        return f"{source} lies in no layer of the table"
    if target_layer is None:
        return f'"{target}" lies in no layer of the table'
    if target_layer not in Reachable(source_layer):
        return f'{source_layer} includes "{target}" of the higher layer {target_layer}'
    return None


def Problems(src_dir):
    """Every forbidden edge under src_dir as (path, line number, reason)."""
    found = []
    for folder, dirs, files in os.walk(src_dir):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, src_dir).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if match:
                        reason = EdgeProblem(relative, match.group(1))
                        if reason:
                            found.append((path, number, reason))
    return found


def main(argv):
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    src_dir = argv[1] if len(argv) > 1 else os.path.normpath(default)
    if not os.path.isdir(src_dir):
        print(f"check_layers: no directory {src_dir}", file=sys.stderr)
        return 2
    problems = Problems(src_dir)
    for path, number, reason in problems:
        print(f"{path}:{number}: {reason}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
