"""A visit of the real program: build/quarn in an installation's node folder
under an 80x25 pseudo-terminal (pexpect), the caller's channel handed over as
descriptor 9, both screens rendered by pyte. Every wait has a deadline, and
kill() stops what a visit started.
"""
import os
import select
import signal
import socket
import sys
import time

import pexpect
import pyte

from .channels import TelnetStripper, hand_over as hand_over_fn
from .install import DEFAULT_ARGS, Installation, environment
from .screens import LocalTerminal, PcScreen, ScreenShot


class _SpawnWithCaller(pexpect.spawn):
    """pexpect.spawn that hands one more descriptor over as number 9."""

    def __init__(self, *args, hand_over=None, **kwargs):
        self._hand_over = hand_over
        super().__init__(*args, **kwargs)

    def _spawnpty(self, args, **kwargs):
        if self._hand_over is not None:
            kwargs["pass_fds"] = (self._hand_over,)
            kwargs["preexec_fn"] = hand_over_fn(self._hand_over)
        return super()._spawnpty(args, **kwargs)


def program():
    """build/quarn, or what a test put in its place (quarnkit.QUARN)."""
    return sys.modules[__package__].QUARN


def spawn_quarn(inst, args, env, hand_over=None):
    """build/quarn in the installation's node folder under an 80x25
    pseudo-terminal. hand_over: a descriptor that becomes the program's
    descriptor 9; it is closed here, so the caller sees the end of the line
    when the program lets go."""
    child = _SpawnWithCaller(str(program()), list(args), cwd=str(inst.node), env=env,
                             dimensions=(25, 80), echo=False, hand_over=hand_over)
    if hand_over is not None:
        os.close(hand_over)
    return child


class Line:
    """The caller's end of the channel: a socket, or a terminal's master side.
    wire is every byte received, shown what reaches the caller's terminal
    (telnet taken out when `telnet`), screen that terminal."""

    def __init__(self, end, telnet=False):
        self.sock = end if isinstance(end, socket.socket) else None
        self.fd = end.fileno() if self.sock else end
        self.telnet = TelnetStripper() if telnet else None
        self.wire = bytearray()
        self.shown = bytearray()
        self.screen = PcScreen(80, 25)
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
        """Hangs up: the program sees the end of the line."""
        if self.open or self.sock:
            if self.sock:
                self.sock.close()
            else:
                os.close(self.fd)
        self.open = False

    def shot(self):
        return ScreenShot(self.screen)


class Visit:
    """One run of the program on an installation.

    caller:    False: no caller (a local visit). True: a Unix socket pair made
               here, its far end handed over. A Line: the caller's end of a
               channel whose board end is `hand_over`.
    hand_over: a descriptor that becomes the program's descriptor 9 (closed
               here, so the caller sees the end when the program lets go).
    stdio:     the pseudo-terminal itself is the caller's Line (--stdio); there
               is no local screen then.
    term:      the local terminal's type. On "xterm" (8 colours) the bright
               colours come as bold; on the default, as their own codes.
    env:       more environment for the program.

    screen is the local screen, caller the Line (or None).
    """

    def __init__(self, inst, args=DEFAULT_ARGS, caller=False, env=None, *, hand_over=None,
                 stdio=False, term="screen-256color"):
        self.inst = inst
        self.screen = PcScreen(80, 25)
        self._terminal = LocalTerminal(self.screen)
        self.stdio = stdio
        if caller is True:
            mine, theirs = socket.socketpair()
            caller, hand_over = Line(mine), theirs.detach()
        self.started = time.monotonic()
        self.child = spawn_quarn(inst, args, environment(inst, term, env), hand_over)
        self.caller = Line(self.child.child_fd) if stdio else (caller or None)
        self._pty_open = not stdio
        self.exit_code = None
        self.ended_at = None

    # --- reading -------------------------------------------------------------
    def _take_pty(self):
        try:
            data = os.read(self.child.child_fd, 65536)
        except OSError:  # EIO: the program's side of the pty is gone
            data = b""
        if data:
            self._terminal.feed(data)
        else:
            self._pty_open = False

    def _pump(self, timeout):
        """Reads what comes within the timeout; False when nothing did."""
        fds = {}
        if self._pty_open:
            fds[self.child.child_fd] = self._take_pty
        if self.caller is not None and self.caller.open:
            fds[self.caller.fd] = self.caller.take
        if not fds:
            time.sleep(min(timeout, 0.02))
            return False
        ready, _, _ = select.select(list(fds), [], [], timeout)
        for fd in ready:
            fds[fd]()
        return bool(ready)

    def _done(self):
        """True once the terminal and the caller's line have both ended."""
        return not self._pty_open and (self.caller is None or not self.caller.open)

    done = _done

    def ended(self):
        return not self.child.isalive()

    def wait_for(self, text=None, caller=None, timeout=8.0):
        """Reads output until `text` is on the local screen, or the bytes
        `caller` have reached the caller's terminal, or both streams have
        ended. Returns True when what was asked for turned up."""
        deadline = time.monotonic() + timeout
        while True:
            if text is not None and text in self.text():
                return True
            if caller is not None and self.caller is not None and caller in self.caller.shown:
                return True
            if self._done():
                return text is None and caller is None
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(
                    f"timed out after {timeout}s waiting for {text or caller!r}\n"
                    + self.dump())
            self._pump(min(left, 0.05))

    def expect(self, text=None, caller=None, timeout=8.0):
        """wait_for, failing when the program ended before it showed that."""
        if not self.wait_for(text, caller, timeout):
            raise AssertionError(f"program ended without showing {text or caller!r}\n"
                                 + self.dump())

    def drain(self, seconds):
        """Reads whatever comes for the given time (or until the output ends)."""
        deadline = time.monotonic() + seconds
        while not self._done() and time.monotonic() < deadline:
            self._pump(max(0.0, min(deadline - time.monotonic(), 0.05)))

    def finish(self, timeout=8.0):
        """Waits for the program to end, reading meanwhile, then for what it
        left in flight; its exit code (ended_at: when it was seen to end)."""
        deadline = time.monotonic() + timeout
        while self.child.isalive():
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end\n" + self.dump())
            self._pump(0.01)
        self.ended_at = time.monotonic()
        # Everything it wrote is in the kernel now: read until both ends close
        # or nothing more comes (someone else may hold the caller's line open).
        while not self._done() and self._pump(0.1):
            pass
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
        self.caller.send(data)

    # --- what the caller has -------------------------------------------------
    @property
    def sock(self):
        return self.caller.sock if self.caller is not None else None

    @property
    def caller_bytes(self):
        return self.caller.wire

    @property
    def caller_screen(self):
        return self.caller.screen

    @property
    def local_screen(self):
        return self.screen

    # --- the screens ---------------------------------------------------------
    def local(self):
        """What the local screen shows now."""
        return ScreenShot(self.screen)

    def remote(self):
        """What the caller's screen shows now."""
        return self.caller.shot()

    def text(self):
        return "\n".join(self.screen.display)

    def last_screen_text(self):
        """The text the terminal got after the drawing ended, colours removed."""
        return self._terminal.last_screen_text()

    def dump(self):
        out = "local screen:\n" + self.local().dump()
        if self.caller is not None:
            out += "\ncaller's screen:\n" + self.caller.shot().dump()
            out += (f"\ncaller received {len(self.caller.wire)} bytes, last: "
                    f"{bytes(self.caller.wire[-400:])!r}")
        return out

    def kill(self):
        if self.child.isalive():
            self.child.kill(signal.SIGKILL)
            self.child.wait()
        self.child.close(force=True)
        if self.caller is not None and not self.stdio:
            self.caller.close()


def ChannelVisit(inst, caller=None, hand_over=None, stdio=False, args=DEFAULT_ARGS, env=None):
    """A Visit on an 8-colour local terminal, the caller's Line given (the
    argument order of the channel tests)."""
    return Visit(inst, args, caller or False, env, hand_over=hand_over, stdio=stdio,
                 term="xterm")


def try_visit(where, folder, *options):
    """`quarn [options] --try FOLDER` as a local Visit started in where/node0
    (made here), its temporary installation under where/tmp (TMPDIR)."""
    place = Installation(where)
    place.node.mkdir(parents=True, exist_ok=True)
    temp = place.root / "tmp"
    temp.mkdir(exist_ok=True)
    return Visit(place, args=(*options, "--try", str(folder)), env={"TMPDIR": str(temp)})
