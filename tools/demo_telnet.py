#!/usr/bin/python3
"""A tiny board for the demo installation: telnet callers on 127.0.0.1.

Each accepted connection gets the lowest free node number n (1-99) and its own
node directory <run>/node<n>, made from <run>/node0: ZORVANE.<n> and TimeLeft.<n>
copied, MODEM.<n> with the caller's name from MODEM.CFG, no FOSSIL and port 9.
quarn then runs there as `quarn N<n> '#../quarn/'` with the connection as
descriptor 9, as a board hands a call to a door. The node is free again when
the program ends. Ctrl-C stops the listener: visits still running are sent
SIGHUP, as a board does when it goes down, so their records are saved.

    demo_telnet.py --quarn build/quarn --run build/demo-run [--port 2323]
"""
import argparse
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path

CALLER_FD = 9
MAX_NODE = 99
# How long stopping waits for the visits that got SIGHUP.
STOP_GRACE = 5.0


def log(text):
    print(f"demo-telnet: {text}", flush=True)


def modem_fields(node0):
    """The ten fields of node0's MODEM.CFG (the first line that has them)."""
    text = (node0 / "MODEM.CFG").read_bytes().decode("latin-1")
    for line in text.replace("\r", "\n").split("\n"):
        if line.strip():
            fields = [f.strip() for f in line.split(",")]
            return fields + ["0"] * (10 - len(fields))
    return ["Caller"] + ["0"] * 9


def make_node(run, n):
    """<run>/node<n> from <run>/node0, with the files the board writes per call."""
    node0, node = run / "node0", run / f"node{n}"
    node.mkdir(exist_ok=True)
    shutil.copyfile(node0 / "ZORVANE.CFG", node / f"ZORVANE.{n}")
    shutil.copyfile(node0 / "TimeLeft.0", node / f"TimeLeft.{n}")
    fields = modem_fields(node0)
    fields[1] = str(CALLER_FD)  # port: the handed-over descriptor
    fields[8] = "0"             # no FOSSIL
    (node / f"MODEM.{n}").write_bytes((",".join(fields) + "\r\n").encode("latin-1"))
    return node


def start_visit(quarn, node, n, conn):
    fd = conn.fileno()

    def hand_over():
        # The copy is inheritable; every other descriptor of ours is not.
        if fd == CALLER_FD:
            os.set_inheritable(fd, True)
        else:
            os.dup2(fd, CALLER_FD)

    return subprocess.Popen(
        [str(quarn), f"N{n}", "#../quarn/"], cwd=node, close_fds=False,
        preexec_fn=hand_over, start_new_session=True,
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def hang_up(conn):
    """The board's side of the end of a call: what the caller still sent is
    read first, so closing does not reset the connection before the caller has
    read the goodbye."""
    try:
        conn.setblocking(False)
        while conn.recv(65536):
            pass
    except OSError:
        pass
    try:
        conn.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    conn.close()


class Board:
    def __init__(self, quarn, run, port):
        self.quarn, self.run = quarn, run
        self.visits = {}  # node -> (process, connection)
        self.listener = socket.create_server(("127.0.0.1", port), backlog=16)
        self.port = self.listener.getsockname()[1]

    def free_node(self):
        return next((n for n in range(1, MAX_NODE + 1) if n not in self.visits), None)

    def accept(self):
        conn, peer = self.listener.accept()
        n = self.free_node()
        if n is None:
            conn.sendall(b"All nodes are busy; call again later.\r\n")
            hang_up(conn)
            return
        process = start_visit(self.quarn, make_node(self.run, n), n, conn)
        self.visits[n] = (process, conn)
        log(f"node {n}: caller from {peer[0]}:{peer[1]} (pid {process.pid})")

    def reap(self):
        for n, (process, conn) in list(self.visits.items()):
            if process.poll() is not None:
                hang_up(conn)
                del self.visits[n]
                log(f"node {n}: visit ended (exit code {process.returncode}); node free")

    def serve(self):
        log(f"listening on 127.0.0.1:{self.port}; telnet 127.0.0.1 {self.port} to call; "
            "Ctrl-C stops")
        while True:
            ready, _, _ = select.select([self.listener], [], [], 0.2)
            if ready:
                self.accept()
            self.reap()

    def stop(self):
        self.listener.close()
        for process, _ in self.visits.values():
            if process.poll() is None:
                process.send_signal(signal.SIGHUP)
        deadline = time.monotonic() + STOP_GRACE
        for process, _ in self.visits.values():
            try:
                process.wait(max(0.0, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.reap()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quarn", type=Path, required=True, help="the program")
    parser.add_argument("--run", type=Path, required=True,
                        help="the installation: node0/, data/, quarn/")
    parser.add_argument("--port", type=int, default=2323, help="0 picks a free port")
    args = parser.parse_args()
    if not (args.run / "node0" / "MODEM.CFG").is_file():
        sys.exit(f"demo-telnet: no node0/MODEM.CFG in {args.run}")
    board = Board(args.quarn.resolve(), args.run.resolve(), args.port)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        board.serve()
    except (KeyboardInterrupt, SystemExit):
        log("stopping")
    finally:
        board.stop()


if __name__ == "__main__":
    main()
