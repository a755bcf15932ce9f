#!/usr/bin/python3
"""Writes the start-up order of quarn's functions (cmake/quarn.order): every
function a visit runs from its start to the floor menu and while it waits
there, as the linker names it. The build lays these functions out together, so
that a node waiting at a prompt maps a few pages of the program's code, not
pages scattered over all of it (the kernel maps a fault's neighbours too).

Each case runs build/quarn under callgrind, headless and with the local screen,
alone on the node and beside a visit already there (the second finds the
first's traces), and takes the functions whose instructions ran. A function
the file does not name is only placed after the ones it names: the list needs
regenerating when start-up changes much, never for the build to be right.

  bench/driver/startorder.py [--quarn build/quarn] [--out cmake/quarn.order]
"""
import argparse
import bisect
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import nodecost
from nodecost import REPO, Node, at_floor_menu, hang_up, installation

SETTLE = 2.0  # seconds at the prompt before the profile is taken


def profiled(quarn, folder):
    """A script that runs quarn under callgrind, its profiles in the folder."""
    script = folder / "profiled"
    script.write_text("#!/bin/sh\nexec valgrind -q --tool=callgrind --dump-instr=yes "
                      f"--callgrind-out-file={folder}/run.%p {quarn} \"$@\"\n")
    script.chmod(0o755)
    return script


def run_case(quarn, folder, terminal, beside):
    """One visit under callgrind to the floor menu and a while there."""
    with tempfile.TemporaryDirectory() as root:
        inst = installation(root, None, "order")
        plain = Node(quarn, folder)
        first = at_floor_menu(plain, inst, "unix", terminal) if beside else None
        program, caller = at_floor_menu(Node(profiled(quarn, folder), folder), inst, "unix",
                                        terminal)
        time.sleep(SETTLE)
        hang_up(program, caller)
        if first:
            hang_up(*first)


def addresses(profile, binary):
    """The instruction addresses of the binary that ran, from a callgrind profile."""
    objects, current, found = {}, None, set()
    for line in profile.read_text(errors="replace").splitlines():
        named = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line)
        if named:
            if named.group(3):
                objects[named.group(2)] = named.group(3).strip()
            if named.group(1) == "ob":
                current = objects[named.group(2)]
            continue
        if current == binary:
            at = re.match(r"^(0x[0-9a-f]+)\s", line)
            if at:
                found.add(int(at.group(1), 16))
    return found


def functions(binary, ran):
    """The names of the binary's functions that hold an address that ran."""
    table = []
    listing = subprocess.run(["nm", "-n", "-S", binary], capture_output=True, text=True,
                             check=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in "tTwW":
            table.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
    starts = [start for start, _, _ in table]
    names = set()
    for address in ran:
        i = bisect.bisect_right(starts, address) - 1
        if i >= 0 and address < table[i][0] + table[i][1]:
            names.add(table[i][2])
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quarn", type=Path, default=REPO / "build/quarn")
    parser.add_argument("--out", type=Path, default=REPO / "cmake/quarn.order")
    args = parser.parse_args()
    quarn = args.quarn.resolve()
    names = set()
    with tempfile.TemporaryDirectory() as work:
        folder = Path(work)
        for terminal in (False, True):
            for beside in (False, True):
                run_case(quarn, folder, terminal, beside)
        for profile in folder.glob("run.*"):
            names |= functions(str(quarn), addresses(profile, str(quarn)))
    if not names:
        sys.exit("no profile: is valgrind installed?")
    args.out.write_text("".join(name + "\n" for name in sorted(names)))
    print(f"{args.out}: {len(names)} functions")


if __name__ == "__main__":
    nodecost.DEADLINE = 120.0  # callgrind starts a visit some 50 times slower
    main()
