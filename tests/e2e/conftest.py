"""Fixtures for driving the real quarn binary.

A visit runs build/quarn in a copy of an installation, under a pseudo-terminal
of 80x25 whose output is rendered by pyte (what the sysop sees). A remote visit
also hands the program one end of a Unix socket pair as descriptor 9 (the modem
file names port 9 without FOSSIL); the test holds the other end, is the caller,
and keeps every byte the caller receives, rendered on a second pyte screen.

Every wait has a deadline, and a visit that is still running when its test ends
is killed, so no test can hang.
"""
import os
import re
import select
import shutil
import signal
import socket
import time
from pathlib import Path

import pexpect
import pyte
import pytest

HERE = Path(__file__).resolve().parent
QUARN = Path(os.environ.get("QUARN", HERE / "../../build/quarn")).resolve()
DEMO = Path(os.environ.get("DEMO", HERE / "../../demo")).resolve()

CALLER_FD = 9
DEFAULT_ARGS = ("N0", "#../quarn/")
RECORD_LENGTH = 240

# PC console colours by pyte's names for the eight ANSI colours; a bold
# character is the bright twin.
PC_COLOUR = {"black": 0, "blue": 1, "green": 2, "cyan": 3,
             "red": 4, "magenta": 5, "brown": 6, "white": 7}
# xterm's colour indexes 0-7 in PC order, for pyte's hex names of ESC[38;5;Nm.
XTERM_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def crlf_lines(*rows):
    """Lines ended by CR LF; a str holds CP437 bytes as the characters
    U+0000-U+00FF ("\xcd" is the byte 0xCD)."""
    out = b""
    for row in rows:
        out += (row.encode("latin-1") if isinstance(row, str) else row) + b"\r\n"
    return out


class PcScreen(pyte.Screen):
    """pyte.Screen that keeps bright colours apart. pyte turns ESC[9Xm into
    bold + the base colour and keeps the bold through a later ESC[3Xm, where a
    terminal shows the normal colour; here ESC[9Xm and ESC[10Xm become the
    256-colour indexes 8-15 instead."""

    def select_graphic_rendition(self, *attrs, **kwargs):
        out, i = [], 0
        while i < len(attrs):
            a = attrs[i]
            if a in (38, 48):  # its parameters are no colours of their own
                take = 3 if i + 1 < len(attrs) and attrs[i + 1] == 5 else 5
                out += attrs[i:i + take]
                i += take
                continue
            if 90 <= a <= 97:
                out += [38, 5, a - 90 + 8]
            elif 100 <= a <= 107:
                out += [48, 5, a - 100 + 8]
            else:
                out.append(a)
            i += 1
        super().select_graphic_rendition(*out, **kwargs)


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

    def modem(self, name="Wendel Ashgrove", port=0, use_fossil=0):
        self.write("node0/MODEM.CFG",
                   crlf_lines(f"{name},{port},0,8,0,1,0,0,{use_fossil},0"))

    def players(self):
        return self.read("data/PLAYERS.DAT")

    def record(self, name):
        """The first record whose name column is the given name."""
        data = self.players()
        for at in range(0, len(data), RECORD_LENGTH):
            rec = data[at:at + RECORD_LENGTH]
            if rec[:15].rstrip(b" ") == name.encode("latin-1"):
                return rec
        raise AssertionError(f"no record for {name!r} in PLAYERS.DAT")


def copy_demo(dest):
    shutil.copytree(DEMO, dest)
    return Installation(dest)


@pytest.fixture
def demo(tmp_path):
    """A fresh copy of the demo installation."""
    return copy_demo(tmp_path / "bbs")


@pytest.fixture(scope="session", autouse=True)
def quarn_binary():
    if not QUARN.is_file() or not os.access(QUARN, os.X_OK):
        pytest.exit(f"no quarn binary at {QUARN} (set $QUARN or build it)", returncode=2)
    return QUARN


class _SpawnWithCaller(pexpect.spawn):
    """pexpect.spawn that gives the child one more descriptor as number 9."""

    def __init__(self, *args, caller_fd=None, **kwargs):
        self._caller_fd = caller_fd
        super().__init__(*args, **kwargs)

    def _spawnpty(self, args, **kwargs):
        if self._caller_fd is None:
            return super()._spawnpty(args, **kwargs)
        fd = self._caller_fd
        earlier = kwargs.get("preexec_fn")

        def hand_over():
            if earlier is not None:
                earlier()
            os.dup2(fd, CALLER_FD)  # the copy is inheritable
            if fd != CALLER_FD:
                os.close(fd)

        kwargs["pass_fds"] = (fd,)
        kwargs["preexec_fn"] = hand_over
        return super()._spawnpty(args, **kwargs)


# How the drawing library leaves the alternate screen on an xterm.
LEAVE_ALTERNATE = b"\x1b[?1049l"


class LocalTerminal:
    """What the node's terminal shows. pyte has no alternate screen: the drawing
    is rendered up to where the program leaves it, and what follows (the last
    screen, printed as text once the terminal is back to normal) is kept apart,
    as a real terminal shows it apart."""

    def __init__(self, screen):
        self.screen = screen
        self._stream = pyte.ByteStream(screen)
        self._held = b""        # a part of LEAVE_ALTERNATE, maybe
        self.after_exit = None  # what the terminal got after the drawing ended

    def feed(self, data):
        if self.after_exit is not None:
            self.after_exit += data
            return
        data = self._held + data
        at = data.find(LEAVE_ALTERNATE)
        if at >= 0:
            self._stream.feed(data[:at])
            self.after_exit = bytearray(data[at + len(LEAVE_ALTERNATE):])
            self._held = b""
            return
        keep = next((n for n in range(len(LEAVE_ALTERNATE) - 1, 0, -1)
                     if data.endswith(LEAVE_ALTERNATE[:n])), 0)
        self._held = data[len(data) - keep:] if keep else b""
        self._stream.feed(data[:len(data) - keep])

    def last_screen_text(self):
        """The text the terminal got after the drawing ended, colours removed."""
        text = bytes(self.after_exit or b"").decode("utf-8", "replace")
        return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\r", "", text)


class Visit:
    """One run of the program on an installation.

    screen:        pyte screen of the local terminal (80x25).
    caller_bytes:  every byte the caller received (remote visits).
    caller_screen: pyte screen of what the caller sees.
    """

    def __init__(self, inst, args=DEFAULT_ARGS, caller=False, env=None):
        self.screen = PcScreen(80, 25)
        self._terminal = LocalTerminal(self.screen)
        self.caller_bytes = bytearray()
        self.caller_screen = PcScreen(80, 25)
        self._caller_stream = pyte.Stream(self.caller_screen)
        self.sock = None
        child_end = None
        if caller:
            self.sock, child_end = socket.socketpair()
        full_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                    "HOME": str(inst.root), "TERM": "screen-256color",
                    "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        full_env.update(env or {})
        self.started = time.monotonic()
        self.child = _SpawnWithCaller(
            str(QUARN), list(args), cwd=str(inst.node), env=full_env,
            dimensions=(25, 80), echo=False,
            caller_fd=child_end.fileno() if child_end else None)
        if child_end is not None:
            child_end.close()  # the caller's EOF comes when the program lets go
        self._pty_open = True
        self._sock_open = self.sock is not None
        self.exit_code = None

    # --- reading -------------------------------------------------------------
    def _pump(self, timeout):
        fds = []
        if self._pty_open:
            fds.append(self.child.child_fd)
        if self._sock_open:
            fds.append(self.sock.fileno())
        if not fds:
            time.sleep(min(timeout, 0.05))
            return
        ready, _, _ = select.select(fds, [], [], timeout)
        for fd in ready:
            if self._pty_open and fd == self.child.child_fd:
                try:
                    data = os.read(fd, 65536)
                except OSError:  # EIO: the program's side of the pty is gone
                    data = b""
                if data:
                    self._terminal.feed(data)
                else:
                    self._pty_open = False
            elif self._sock_open and fd == self.sock.fileno():
                data = self.sock.recv(65536)
                if data:
                    self.caller_bytes += data
                    self._caller_stream.feed(data.decode("cp437"))
                else:
                    self._sock_open = False

    def _done(self):
        return not self._pty_open and not self._sock_open

    def wait_for(self, text=None, caller=None, timeout=5.0):
        """Reads output until `text` is on the local screen, or the bytes
        `caller` have reached the caller, or both streams have ended.
        Returns True when what was asked for turned up."""
        deadline = time.monotonic() + timeout
        while True:
            if text is not None and text in self.text():
                return True
            if caller is not None and caller in self.caller_bytes:
                return True
            if self._done():
                return text is None and caller is None
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(
                    f"timed out after {timeout}s waiting for {text or caller!r}\n"
                    + self.dump())
            self._pump(min(left, 0.1))

    def drain(self, seconds):
        """Reads whatever comes for the given time (or until the program ends)."""
        deadline = time.monotonic() + seconds
        while not self._done() and time.monotonic() < deadline:
            self._pump(max(0.0, min(deadline - time.monotonic(), 0.1)))

    def expect(self, text=None, caller=None, timeout=5.0):
        """wait_for, failing when the program ended before it showed that."""
        if not self.wait_for(text, caller, timeout):
            raise AssertionError(f"program ended without showing {text or caller!r}\n"
                                 + self.dump())

    def finish(self, timeout=5.0):
        """Waits for the program to end; returns its exit code."""
        self.wait_for(timeout=timeout)
        self.child.wait()
        self.exit_code = self.child.exitstatus
        if self.child.signalstatus is not None:
            raise AssertionError(f"quarn died of signal {self.child.signalstatus}\n"
                                 + self.dump())
        return self.exit_code

    def elapsed(self):
        return time.monotonic() - self.started

    # --- writing -------------------------------------------------------------
    def keys(self, data):
        """Keys typed at the node's own keyboard."""
        self.child.send(data)

    def caller_send(self, data):
        self.sock.sendall(data)

    # --- the screens ---------------------------------------------------------
    def local(self):
        """What the local screen shows now."""
        return ScreenShot(self.screen)

    def remote(self):
        """What the caller's screen shows now."""
        return ScreenShot(self.caller_screen)

    def text(self):
        return "\n".join(self.screen.display)

    def dump(self):
        out = "local screen:\n" + self.local().dump()
        if self.sock is not None:
            out += f"\ncaller received {len(self.caller_bytes)} bytes: {bytes(self.caller_bytes)!r}"
        return out

    def kill(self):
        if self.child.isalive():
            self.child.kill(signal.SIGKILL)
            self.child.wait()
        if self.sock is not None:
            self.sock.close()
        self.child.close(force=True)


def pc_colour(name, bold, fg):
    if name == "default":
        return 7 if fg else 0
    if name in PC_COLOUR:
        base = PC_COLOUR[name]
    else:
        index = pyte.graphics.FG_BG_256.index(name)
        if index >= 16:
            raise AssertionError(f"colour {name} is not one of the 16 PC colours")
        base, bold = XTERM_TO_PC[index % 8], bold or index >= 8
    return base + 8 if fg and bold else base


class ScreenShot:
    """A copy of a pyte screen: the rows' text and each cell's PC colours."""

    def __init__(self, screen):
        self.rows = list(screen.display)
        self.cells = []
        for r in range(screen.lines):
            line = screen.buffer[r]
            self.cells.append([(line[c].data,
                                pc_colour(line[c].fg, line[c].bold, fg=True),
                                pc_colour(line[c].bg, False, fg=False))
                               for c in range(screen.columns)])

    def row(self, n):
        """Row n (1-based) without trailing blanks."""
        return self.rows[n - 1].rstrip()

    def find(self, text):
        """(row, col), 1-based, of the first place the text is shown."""
        for r, row in enumerate(self.rows, start=1):
            c = row.find(text)
            if c >= 0:
                return r, c + 1
        raise AssertionError(f"{text!r} not on the screen\n" + self.dump())

    def colour_at(self, row, col):
        """(foreground, background) of a cell."""
        _, fg, bg = self.cells[row - 1][col - 1]
        return fg, bg

    def colours_of(self, text):
        """The set of colours of the characters of the first shown `text`
        (blanks left out: their foreground cannot be seen)."""
        row, col = self.find(text)
        return {self.colour_at(row, col + i) for i, c in enumerate(text) if c != " "}

    def dump(self):
        return "\n".join(f"{i:2}|{row}|" for i, row in enumerate(self.rows, 1))


@pytest.fixture
def run():
    """Starts visits; every one still running at the end of the test is killed."""
    visits = []

    def start(inst, args=DEFAULT_ARGS, caller=False, env=None):
        visit = Visit(inst, args, caller=caller, env=env)
        visits.append(visit)
        return visit

    yield start
    for visit in visits:
        visit.kill()
