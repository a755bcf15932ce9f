#!/usr/bin/python3
"""What a node costs: build/quarn measured beside what the machine allows for the
same work, every figure as a ratio to its reference taken in the same run.

Each program runs as a board runs a door: in the node directory, with an 80x25
pseudo-terminal as the sysop's screen (drained by `cat`) and the caller's end of
a Unix socket pair or a loopback TCP connection as descriptor 9 (modem file:
port 9, no FOSSIL). This script only spawns, reads, writes keys and times;
the references are the small C programs beside it, each as lean as a careful
C programmer would write it (large reads and writes, names compared in place).
Runs of a figure and of its reference alternate (A B A B ...) and the medians
are compared.
Figures per jump come by difference: a run with N jumps against one with none.

Nothing here fails on a slow figure: the targets are reported, met or not.
The exit code is 1 only when a figure could not be measured at all.
"""
import argparse
import fcntl
import os
import pty
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
from datetime import datetime, timezone
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "tests/e2e"))
from quarnkit import (BOARD_CALLER as CALLER_BOARD, CALLER as CALLER_PLAYER,  # noqa: E402
                      CALLER_FD, DEMO, PAIRS, REPO, crlf_lines, environment, modem_line,
                      players)

CURSOR = b"\xde\x08"
RUB_OUT = b" \x08\x08 \x08"
FLOOR_PROMPT = b"Choose a floor"
HEADER = "ZORVANE IGM SCRIPT: Bench"
PACE = 0.005  # seconds between keys
DEADLINE = 60.0  # seconds any one wait may take before the figure is given up


class Failed(Exception):
    pass


# --- sockets and programs ----------------------------------------------------


class Program:
    """A program started with the board's end as descriptor 9 and a drained
    80x25 pseudo-terminal as its terminal (or, headless, /dev/null); `started`
    is taken just before the spawn, so a time from it includes starting the
    process."""

    running = []  # started here and not yet seen to end

    def __init__(self, argv, cwd, board, env, out_to_caller=False, terminal=True):
        self.drain = None
        if terminal:
            master, slave = pty.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            self.drain = subprocess.Popen(["cat"], stdin=master, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
            os.close(master)
        else:
            slave = os.open(os.devnull, os.O_RDWR)
        fd = board.fileno()

        # Descriptors of this script are close-on-exec; only the copy made as
        # number 9 goes over (with close_fds the copy would be closed again).
        def hand_over():
            os.setsid()
            if terminal:
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            os.dup2(fd, CALLER_FD)
            if fd == CALLER_FD:
                os.set_inheritable(fd, True)
            if out_to_caller:
                os.dup2(fd, 1)

        self.started = time.perf_counter()
        self.process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=slave, stdout=slave,
                                        stderr=slave, close_fds=False, preexec_fn=hand_over)
        Program.running.append(self)
        os.close(slave)
        board.close()

    def peak_kib(self):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        raise Failed("no VmHWM")

    def finish(self, timeout=DEADLINE):
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failed(f"{self.process.args[0]} did not end")
        if self.drain:
            self.drain.wait(5)
        Program.running.remove(self)
        if code != 0:
            raise Failed(f"{self.process.args[0]} ended with {code}")

    @classmethod
    def stop_leftovers(cls):
        """Kills what a figure given up left running (only what was started here)."""
        for program in cls.running:
            for process in (program.process, program.drain):
                if process and process.poll() is None:
                    process.kill()
                    process.wait()
        cls.running.clear()


class Caller:
    """The caller's end: keeps what arrived, waits for bytes with a deadline."""

    def __init__(self, sock):
        self.sock = sock
        self.got = bytearray()

    def until(self, marker, start=0):
        """Reads until the marker is in what arrived at or after `start`; the
        index just past it."""
        deadline = time.monotonic() + DEADLINE
        look = start
        while True:
            at = self.got.find(marker, look)
            if at >= 0:
                return at + len(marker)
            look = max(start, len(self.got) - len(marker) + 1)
            self._take(deadline, marker)

    def to_end(self):
        deadline = time.monotonic() + DEADLINE
        while self._take(deadline, b"the end"):
            pass

    def _take(self, deadline, what):
        self.sock.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            data = self.sock.recv(1 << 20)
        except socket.timeout:
            raise Failed(f"no {what!r} within {DEADLINE:.0f} s; last: {bytes(self.got[-120:])!r}")
        except ConnectionResetError:
            data = b""
        if not data and what != b"the end":
            raise Failed(f"the line closed before {what!r}; last: {bytes(self.got[-120:])!r}")
        self.got += data
        return bool(data)

    def send(self, data):
        self.sock.sendall(data)

    def hang_up(self):
        self.sock.close()


class Node:
    """The programs under test and the references, and how to start them."""

    def __init__(self, quarn, tools):
        self.quarn = str(quarn)
        self.tools = Path(tools)

    def visit(self, inst, kind="unix", terminal=True):
        board, caller = PAIRS[kind]()
        program = Program([self.quarn, "N0", "#../quarn/"], inst / "node0", board,
                          environment(inst), terminal=terminal)
        return program, Caller(caller)

    def tool(self, argv, inst, kind="unix", out_to_caller=False):
        board, caller = PAIRS[kind]()
        program = Program(argv, inst / "node0", board, environment(inst), out_to_caller)
        return program, Caller(caller)

    def c_program(self, name, inst, kind="unix", args=()):
        return self.tool([str(self.tools / name), *args], inst, kind)


# --- installations -----------------------------------------------------------

def crlf(lines):
    return crlf_lines(*lines)


def installation(root, script, name="bench"):
    """A copy of the demo installation whose elevator script is `script`
    (lines after the header; None keeps the demo's) and whose caller comes in
    on descriptor 9."""
    inst = Path(root) / name
    shutil.copytree(DEMO, inst)
    (inst / "node0/MODEM.CFG").write_bytes(modem_line(CALLER_BOARD, CALLER_FD))
    if script is not None:
        write_script(inst, script)
    return inst


def write_script(inst, script):
    (inst / "quarn/igmlist.txt").write_bytes(crlf([HEADER, *script]))


def crowd_players(inst, count):
    """PLAYERS.DAT of `count` records and NAMELIST.DAT of as many names, the
    caller's last in both."""
    data = inst / "data"
    demo = (data / "PLAYERS.DAT").read_bytes()
    caller = players.find(demo, CALLER_PLAYER)
    first = players.records(demo)[0]
    with open(data / "PLAYERS.DAT", "wb") as out:
        for i in range(count - 1):
            out.write(players.renamed(first, f"Filler {i:06}"))
        out.write(caller)
    names = [f"Board {i:06}~Filler {i:06}" for i in range(count - 1)]
    (data / "NAMELIST.DAT").write_bytes(crlf([*names, f"{CALLER_BOARD}~{CALLER_PLAYER}"]))


def screen_file(size):
    """About `size` bytes of screen: lines of eight 10-byte pieces, each a
    colour code and eight letters."""
    piece = [f"`{'123456789'[i % 9]}{'abcdefgh'[i % 8] * 4}{'WXYZ'[i % 4] * 4}"
             for i in range(72)]
    lines = ["".join(piece[(n * 8 + k) % 72] for k in range(8)) for n in range(9)]
    block = crlf(lines)
    return block * (size // len(block))


def loop_script(jumps, before=0):
    """`before` comment lines, then a /LABEL that /LOOP jumps back to `jumps`
    times, then the end of the visit."""
    return [*(["; filler line before the label"] * before),
            "/LABEL", "/VAL1+1", f"/IFVAL1<{jumps + 1}", "/LOOP", "/ENDVAL1",
            "`7Rounds: |!", "/HALT"]


# --- measuring ---------------------------------------------------------------

def median(values):
    return statistics.median(values)


def alternate(rounds, *runs):
    """Each run's times, the runs taken in turn round after round."""
    times = [[] for _ in runs]
    for _ in range(rounds):
        for i, run in enumerate(runs):
            times[i].append(run())
    return times


def whole_visit(node, inst, kind="unix"):
    """Seconds from the spawn to the end of the line, the caller reading all."""
    program, caller = node.visit(inst, kind)
    caller.to_end()
    took = time.perf_counter() - program.started
    program.finish()
    return took, bytes(caller.got)


def whole_send(node, path, inst):
    program, caller = node.c_program("sendref", inst, "unix", (str(path),))
    caller.to_end()
    took = time.perf_counter() - program.started
    program.finish()
    if caller.got != path.read_bytes():
        raise Failed("the sender's bytes differ from the file")
    return took


def at_floor_menu(node, inst, kind, terminal=True):
    program, caller = node.visit(inst, kind, terminal)
    mark = caller.until(FLOOR_PROMPT)
    caller.until(CURSOR, mark)
    return program, caller


def hang_up(program, caller):
    caller.hang_up()
    program.finish()


class Figure:
    def __init__(self, name, value, reference, unit, target, note=""):
        self.name, self.value, self.reference = name, value, reference
        self.unit, self.target, self.note = unit, target, note

    @property
    def ratio(self):
        return self.value / self.reference if self.reference > 0 else float("inf")

    @property
    def met(self):
        return self.ratio <= self.target


# --- the figures -------------------------------------------------------------

def echo_figure(node, root, kind, keys):
    """A key at the floor menu to its echo and the cursor after it, against a
    byte through the bare echo loop; keys to the two taken in turn."""
    inst = installation(root, None, f"echo-{kind}")
    program, caller = at_floor_menu(node, inst, kind)
    loop, looped = node.c_program("echoloop", inst, kind)

    # A pause before every key, as between a caller's keystrokes: whatever the
    # last key left running has ended, and both sides wake from the same rest.
    def key():
        time.sleep(PACE)
        mark = len(caller.got)
        started = time.perf_counter()
        caller.send(b"a")
        caller.until(b"a" + CURSOR, mark)
        took = time.perf_counter() - started
        mark = len(caller.got)
        caller.send(b"\x08")  # rubbed out again, so the answer never fills up
        caller.until(RUB_OUT + CURSOR, mark)
        return took

    def bare():
        time.sleep(PACE)
        mark = len(looped.got)
        started = time.perf_counter()
        looped.send(b"a")
        looped.until(b"a", mark)
        return time.perf_counter() - started

    try:
        ours, theirs = alternate(keys, key, bare)
    finally:
        hang_up(program, caller)
        hang_up(loop, looped)
    name = "TCP (telnet)" if kind == "tcp" else "a Unix socket"
    return Figure(f"key to echo over {name}", median(ours), median(theirs), "s", 2.0,
                  f"{keys} keys each, bare echo loop on the same socket type")


def lines_figure(node, root, rounds, count=20_000):
    script = [f"`{'1234567'[i % 7]}Line {i:05} of a long listing, shown to a caller who reads"
              for i in range(count)]
    inst = installation(root, [*script, "/HALT"], "lines")
    _, wire = whole_visit(node, inst)
    if b"Line %05d" % (count - 1) not in wire:
        raise Failed("the visit did not show the last line")
    sent = root / "lines.bytes"
    sent.write_bytes(wire)
    ours, theirs = alternate(rounds, lambda: whole_visit(node, inst)[0],
                             lambda: whole_send(node, sent, inst))
    return Figure(f"visit of {count:,} coloured lines to a caller that reads", median(ours),
                  median(theirs), "s", 2.0,
                  f"spawn to the end of the visit, Unix socket; a C sender of the same "
                  f"{len(wire):,} bytes from its spawn")


def screen_figure(node, root, rounds, size=10_000_000):
    inst = installation(root, ["; straight to the floor menu"], "screen")
    (inst / "quarn/QUARN1.ANS").write_bytes(screen_file(size))

    def shown():
        program, caller = at_floor_menu(node, inst, "tcp")
        mark = len(caller.got)
        started = time.perf_counter()
        caller.send(b"I\r")
        end = caller.until(CURSOR, caller.until(b"\x1b[23;20H", mark))
        took = time.perf_counter() - started
        hang_up(program, caller)
        return took, bytes(caller.got[mark:end])

    _, response = shown()
    last = screen_file(size).rstrip(b"\r\n")[-8:]
    if response.rfind(last) < len(response) - 200:
        raise Failed("the screen file was not shown to its end")
    sent = root / "screen.bytes"
    sent.write_bytes(response)

    def sender():
        program, caller = node.c_program("sendref", inst, "tcp", (str(sent), "I\r"))
        caller.until(b"ready\r\n")
        mark = len(caller.got)
        started = time.perf_counter()
        caller.send(b"I\r")
        caller.until(response[-16:], mark + len(response) - 16)
        took = time.perf_counter() - started
        hang_up(program, caller)
        return took

    ours, theirs = alternate(rounds, lambda: shown()[0], sender)
    return Figure(f"{size / 1e6:.0f} MB screen file, a colour code every 10 bytes, TCP",
                  median(ours), median(theirs), "s", 2.0,
                  f"from 'I' to the prompt under it; a C sender of the same {len(response):,} "
                  "bytes, waiting on the line for the same key")


class Jumps:
    """A script whose /LOOP jumps back over `before` lines, in an installation;
    the cost of one jump by difference, N jumps against none."""

    def __init__(self, node, inst, before):
        self.node, self.inst, self.before = node, inst, before
        self.jumps = 0

    def run(self, jumps):
        write_script(self.inst, loop_script(jumps, self.before))
        took, wire = whole_visit(self.node, self.inst)
        if b"Rounds: %d\r\n" % (jumps + 1) not in wire:
            raise Failed(f"the loop did not go round {jumps + 1} times: {wire[-300:]!r}")
        return took

    def calibrate(self, aim=0.2, most=100_000):
        """N such that N jumps take about `aim` seconds: tenfold more jumps
        until they stand out of the start-up's noise."""
        jumps = 10
        while True:
            none, many = alternate(2, lambda: self.run(0), lambda: self.run(jumps))
            extra = median(many) - median(none)
            if extra >= 0.03 or jumps >= most:
                break
            jumps *= 10
        each = extra / jumps
        self.jumps = int(min(most, max(10, aim / each))) if each > 0 else most

    def runs(self):
        return [lambda: self.run(0), lambda: self.run(self.jumps)]

    def each(self, none, many):
        return (median(many) - median(none)) / self.jumps


def jump_figures(node, root, rounds, long_lines=32_000, entries=10_000):
    """/LOOP back over a long script, and /LOOP in a home under a crowded
    folder, each against the same jump in a short script in small folders."""
    crowded = installation(root, None, "crowded")
    for i in range(entries):
        (crowded / f"ENTRY{i:05}.TXT").touch()
    cases = [Jumps(node, installation(root, None, "long"), long_lines),
             Jumps(node, installation(root, None, "short"), 0),
             Jumps(node, crowded, 0)]
    for case in cases:
        case.calibrate()
    times = alternate(rounds, *[run for case in cases for run in case.runs()])
    long, short, crowd = (case.each(times[2 * i], times[2 * i + 1])
                          for i, case in enumerate(cases))
    jumps = "/".join(str(case.jumps) for case in cases)
    return [Figure(f"one /LOOP jump back, {long_lines:,} lines before the label", long, short,
                   "s", 2.0, f"the same jump in a {len(loop_script(0)) + 1}-line script; "
                   f"{jumps} jumps vs 0"),
            Figure(f"one /LOOP jump, an ancestor folder of the home holding {entries:,} entries",
                   crowd, short, "s", 2.0, "the same jump with small folders")]


def startup_figure(node, root, rounds, records):
    first = b"The first line of the visit."
    inst = installation(root, ["`2" + first.decode(), "/HALT"], f"startup-{records}")
    crowd_players(inst, records)

    def first_line(program, caller):
        caller.until(first)
        took = time.perf_counter() - program.started
        caller.to_end()
        program.finish()
        last = players.records((inst / "data/PLAYERS.DAT").read_bytes())[-1]
        marker = players.column(last, "marker")
        if marker != b" ":
            raise Failed(f"the caller's marker is {marker!r} after the visit")
        return took

    ours, theirs = alternate(
        rounds + 1, lambda: first_line(*node.visit(inst)),
        lambda: first_line(*node.c_program("startref", inst, args=("../data/", "../quarn/"))))
    return Figure(f"start-up to the first line, {records:,} players, caller last",
                  median(ours[1:]), median(theirs[1:]), "s", 2.0,
                  "spawn to the line, Unix socket, NAMELIST.DAT as long; a C program reading "
                  "the same files in large blocks and marking the record")


def pss_kib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    raise Failed("no Pss")


def nodes_figures(node, root, rounds, nodes=20):
    """`nodes` visits waiting at the same prompt at once, their proportional
    set sizes summed (what they cost the machine together, shared pages split
    among them), headless and with a local screen, against as many minimal C
    programs waiting on their sockets."""
    inst = installation(root, None, "nodes")

    def at_prompt(terminal):
        waiting = [at_floor_menu(node, inst, "unix", terminal) for _ in range(nodes)]
        try:
            return sum(pss_kib(program.process.pid) for program, _ in waiting) * 1024
        finally:
            for program, caller in waiting:
                hang_up(program, caller)

    def minimal():
        waiting = [node.c_program("minimal", inst) for _ in range(nodes)]
        try:
            for _, caller in waiting:
                caller.until(b"ready\r\n")
            return sum(pss_kib(program.process.pid) for program, _ in waiting) * 1024
        finally:
            for program, caller in waiting:
                caller.send(b"x")
                caller.to_end()
                program.finish()

    headless, screen, theirs = alternate(rounds, lambda: at_prompt(False),
                                         lambda: at_prompt(True), minimal)
    note = f"{nodes} demo visits at the floor menu; {nodes} minimal C programs on their sockets"
    return [Figure(f"{nodes} nodes at a prompt, summed PSS, headless", median(headless),
                   median(theirs), "B", 2.0, note),
            Figure(f"{nodes} nodes at a prompt, summed PSS, local screen", median(screen),
                   median(theirs), "B", 2.0, note + "; each on its own 80x25 terminal")]


# --- report ------------------------------------------------------------------

def amount(value, unit):
    if unit == "B":
        return f"{value / (1 << 20):.1f} MiB"
    for scale, name in ((1, "s"), (1e-3, "ms"), (1e-6, "us")):
        if abs(value) >= scale:
            return f"{value / scale:.3g} {name}"
    return f"{value * 1e9:.3g} ns"


def ratio_text(ratio):
    return f"{ratio:,.0f}x" if ratio >= 10 else f"{ratio:.2f}x"


def report(figures, failures):
    print(f"\nWhat a node costs ({datetime.now(timezone.utc):%Y-%m-%d %H:%M} UTC; "
          "medians, each against its reference in the same run)\n")
    print("| figure | quarn | reference | ratio | goal | |")
    print("|---|---|---|---|---|---|")
    for f in figures:
        print(f"| {f.name} | {amount(f.value, f.unit)} | {amount(f.reference, f.unit)} | "
              f"{ratio_text(f.ratio)} | at most {f.target:g}x | "
              f"{'met' if f.met else 'not met'} |")
    print()
    for f in figures:
        print(f"  {f.name}: {f.note}")
    for name, why in failures:
        print(f"  NOT MEASURED: {name}: {why}")


def measure(steps):
    """The figures of the steps that could be measured, and why the others
    could not."""
    figures, failures = [], []
    for name, step in steps:
        started = time.monotonic()
        try:
            got = step()
        except (Failed, OSError, subprocess.SubprocessError) as e:
            failures.append((name, str(e)))
            continue
        finally:
            Program.stop_leftovers()
        figures += got if isinstance(got, list) else [got]
        print(f"  {name}: measured in {time.monotonic() - started:.1f} s", flush=True)
    return figures, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quarn", default=str(REPO / "build/quarn"))
    parser.add_argument("--tools", required=True, help="folder of echoloop, minimal, sendref, startref")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--keep", action="store_true", help="keep the fixture installations")
    parser.add_argument("--only", action="append", metavar="NAME",
                        help="measure only the figures whose step name starts with NAME")
    args = parser.parse_args()
    quarn, tools = Path(args.quarn).resolve(), Path(args.tools).resolve()
    for program in [quarn, *(tools / t for t in ("echoloop", "minimal", "sendref", "startref"))]:
        if not os.access(program, os.X_OK):
            print(f"no program at {program} (make bench builds them)", file=sys.stderr)
            return 2
    node, rounds = Node(quarn, tools), args.rounds
    root = Path(tempfile.mkdtemp(prefix="quarn-bench-"))
    try:
        figures, failures = measure([(name, step) for name, step in [
            ("echo, TCP", lambda: echo_figure(node, root, "tcp", 4 * rounds)),
            ("echo, Unix", lambda: echo_figure(node, root, "unix", 40 * rounds)),
            ("text lines", lambda: lines_figure(node, root, rounds)),
            ("screen file", lambda: screen_figure(node, root, rounds)),
            ("jumps", lambda: jump_figures(node, root, rounds)),
            ("start-up, 50,000", lambda: startup_figure(node, root, rounds, 50_000)),
            ("start-up, 200,000", lambda: startup_figure(node, root, rounds, 200_000)),
            ("nodes at a prompt", lambda: nodes_figures(node, root, max(3, rounds // 2)))]
            if not args.only or any(name.startswith(o) for o in args.only)])
    finally:
        if args.keep:
            print(f"  fixtures kept in {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)
    report(figures, failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
