"""Running the real quarn binary: an installation copied from the demo, the
program started under an 80x25 pseudo-terminal (with a caller's channel handed
over as descriptor 9, the modem file's port 9 without FOSSIL), the screens as
pyte renders them, and the player record as PLAYERS.DAT holds it.

Two kinds of visit:
- Visit: the caller, when there is one, is the other end of a Unix socket
  pair; the local screen keeps the bright colours apart (PcScreen).
- ChannelVisit: the caller is a Line (a TCP or Unix socket, a pseudo-terminal
  handed over as a serial line, or the program's own standard streams), telnet
  taken out of what the caller's terminal shows.

Every wait has a deadline, and a visit's kill() stops what it started.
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

HERE = Path(__file__).resolve().parent
QUARN = Path(os.environ.get("QUARN", HERE / "../../build/quarn")).resolve()
DEMO = Path(os.environ.get("DEMO", HERE / "../../demo")).resolve()

CALLER_FD = 9
DEFAULT_ARGS = ("N0", "#../quarn/")
CALLER = "Grimsby Toller"  # the demo's caller, in its drop file and PLAYERS.DAT

# --- the player record --------------------------------------------------------

RECORD_LENGTH = 240
# Columns (1-based, inclusive) of the record used by the tests.
COLUMNS = {"name": (1, 15), "money": (16, 23), "experience": (67, 74), "fights": (87, 88),
           "marker": (49, 49), "trips": (210, 211), "trip_day": (212, 213)}
MARKER_AT = COLUMNS["marker"][0] - 1  # 0-based: "+" while the caller is inside


def column(record, name):
    first, last = COLUMNS[name]
    return record[first - 1:last]


def number(record, name):
    return int(column(record, name))


def masked(record, *names):
    """The record with the named columns blanked out, for comparing the rest."""
    out = bytearray(record)
    for name in names:
        first, last = COLUMNS[name]
        out[first - 1:last] = b"?" * (last - first + 1)
    return bytes(out)


def record(inst, name=CALLER):
    """The first record of the installation's PLAYERS.DAT with that name."""
    data = inst.read("data/PLAYERS.DAT")
    for at in range(0, len(data), RECORD_LENGTH):
        rec = data[at:at + RECORD_LENGTH]
        if column(rec, "name").rstrip(b" ") == name.encode("latin-1"):
            return rec
    raise AssertionError(f"no record for {name!r} in PLAYERS.DAT")


def wait_for_marker(inst, present, timeout=5.0, name=CALLER):
    """Seconds until the record shows (present) or lost (not present) the
    in-program marker; fails after the timeout."""
    start = time.monotonic()
    while True:
        if (record(inst, name)[MARKER_AT:MARKER_AT + 1] == b"+") == present:
            return time.monotonic() - start
        if time.monotonic() - start > timeout:
            raise AssertionError(f"marker {'never set' if present else 'still set'}: "
                                 f"{record(inst, name)!r}")
        time.sleep(0.005)


# --- the installation ---------------------------------------------------------

def crlf_lines(*rows):
    """Lines ended by CR LF; a str holds CP437 bytes as the characters
    U+0000-U+00FF ("\xcd" is the byte 0xCD)."""
    out = b""
    for row in rows:
        out += (row.encode("latin-1") if isinstance(row, str) else row) + b"\r\n"
    return out


def set_modem(inst, port, use_fossil=0, baud=0, data_bits=8, parity=0, stop_bits=1, flow=0,
              name="Wendel Ashgrove"):
    inst.write("node0/MODEM.CFG",
               f"{name},{port},0,{data_bits},{parity},{stop_bits},0,{flow},{use_fossil},{baud}\r\n")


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
        set_modem(self, port, use_fossil=use_fossil, name=name)

    def players(self):
        return self.read("data/PLAYERS.DAT")

    def record(self, name):
        """The first record whose name column is the given name."""
        return record(self, name)


def copy_demo(dest):
    shutil.copytree(DEMO, dest)
    return Installation(dest)


# --- starting the program -----------------------------------------------------

class _SpawnWithCaller(pexpect.spawn):
    """pexpect.spawn that hands one more descriptor over as number 9."""

    def __init__(self, *args, hand_over=None, **kwargs):
        self._hand_over = hand_over
        super().__init__(*args, **kwargs)

    def _spawnpty(self, args, **kwargs):
        fd = self._hand_over
        if fd is not None:
            def hand_over():
                if fd == CALLER_FD:
                    os.set_inheritable(fd, True)
                else:
                    os.dup2(fd, CALLER_FD)  # the copy is inheritable
                    os.close(fd)

            kwargs["pass_fds"] = (fd,)
            kwargs["preexec_fn"] = hand_over
        return super()._spawnpty(args, **kwargs)


def environment(inst, term, extra=None):
    """The program's whole environment: HOME is the installation's root."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(inst.root),
           "TERM": term, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
    env.update(extra or {})
    return env


def spawn_quarn(inst, args, env, hand_over=None):
    """build/quarn in the installation's node folder under an 80x25
    pseudo-terminal. hand_over: a descriptor that becomes the program's
    descriptor 9; it is closed here, so the caller sees the end of the line
    when the program lets go."""
    child = _SpawnWithCaller(str(QUARN), list(args), cwd=str(inst.node), env=env,
                             dimensions=(25, 80), echo=False, hand_over=hand_over)
    if hand_over is not None:
        os.close(hand_over)
    return child


# --- screens ------------------------------------------------------------------

# PC console colours by pyte's names for the eight ANSI colours; a bold
# character is the bright twin.
PC_COLOUR = {"black": 0, "blue": 1, "green": 2, "cyan": 3,
             "red": 4, "magenta": 5, "brown": 6, "white": 7}
# xterm's colour indexes 0-7 in PC order, for pyte's hex names of ESC[38;5;Nm.
XTERM_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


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


# --- visits -------------------------------------------------------------------

class _Program:
    """The program under its pseudo-terminal; the terminal renders onto `screen`."""

    def __init__(self, inst, args, env, hand_over, screen):
        self.started = time.monotonic()
        self.child = spawn_quarn(inst, args, env, hand_over)
        self._terminal = LocalTerminal(screen)

    def _take_pty(self):
        """Renders what the pseudo-terminal has; False when it has closed."""
        try:
            data = os.read(self.child.child_fd, 65536)
        except OSError:  # EIO: the program's side of the pty is gone
            data = b""
        if data:
            self._terminal.feed(data)
        return bool(data)

    def _died_of_signal(self, detail=""):
        if self.child.signalstatus is not None:
            raise AssertionError(f"quarn died of signal {self.child.signalstatus}" + detail)

    def _stop_child(self):
        if self.child.isalive():
            self.child.kill(signal.SIGKILL)
            self.child.wait()
        self.child.close(force=True)


class Visit(_Program):
    """One run of the program on an installation.

    screen:        pyte screen of the local terminal (80x25).
    caller_bytes:  every byte the caller received (remote visits).
    caller_screen: pyte screen of what the caller sees.
    """

    def __init__(self, inst, args=DEFAULT_ARGS, caller=False, env=None):
        self.screen = PcScreen(80, 25)
        self.caller_bytes = bytearray()
        self.caller_screen = PcScreen(80, 25)
        self._caller_stream = pyte.Stream(self.caller_screen)
        self.sock = None
        child_end = None
        if caller:
            self.sock, child_end = socket.socketpair()
        super().__init__(inst, args, environment(inst, "screen-256color", env),
                         child_end.detach() if child_end else None, self.screen)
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
                self._pty_open = self._take_pty()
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
        self._died_of_signal("\n" + self.dump())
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

    def last_screen_text(self):
        """The text the terminal got after the drawing ended, colours removed."""
        return self._terminal.last_screen_text()

    def kill(self):
        self._stop_child()
        if self.sock is not None:
            self.sock.close()


def try_visit(where, folder, *options):
    """`quarn [options] --try FOLDER` as a local Visit started in where/node0
    (made here), its temporary installation under where/tmp (TMPDIR)."""
    place = Installation(where)
    place.node.mkdir(parents=True, exist_ok=True)
    temp = place.root / "tmp"
    temp.mkdir(exist_ok=True)
    return Visit(place, args=(*options, "--try", str(folder)), env={"TMPDIR": str(temp)})


def folder_state(folder):
    """Every entry under a folder: its kind, bytes and modification time."""
    state = {}
    for p in sorted(Path(folder).rglob("*")):
        info = p.stat()
        state[str(p.relative_to(folder))] = (p.is_dir(), None if p.is_dir() else p.read_bytes(),
                                             info.st_mtime_ns)
    return state


IAC, SB, SE = 255, 250, 240


class TelnetStripper:
    """The caller's side of telnet: the bytes a terminal shows, commands out."""

    def __init__(self):
        self.state = "data"
        self.commands = []  # (verb, option) seen, in order

    def feed(self, data):
        out = bytearray()
        for b in data:
            if self.state == "data":
                if b == IAC:
                    self.state = "iac"
                else:
                    out.append(b)
            elif self.state == "iac":
                if b == IAC:
                    out.append(b)
                    self.state = "data"
                elif b >= 251:
                    self.verb, self.state = b, "option"
                elif b == SB:
                    self.state = "sb"
                else:
                    self.state = "data"
            elif self.state == "option":
                self.commands.append((self.verb, b))
                self.state = "data"
            elif self.state == "sb":
                self.state = "sbiac" if b == IAC else "sb"
            elif self.state == "sbiac":
                self.state = "data" if b == SE else "sb"
        return bytes(out)


class Line:
    """The caller's end of the channel: a socket, or a terminal's master side."""

    def __init__(self, end, telnet=False):
        self.sock = end if isinstance(end, socket.socket) else None
        self.fd = end.fileno() if self.sock else end
        self.telnet = TelnetStripper() if telnet else None
        self.wire = bytearray()   # every byte received
        self.shown = bytearray()  # what reaches the terminal (telnet removed)
        self.screen = pyte.Screen(80, 25)
        self._stream = pyte.ByteStream(self.screen)
        self.open = True

    def take(self):
        try:
            data = self.sock.recv(65536) if self.sock else os.read(self.fd, 65536)
        except (ConnectionResetError, OSError):
            data = b""
        if not data:
            self.open = False
            return
        self.wire += data
        shown = self.telnet.feed(data) if self.telnet else data
        self.shown += shown
        self._stream.feed(shown.decode("cp437").encode("utf-8"))

    def send(self, data):
        if self.sock:
            self.sock.sendall(data)
        else:
            os.write(self.fd, data)

    def close(self):
        if self.open or self.sock:
            if self.sock:
                self.sock.close()
            else:
                os.close(self.fd)
        self.open = False

    def shot(self):
        return ScreenShot(self.screen)


class ChannelVisit(_Program):
    """build/quarn on an installation under an 80x25 pseudo-terminal.

    hand_over: a descriptor that becomes the program's descriptor 9 (and is
    closed here, so the caller sees the end when the program lets go).
    caller:    the Line of the caller's end; for the stdio channel it is the
    pseudo-terminal itself, and there is no local screen then.
    env:       more environment for the program.
    """

    def __init__(self, inst, caller=None, hand_over=None, stdio=False, args=DEFAULT_ARGS,
                 env=None):
        self.inst = inst
        self.local_screen = pyte.Screen(80, 25)
        # An 8-colour terminal: the bright colours come as bold, which pyte
        # renders faithfully (it takes the 16-colour codes 90-97 for bold and
        # keeps the bold after a later 30-37).
        super().__init__(inst, args, environment(inst, "xterm", env), hand_over,
                         self.local_screen)
        self.pty_open = True
        self.caller = Line(self.child.child_fd) if stdio else caller
        self.stdio = stdio

    def _pump(self, timeout):
        fds = {}
        if self.pty_open and not self.stdio:
            fds[self.child.child_fd] = "pty"
        if self.caller is not None and self.caller.open:
            fds[self.caller.fd] = "caller"
        if not fds:
            time.sleep(min(timeout, 0.02))
            return
        ready, _, _ = select.select(list(fds), [], [], timeout)
        for fd in ready:
            if fds[fd] == "caller":
                self.caller.take()
                if self.stdio and not self.caller.open:
                    self.pty_open = False
            else:
                self.pty_open = self._take_pty()

    def last_screen_text(self):
        """The text the terminal got after the drawing ended, colours removed."""
        return self._terminal.last_screen_text()

    def ended(self):
        return not self.child.isalive()

    def expect(self, text=None, caller=None, timeout=8.0):
        """Reads until `text` is on the local screen or the bytes `caller`
        reached the caller's terminal (telnet removed)."""
        deadline = time.monotonic() + timeout
        while True:
            if text is not None and text in "\n".join(self.local_screen.display):
                return
            if caller is not None and caller in self.caller.shown:
                return
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {text or caller!r}\n" + self.dump())
            self._pump(0.05)

    def drain(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self._pump(0.05)

    def finish(self, timeout=8.0):
        """Waits for the end of the program, reading meanwhile; its exit code."""
        deadline = time.monotonic() + timeout
        while self.child.isalive():
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end\n" + self.dump())
            self._pump(0.01)
        self.ended_at = time.monotonic()
        self.drain(0.1)
        self.child.wait()
        self._died_of_signal()
        return self.child.exitstatus

    def local(self):
        return ScreenShot(self.local_screen)

    def dump(self):
        out = "local screen:\n" + self.local().dump()
        if self.caller is not None:
            out += "\ncaller's screen:\n" + self.caller.shot().dump()
            out += f"\ncaller received {len(self.caller.wire)} bytes, last: {bytes(self.caller.wire[-200:])!r}"
        return out

    def kill(self):
        self._stop_child()
        if self.caller is not None and not self.stdio:
            self.caller.close()
