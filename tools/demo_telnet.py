#!/usr/bin/python3
"""A tiny board for the demo installation: telnet callers on 127.0.0.1.

Each accepted connection gets the lowest free node number n (1-99) and is asked
two questions: a name, and whether the caller's terminal shows CP437 (a BBS
client) or UTF-8 (most terminals today). A name the board has not seen becomes
a new player: a line "name~name" in data/NAMELIST.DAT and a fresh record in
data/PLAYERS.DAT. A name that is in the lift right now, or that is already
another caller's player, is refused, so two callers are never the same player.
The node directory <run>/node<n> is then made from <run>/node0: ZORVANE.<n> and
TimeLeft.<n> copied, MODEM.<n> with the caller's name, no FOSSIL and port 9.
quarn runs there as `quarn N<n> '#../quarn/'` with the connection as
descriptor 9, as a board hands a call to a door, and with --utf8 before the
command line for a UTF-8 terminal. The node is free again when the program ends. Ctrl-C
stops the listener: visits still running are sent SIGHUP, as a board does when
it goes down, so their records are saved.

    demo_telnet.py --quarn build/quarn --run build/demo-run [--port 2323]
"""
import argparse
import datetime
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests/e2e"))
from quarnkit import CALLER_FD, hand_over, node_files, players  # noqa: E402
from quarnkit.channels import IAC, WILL, TelnetStripper  # noqa: E402

MAX_NODE = 99
# How long stopping waits for the visits that got SIGHUP.
STOP_GRACE = 5.0
# How long a caller may take over the questions before the line is hung up.
ANSWER_TIME = 300.0
LONGEST_NAME = players.FIELDS["name"].width
RECORD_LENGTH = players.RECORD_LENGTH

ECHO, SUPPRESS_GO_AHEAD = 1, 3
CR, LF, BS, DEL = 13, 10, 8, 127

# A new player's record: the field texts (the rest blank), name and date filled in.
NEW_PLAYER = {
    "money": "100", "bank": "0", "sex": "M", "host_data_33": "1",
    "marker_field": "NNNNNNNNNNNN NNNNNN|", "letter_i": "A", "letter_j": "A",
    "hit_points": "20", "experience": "0", "level": "1", "fights": "10", "host_data_89": "1",
    "host_data_90": "0", "record_text_d": "Newcomer", "host_data_103": "00000000",
}

NAME_QUESTION = b"\r\nThe demo board of the Old Lift.\r\nYour name: "
CHARSET_QUESTION = (b"\r\nDoes your terminal show CP437 (a BBS client) or UTF-8 (most "
                    b"terminals)? [C/U]: ")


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


def make_node(run, n, caller):
    """<run>/node<n> from <run>/node0, with the files the board writes per call."""
    node0, node = run / "node0", run / f"node{n}"
    node.mkdir(exist_ok=True)
    (drop0, _, left0), (drop, modem, left) = node_files(0), node_files(n)
    shutil.copyfile(node0 / drop0, node / drop)
    shutil.copyfile(node0 / left0, node / left)
    fields = modem_fields(node0)
    fields[0] = caller
    fields[1] = str(CALLER_FD)  # port: the handed-over descriptor
    fields[8] = "0"             # no FOSSIL
    (node / modem).write_bytes((",".join(fields) + "\r\n").encode("latin-1"))
    return node


def new_player_record(name):
    """A fresh record in the player file's columns, for a first visit."""
    today = datetime.date.today().strftime("%m%d%Y") + "01"
    return players.build({**NEW_PLAYER, "name": name, "host_data_77": today})


class Players:
    """The demo's NAMELIST.DAT (board name ~ player name) and PLAYERS.DAT."""

    def __init__(self, data):
        self.namelist, self.players = data / "NAMELIST.DAT", data / "PLAYERS.DAT"

    def _board_names(self):
        """Board name (folded) -> player name."""
        out = {}
        for line in self.namelist.read_bytes().decode("latin-1").splitlines():
            board, tilde, player = line.partition("~")
            if tilde:
                out.setdefault(board.strip().upper(), player.strip())
        return out

    def _player_names(self):
        data = self.players.read_bytes() if self.players.exists() else b""
        return {players.name_of(r).upper() for r in players.records(data)
                if len(r) == RECORD_LENGTH}

    def player_of(self, board):
        """The player a board name plays, "" for a name never seen, or None
        when the name is already another caller's player."""
        known = self._board_names()
        if board.upper() in known:
            return known[board.upper()]
        return None if board.upper() in self._player_names() else ""

    def create(self, name):
        """The name becomes a caller of the board and a player of the game."""
        listed = self.namelist.read_bytes()
        if listed and not listed.endswith(b"\n"):
            listed += b"\r\n"
        self.namelist.write_bytes(listed + f"{name}~{name}\r\n".encode("latin-1"))
        data = self.players.read_bytes() if self.players.exists() else b""
        data = data[:len(data) - len(data) % RECORD_LENGTH]  # a cut-off record is dropped
        self.players.write_bytes(data + new_player_record(name))


class Questions:
    """The two questions on a fresh connection, answered a byte at a time.
    We echo (so every client, in line or character mode, shows the answer) and
    take telnet commands out of what the caller sends."""

    def __init__(self, conn, node, peer):
        self.conn, self.node, self.peer = conn, node, peer
        self.deadline = time.monotonic() + ANSWER_TIME
        self.telnet = TelnetStripper()
        self.line = bytearray()
        self.name = self.player = None
        self.new = False
        self.utf8 = None
        self.after_cr = False
        conn.sendall(bytes([IAC, WILL, ECHO, IAC, WILL, SUPPRESS_GO_AHEAD]) + NAME_QUESTION)

    def say(self, text):
        try:
            self.conn.sendall(text)
        except OSError:
            pass

    def feed(self, data, answer):
        """Takes received bytes; answer(text) checks a finished line and returns
        the next question, or None when the line is not acceptable (it has then
        said why). True once both questions are answered."""
        for b in self.telnet.feed(data):
            if (b == LF or b == 0) and self.after_cr:
                self.after_cr = False
                continue
            self.after_cr = b == CR
            if b in (CR, LF):
                text = self.line.decode("latin-1").strip()
                self.line.clear()
                self.say(b"\r\n")
                if answer(self, text):
                    return True
            elif b in (BS, DEL):
                if self.line:
                    self.line.pop()
                    self.say(b"\b \b")
            elif 32 <= b < 127 and len(self.line) < 40:
                self.line.append(b)
                self.say(bytes([b]))
        return False


def start_visit(quarn, node, n, conn, utf8):
    env = dict(os.environ)
    env.pop("QUARN_CHARSET", None)
    options = ["--utf8"] if utf8 else []
    return subprocess.Popen(
        [str(quarn), *options, f"N{n}", "#../quarn/"], cwd=node, close_fds=False, env=env,
        preexec_fn=hand_over(conn.fileno()), start_new_session=True,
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
        self.players = Players(run / "data")
        self.visits = {}  # node -> (process, connection, board and player names)
        self.asking = {}  # connection's descriptor -> Questions
        self.listener = socket.create_server(("127.0.0.1", port), backlog=16)
        self.port = self.listener.getsockname()[1]

    def free_node(self):
        busy = set(self.visits) | {q.node for q in self.asking.values()}
        return next((n for n in range(1, MAX_NODE + 1) if n not in busy), None)

    def names_in_use(self):
        """The board and player names of every caller past the first question."""
        names = {name for _, _, names in self.visits.values() for name in names}
        names |= {name for q in self.asking.values() if q.name for name in (q.name, q.player)}
        return {name.upper() for name in names}

    def accept(self):
        conn, peer = self.listener.accept()
        n = self.free_node()
        if n is None:
            conn.sendall(b"All nodes are busy; call again later.\r\n")
            hang_up(conn)
            return
        self.asking[conn.fileno()] = Questions(conn, n, peer)
        log(f"node {n}: caller from {peer[0]}:{peer[1]}")

    def answer(self, q, text):
        """One answered line; True when the call can go to quarn."""
        if q.name is None:
            player = self.players.player_of(text)
            if not text or len(text) > LONGEST_NAME or any(c in text for c in '~,"'):
                q.say(b"A name of 1 to 15 letters, please (no ~ , or \").\r\n" + NAME_QUESTION)
            elif {text.upper(), (player or "").upper()} & self.names_in_use():
                q.say(b"That name is in the lift right now; pick another.\r\n" + NAME_QUESTION)
            elif player is None:
                q.say(b"That name is another caller's player; pick another.\r\n"
                      + NAME_QUESTION)
            else:
                q.name, q.player, q.new = text, player or text, player == ""
                q.say(CHARSET_QUESTION)
            return False
        if text.upper() not in ("C", "U"):
            q.say(b"C or U, please." + CHARSET_QUESTION)
            return False
        q.utf8 = text.upper() == "U"
        return True

    def hand_over(self, q):
        del self.asking[q.conn.fileno()]
        if q.new and self.players.player_of(q.name) == "":
            self.players.create(q.name)
            log(f"node {q.node}: new player {q.name}")
        process = start_visit(self.quarn, make_node(self.run, q.node, q.name), q.node, q.conn,
                              q.utf8)
        self.visits[q.node] = (process, q.conn, (q.name, q.player))
        log(f"node {q.node}: {q.name} ({'UTF-8' if q.utf8 else 'CP437'}) in quarn "
            f"(pid {process.pid})")

    def take(self, fd):
        q = self.asking[fd]
        try:
            data = q.conn.recv(4096)
        except OSError:
            data = b""
        if not data:
            del self.asking[fd]
            hang_up(q.conn)
            log(f"node {q.node}: caller left before the lift; node free")
        elif q.feed(data, self.answer):
            self.hand_over(q)

    def reap(self):
        for n, (process, conn, _) in list(self.visits.items()):
            if process.poll() is not None:
                hang_up(conn)
                del self.visits[n]
                log(f"node {n}: visit ended (exit code {process.returncode}); node free")
        for fd, q in list(self.asking.items()):
            if time.monotonic() > q.deadline:
                q.say(b"\r\nNo answer; goodbye.\r\n")
                del self.asking[fd]
                hang_up(q.conn)
                log(f"node {q.node}: no answer; node free")

    def serve(self):
        log(f"listening on 127.0.0.1:{self.port}; telnet 127.0.0.1 {self.port} to call; "
            "Ctrl-C stops")
        while True:
            ready, _, _ = select.select([self.listener, *self.asking], [], [], 0.2)
            for fd in ready:
                if fd is self.listener:
                    self.accept()
                elif fd in self.asking:
                    self.take(fd)
            self.reap()

    def stop(self):
        self.listener.close()
        for q in self.asking.values():
            hang_up(q.conn)
        self.asking.clear()
        for process, _, _ in self.visits.values():
            if process.poll() is None:
                process.send_signal(signal.SIGHUP)
        deadline = time.monotonic() + STOP_GRACE
        for process, _, _ in self.visits.values():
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
