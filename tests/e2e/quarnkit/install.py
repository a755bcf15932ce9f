"""An installation on disk: node0/ (the node's folder, the program's current
directory), data/ (the host game's files) and quarn/ (the lift's home), as the
demo lays it out; the node files a board writes for each call; the program's
environment. Only the standard library.
"""
import os
import shutil
import time
from pathlib import Path

from . import players as rec
from .channels import CALLER_FD

KIT = Path(__file__).resolve().parent
REPO = (KIT / "../../..").resolve()
QUARN = Path(os.environ.get("QUARN", REPO / "build/quarn")).resolve()
DEMO = Path(os.environ.get("DEMO", REPO / "demo")).resolve()

DEFAULT_ARGS = ("N0", "#../quarn/")
CALLER = "Grimsby Toller"  # the demo's caller, in its drop file and PLAYERS.DAT
BOARD_CALLER = "Wendel Ashgrove"  # the demo caller's board name, in NAMELIST.DAT


def crlf_lines(*rows):
    """Lines ended by CR LF; a str holds CP437 bytes as the characters
    U+0000-U+00FF ("\xcd" is the byte 0xCD)."""
    out = b""
    for row in rows:
        out += (row.encode("latin-1") if isinstance(row, str) else row) + b"\r\n"
    return out


def modem_line(name=BOARD_CALLER, port=CALLER_FD, use_fossil=0, baud=0, data_bits=8, parity=0,
               stop_bits=1, flow=0):
    """The one line of a modem file (MODEM.CFG, MODEM.<n>): the caller's board
    name and the port; port 9 without FOSSIL is the handed-over descriptor 9."""
    return (f"{name},{port},0,{data_bits},{parity},{stop_bits},0,{flow},{use_fossil},{baud}"
            "\r\n").encode("latin-1")


def set_modem(inst, port, use_fossil=0, baud=0, data_bits=8, parity=0, stop_bits=1, flow=0,
              name=BOARD_CALLER):
    inst.write("node0/MODEM.CFG", modem_line(name, port, use_fossil, baud, data_bits, parity,
                                             stop_bits, flow))


def node_files(n):
    """The names of the files a board writes in a node's folder for a call on
    node n: (drop config, modem file, time left), as src/hostdata/filenames.h
    forms them."""
    return ((f"ZORVANE.{n}", f"MODEM.{n}") if n else ("ZORVANE.CFG", "MODEM.CFG")) + \
        (f"TimeLeft.{n}",)


def time_left(minutes, seconds=0):
    """A TimeLeft file: the minutes and seconds the caller has left."""
    return crlf_lines(f" {minutes} ", f" {seconds} ")


class Installation:
    """A copy of an installation: node0/ (current directory), data/, quarn/."""

    def __init__(self, root):
        self.root = Path(root)
        self.node = self.root / "node0"
        self.data = self.root / "data"
        self.home = self.root / "quarn"

    def path(self, rel):
        return self.root / rel

    def read(self, rel):
        return self.path(rel).read_bytes()

    def write(self, rel, data):
        p = self.path(rel)
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_bytes(data.encode("latin-1") if isinstance(data, str) else data)

    def remove(self, rel):
        self.path(rel).unlink()

    def script(self, *rows, name="quarn/igmlist.txt"):
        """Writes a script: a host-dialect header and the given lines."""
        self.write(name, crlf_lines("ZORVANE IGM SCRIPT: Fixture", *rows))

    def modem(self, name=BOARD_CALLER, port=0, use_fossil=0):
        set_modem(self, port, use_fossil=use_fossil, name=name)

    def players(self):
        return self.read("data/PLAYERS.DAT")

    def record(self, name=CALLER):
        """The first record whose name column is the given name."""
        return record(self, name)


def copy_demo(dest):
    shutil.copytree(DEMO, dest)
    return Installation(dest)


def record(inst, name=CALLER):
    """The first record of the installation's PLAYERS.DAT with that name."""
    found = rec.find(inst.read("data/PLAYERS.DAT"), name)
    if found is None:
        raise AssertionError(f"no record for {name!r} in PLAYERS.DAT")
    return found


def wait_for_marker(inst, present, timeout=5.0, name=CALLER):
    """Seconds until the record shows (present) or lost (not present) the
    in-program marker; fails after the timeout."""
    start = time.monotonic()
    while True:
        if rec.in_program(record(inst, name)) == present:
            return time.monotonic() - start
        if time.monotonic() - start > timeout:
            raise AssertionError(f"marker {'never set' if present else 'still set'}: "
                                 f"{record(inst, name)!r}")
        time.sleep(0.005)


def environment(inst, term="xterm", extra=None):
    """The program's whole environment: HOME is the installation's root (inst
    an Installation or the root's path)."""
    home = inst.root if isinstance(inst, Installation) else inst
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home),
           "TERM": term, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
    env.update(extra or {})
    return env


def folder_state(folder):
    """Every entry under a folder: its kind, bytes and modification time."""
    state = {}
    for p in sorted(Path(folder).rglob("*")):
        info = p.stat()
        state[str(p.relative_to(folder))] = (p.is_dir(), None if p.is_dir() else p.read_bytes(),
                                             info.st_mtime_ns)
    return state
