"""Helpers for the caller's channels: a visit of build/quarn with the caller on
a TCP connection, a Unix socket, a pseudo-terminal handed over as a serial line,
or the program's own standard streams; the demo's telnet listener; and the
player record as PLAYERS.DAT holds it.

The caller's side keeps every byte it received and renders what a terminal
shows (pyte); on a telnet line the telnet commands are taken out first. The
local screen, when the program has one, is rendered from its pseudo-terminal.
Every wait has a deadline, and everything started is stopped at the end.
"""
import os
import re
import select
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path

import pexpect
import pyte

from conftest import QUARN, LocalTerminal, ScreenShot

HERE = Path(__file__).resolve().parent
LISTENER = (HERE / "../../tools/demo_telnet.py").resolve()
CALLER_FD = 9
RECORD_LENGTH = 240
MARKER_AT = 48  # column 49: "+" while the caller is inside
CALLER = "Grimsby Toller"

IAC, SB, SE = 255, 250, 240

FLOOR_SCRIPT = ("ZORVANE IGM SCRIPT: Mossgate", "/CLEAR",
                "`2   The lift door grinds open on a garden gone to moss.",
                "`0   |A`7 steps out into the rain.", "/PAUSE",
                "`8   You turn back to the lift.")


def small_floor(inst):
    """Floor 1 of the installation becomes a short walk of our own: a clear,
    two lines, a pause, a line, and the end of the script."""
    inst.write("quarn/MOSSGAT1.IGM", "".join(line + "\r\n" for line in FLOOR_SCRIPT))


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


class _Spawn(pexpect.spawn):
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


def environment(inst, **extra):
    # An 8-colour terminal: the bright colours come as bold, which pyte renders
    # faithfully (it takes the 16-colour codes 90-97 for bold and keeps the
    # bold after a later 30-37).
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(inst.root),
           "TERM": "xterm", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
    env.update(extra)
    return env


class ChannelVisit:
    """build/quarn on an installation under an 80x25 pseudo-terminal.

    hand_over: a descriptor that becomes the program's descriptor 9 (and is
    closed here, so the caller sees the end when the program lets go).
    caller:    the Line of the caller's end; for the stdio channel it is the
    pseudo-terminal itself, and there is no local screen then.
    """

    def __init__(self, inst, caller=None, hand_over=None, stdio=False, args=("N0", "#../quarn/")):
        self.inst = inst
        self.started = time.monotonic()
        self.child = _Spawn(str(QUARN), list(args), cwd=str(inst.node), env=environment(inst),
                            dimensions=(25, 80), echo=False, hand_over=hand_over)
        if hand_over is not None:
            os.close(hand_over)
        self.local_screen = pyte.Screen(80, 25)
        self._terminal = LocalTerminal(self.local_screen)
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
                continue
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if data:
                self._terminal.feed(data)
            else:
                self.pty_open = False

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
        if self.child.signalstatus is not None:
            raise AssertionError(f"quarn died of signal {self.child.signalstatus}")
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
        if self.child.isalive():
            self.child.kill(signal.SIGKILL)
            self.child.wait()
        self.child.close(force=True)
        if self.caller is not None and not self.stdio:
            self.caller.close()


def tcp_pair(caller_rcvbuf=None):
    """(the board's end, the caller's end) of a TCP connection on 127.0.0.1;
    the caller's receive buffer set before connecting, when given."""
    with socket.create_server(("127.0.0.1", 0)) as listener:
        caller = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if caller_rcvbuf:
            caller.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, caller_rcvbuf)
        caller.connect(listener.getsockname())
        board, _ = listener.accept()
    return board, caller


def set_modem(inst, port, use_fossil=0, baud=0, data_bits=8, parity=0, stop_bits=1, flow=0,
              name="Wendel Ashgrove"):
    inst.write("node0/MODEM.CFG",
               f"{name},{port},0,{data_bits},{parity},{stop_bits},0,{flow},{use_fossil},{baud}\r\n")


def record(inst, name=CALLER):
    data = inst.read("data/PLAYERS.DAT")
    for at in range(0, len(data), RECORD_LENGTH):
        rec = data[at:at + RECORD_LENGTH]
        if rec[:15].rstrip(b" ") == name.encode("latin-1"):
            return rec
    raise AssertionError(f"no record for {name!r}")


def wait_for_marker(inst, present, timeout=5.0, name=CALLER):
    """Seconds until column 49 of the record shows (present) or lost (not
    present) the in-program marker; fails after the timeout."""
    start = time.monotonic()
    while True:
        if (record(inst, name)[MARKER_AT:MARKER_AT + 1] == b"+") == present:
            return time.monotonic() - start
        if time.monotonic() - start > timeout:
            raise AssertionError(f"marker {'never set' if present else 'still set'}: "
                                 f"{record(inst, name)!r}")
        time.sleep(0.005)


def memory_kib(pid):
    """Resident and peak resident memory of a process, in KiB."""
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])


class TelnetCaller:
    """Debian's telnet client under an 80x25 pseudo-terminal; pyte renders it."""

    def __init__(self, port):
        self.client = pexpect.spawn("telnet", ["127.0.0.1", str(port)], dimensions=(25, 80),
                                    env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                         "TERM": "ansi"})
        self.screen = pyte.Screen(80, 25)
        self._stream = pyte.ByteStream(self.screen)
        self.output = bytearray()

    def read_until(self, text, timeout=10.0):
        """Reads until the text is on the client's screen (or in its output)."""
        deadline = time.monotonic() + timeout
        while text not in "\n".join(self.screen.display) and text.encode() not in self.output:
            if time.monotonic() > deadline:
                raise AssertionError(f"telnet never showed {text!r}:\n"
                                     + ScreenShot(self.screen).dump())
            try:
                data = self.client.read_nonblocking(65536, timeout=0.1)
            except pexpect.TIMEOUT:
                continue
            except pexpect.EOF:
                if time.monotonic() > deadline - 9.0:
                    raise AssertionError(f"telnet ended before {text!r}:\n"
                                         + ScreenShot(self.screen).dump())
                continue
            self.output += data
            self._stream.feed(data.decode("cp437").encode("utf-8"))

    def text(self):
        return "\n".join(self.screen.display)

    def send(self, data):
        self.client.send(data)

    def close(self):
        self.client.close(force=True)


class Listener:
    """tools/demo_telnet.py on a free port of 127.0.0.1, serving an installation."""

    def __init__(self, run_dir):
        self.process = subprocess.Popen(
            [sys.executable, str(LISTENER), "--quarn", str(QUARN), "--run", str(run_dir),
             "--port", "0"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            start_new_session=True)
        self.lines = []
        self._pending = b""  # read from the log but not yet taken as a line
        line = self._line(10)
        match = re.search(r"127\.0\.0\.1:(\d+)", line)
        assert match, f"no port in {line!r}"
        self.port = int(match.group(1))

    def _line(self, timeout):
        # Unbuffered reads: lines that came in one read must not hide in a
        # buffer that select cannot see.
        deadline = time.monotonic() + timeout
        fd = self.process.stdout.fileno()
        while b"\n" not in self._pending:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([fd], [], [], max(0.0, left))
            assert ready, "the listener said nothing; so far: " + "".join(self.lines)
            data = os.read(fd, 65536)
            assert data, "the listener ended; so far: " + "".join(self.lines)
            self._pending += data
        raw, _, self._pending = self._pending.partition(b"\n")
        line = (raw + b"\n").decode()
        self.lines.append(line)
        return line

    def wait_for(self, pattern, timeout=10.0):
        """The first line of the log from now on that matches the pattern."""
        deadline = time.monotonic() + timeout
        while True:
            line = self._line(max(0.0, deadline - time.monotonic()))
            if re.search(pattern, line):
                return line

    def stop(self):
        """Ctrl-C, as at the terminal; the listener's exit code."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        rest = (self._pending + self.process.stdout.read()).decode()
        self._pending = b""
        self.lines.append(rest)
        return self.process.returncode
