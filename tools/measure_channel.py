#!/usr/bin/env python3
"""Measures what the caller's channel costs, for one quarn binary:

  syscalls  a visit that shows N text lines to a TCP caller who reads them all,
            under strace -c: sends and polls per line shown; the same visit
            untraced, start to the floor prompt;
  echo      key to echo (the key and the block cursor) over loopback TCP at the
            floor prompt, median and 90th percentile of K keys; the same for a
            bare echo loop on the same kind of socket, as the reference.

    tools/measure_channel.py build/quarn [--lines N] [--keys K]

Runs on a copy of demo/ in a temporary folder; the local screen is headless.
"""
import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests/e2e"))
from quarnkit import CALLER_FD, DEMO, modem_line, tcp_pair  # noqa: E402

CURSOR = b"\xde\x08"
FLOOR_PROMPT = b"Choose a floor"


def install(tmp, lines):
    inst = Path(tmp) / "bbs"
    shutil.copytree(DEMO, inst)
    (inst / "node0/MODEM.CFG").write_bytes(modem_line())
    rows = [b"ZORVANE IGM SCRIPT: Measure"]
    rows += [b"`%d line %05d of a listing the caller reads, with colour" % (1 + i % 7, i)
             for i in range(lines)]
    (inst / "quarn/igmlist.txt").write_bytes(b"\r\n".join(rows) + b"\r\n")
    return inst


def start(quarn, inst, board, prefix=()):
    """The program with the board's end of the connection as descriptor 9."""
    os.dup2(board.fileno(), CALLER_FD)
    board.close()
    proc = subprocess.Popen([*prefix, str(quarn), "N0", "#../quarn/"], cwd=inst / "node0",
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, pass_fds=(CALLER_FD,),
                            env={"PATH": os.environ.get("PATH", ""), "TERM": "dumb"})
    os.close(CALLER_FD)
    return proc


def read_until(sock, got, marker, timeout=60):
    deadline = time.monotonic() + timeout
    while marker not in got:
        if time.monotonic() > deadline:
            raise SystemExit(f"timed out waiting for {marker!r}")
        sock.settimeout(max(0.01, deadline - time.monotonic()))
        data = sock.recv(65536)
        if not data:
            raise SystemExit(f"the line closed before {marker!r}")
        got += data
    return got


def leave(sock, got, proc):
    """Leaves through the floor menu's X and the goodbye prompt."""
    got = read_until(sock, got, FLOOR_PROMPT)
    got = read_until(sock, got, CURSOR)
    sock.sendall(b"X\r")
    got = read_until(sock, got, b"[ENTER]")
    sock.sendall(b"\r")
    sock.settimeout(30)
    while sock.recv(65536):
        pass
    proc.wait(timeout=30)


def syscalls(quarn, lines):
    with tempfile.TemporaryDirectory() as tmp:
        inst = install(tmp, lines)
        board, caller = tcp_pair()
        out = Path(tmp) / "strace.txt"
        proc = start(quarn, inst, board, ("strace", "-f", "-c", "-o", str(out)))
        leave(caller, bytearray(), proc)
        caller.close()
        counts = {}
        for row in out.read_text().splitlines():
            parts = row.split()
            if len(parts) >= 5 and parts[-1].isidentifier() and parts[3].isdigit():
                counts[parts[-1]] = int(parts[3])
        return counts


def visit_seconds(quarn, lines, runs=5):
    """Median seconds from the start to the floor prompt's cursor, untraced."""
    took = []
    with tempfile.TemporaryDirectory() as tmp:
        inst = install(tmp, lines)
        for _ in range(runs):
            board, caller = tcp_pair()
            started = time.perf_counter()
            proc = start(quarn, inst, board)
            got = read_until(caller, bytearray(), FLOOR_PROMPT)
            read_until(caller, got, CURSOR)
            took.append(time.perf_counter() - started)
            caller.close()
            proc.wait(timeout=30)
    return statistics.median(took)


def echo_times(sock, got, keys):
    times = []
    for _ in range(keys):
        mark = len(got)
        start_at = time.perf_counter()
        sock.sendall(b"a")
        while (b"a" + CURSOR) not in got[mark:]:
            got += sock.recv(65536)
        times.append(time.perf_counter() - start_at)
        mark = len(got)
        sock.sendall(b"\x08")
        while CURSOR not in got[mark:]:
            got += sock.recv(65536)
    return times


def echo(quarn, keys):
    with tempfile.TemporaryDirectory() as tmp:
        inst = install(tmp, 3)
        board, caller = tcp_pair()
        proc = start(quarn, inst, board)
        got = read_until(caller, bytearray(), FLOOR_PROMPT)
        got = read_until(caller, got, CURSOR)
        caller.settimeout(10)
        times = echo_times(caller, got, keys)
        caller.close()
        proc.wait(timeout=30)
        return times


def bare_echo(keys):
    """The reference: a loop that echoes each byte with the cursor, in two
    sends as the old program did, on a socket without delay."""
    board, caller = tcp_pair()
    board.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def loop():
        while True:
            data = board.recv(1)
            if not data:
                return
            board.sendall(data + CURSOR)

    thread = threading.Thread(target=loop)
    thread.start()
    caller.settimeout(10)
    times = echo_times(caller, bytearray(), keys)
    caller.close()
    thread.join()
    board.close()
    return times


def ms(values):
    values = sorted(values)
    return f"median {statistics.median(values) * 1e3:.3f} ms, p90 {values[int(len(values) * 0.9)] * 1e3:.3f} ms"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quarn")
    parser.add_argument("--lines", type=int, default=2000)
    parser.add_argument("--keys", type=int, default=100)
    args = parser.parse_args()
    quarn = Path(args.quarn).resolve()
    counts = syscalls(quarn, args.lines)
    sends = counts.get("sendto", 0) + counts.get("write", 0)
    polls = counts.get("poll", 0) + counts.get("ppoll", 0)
    print(f"{quarn}: {args.lines} lines shown over TCP")
    print(f"  sendto {counts.get('sendto', 0)}, write {counts.get('write', 0)}, "
          f"poll {counts.get('poll', 0)}, read {counts.get('read', 0)}, "
          f"fcntl {counts.get('fcntl', 0)}, total {sum(counts.values())}")
    print(f"  per line shown: {sends / args.lines:.3f} sends+writes, {polls / args.lines:.3f} polls")
    print(f"  start to the floor prompt after {args.lines} lines: "
          f"{visit_seconds(quarn, args.lines) * 1e3:.1f} ms (median of 5)")
    print(f"  key to echo over TCP ({args.keys} keys): {ms(echo(quarn, args.keys))}")
    print(f"  bare echo loop, same socket type: {ms(bare_echo(args.keys))}")


if __name__ == "__main__":
    sys.exit(main())
