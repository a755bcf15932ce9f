"""The caller's side outside a visit of our own: the demo's telnet listener
(tools/demo_telnet.py), Debian's telnet client calling it, and a short floor
of our own to play.

Every wait has a deadline, and everything started is stopped at the end.
"""
import os
import re
import select
import signal
import subprocess
import sys
import time

import pexpect
import pyte

from .install import QUARN, REPO
from .screens import ScreenShot

LISTENER = REPO / "tools/demo_telnet.py"

FLOOR_SCRIPT = ("ZORVANE IGM SCRIPT: Mossgate", "/CLEAR",
                "`2   The lift door grinds open on a garden gone to moss.",
                "`0   |A`7 steps out into the rain.", "/PAUSE",
                "`8   You turn back to the lift.")


def small_floor(inst):
    """Floor 1 of the installation becomes a short walk of our own: a clear,
    two lines, a pause, a line, and the end of the script."""
    inst.write("quarn/MOSSGAT1.IGM", "".join(line + "\r\n" for line in FLOOR_SCRIPT))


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

    def sign_in(self, name="Wendel Ashgrove", charset="C"):
        """Answers the listener's two questions: the name, and C (CP437) or U (UTF-8)."""
        self.read_until("Your name:")
        self.send(name + "\r")
        self.read_until("[C/U]:")
        self.send(charset + "\r")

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
