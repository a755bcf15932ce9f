"""A board in the tests: a telnet listener on 127.0.0.1 that runs quarn as
a door the ways real Linux boards do, so that a real telnet client calls
through it. The door command is a shell command line with the board's
placeholders ({node}, {dropfile}, {port}), as a sysop types it into a board.

Set-ups (Board.mode):
- "stdio":   the board speaks telnet to the caller itself and runs the door
             on a pseudo-terminal, bridging the two; its drop file says comm
             type 2 and handle -1 (DOOR32.SYS) or COM1: (DOOR.SYS).
- "socket":  the board hands the caller's socket to the door, named by the
             drop file's comm handle; the door speaks telnet itself.
- "connect": the board speaks telnet itself, listens on a second port and
             waits for the door to connect back, then bridges the two.

Every wait has a deadline; stop() ends what the board started.
"""
import os
import select
import socket
import subprocess
import threading
import time

from quarnkit import TelnetStripper

IAC, WILL, ECHO, SUPPRESS_GO_AHEAD = 255, 251, 1, 3
CONNECT_WAIT = 20.0  # how long the board waits for the door to call back


def door32_sys(handle, name, minutes, comm_type=2, node=0):
    """DOOR32.SYS as a board writes it: eleven lines, CR LF."""
    lines = [str(comm_type), str(handle), "38400", "Test Board 1.0", "7", name, name, "20",
             str(minutes), "1", str(node)]
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def door_sys(name, minutes, node=0):
    """The 52-line DOOR.SYS of a board that runs its doors on standard I/O."""
    lines = ["0"] * 52
    lines[0], lines[3], lines[9], lines[18], lines[35] = "COM1:", str(node), name, str(minutes), name
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def telnet_out(data):
    """The board's own telnet on the way to the caller: 255 doubled."""
    return data.replace(b"\xff", b"\xff\xff")


class Board:
    """Accepts one caller at a time on a free port and runs the door for it."""

    def __init__(self, root, command, mode, env, drop="door32", name="Wendel Ashgrove",
                 minutes=30):
        self.root, self.command, self.mode, self.drop, self.env = root, command, mode, drop, env
        self.name, self.minutes = name, minutes
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.door = None
        self.exit_code = None
        self.done = threading.Event()
        self.error = None
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def dropfile(self, node):
        folder = self.root / "temp" / f"node{node}"
        folder.mkdir(parents=True, exist_ok=True)
        return folder / ("DOOR32.SYS" if self.drop == "door32" else "DOOR.SYS")

    def _run_door(self, node, replace, **popen):
        text = self.command
        for key, value in replace.items():
            text = text.replace("{" + key + "}", str(value))
        self.door = subprocess.Popen(["/bin/sh", "-c", text], start_new_session=True, env=self.env,
                                     **popen)

    def _serve(self):
        try:
            self.listener.settimeout(30)
            caller, _ = self.listener.accept()
            with caller:
                self._call(caller, node=1)
        except Exception as error:  # reported by wait()
            self.error = repr(error)
        finally:
            self.done.set()

    def _call(self, caller, node):
        path = self.dropfile(node)
        if self.mode == "socket":
            path.write_bytes(door32_sys(caller.fileno(), self.name, self.minutes, node=node))
            self._run_door(node, {"node": node, "dropfile": path}, pass_fds=(caller.fileno(),),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            self.exit_code = self.door.wait(120)
            return
        caller.sendall(bytes([IAC, WILL, ECHO, IAC, WILL, SUPPRESS_GO_AHEAD]))
        path.write_bytes(door32_sys(-1, self.name, self.minutes, node=node)
                         if self.drop == "door32" else door_sys(self.name, self.minutes, node))
        if self.mode == "stdio":
            master, slave = os.openpty()
            self._run_door(node, {"node": node, "dropfile": path}, stdin=slave, stdout=slave)
            os.close(slave)
            self._bridge(caller, master, lambda: os.read(master, 65536),
                         lambda data: os.write(master, data))
            os.close(master)
        else:
            with socket.create_server(("127.0.0.1", 0)) as back:
                self._run_door(node, {"node": node, "dropfile": path,
                                      "port": back.getsockname()[1]},
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
                back.settimeout(CONNECT_WAIT)
                door, _ = back.accept()
            with door:
                self._bridge(caller, door.fileno(), lambda: door.recv(65536), door.sendall)
        self.exit_code = self.door.wait(30)

    def _bridge(self, caller, door_fd, door_read, door_write):
        """Caller's keys (telnet taken out) to the door, the door's bytes
        (255 doubled) to the caller, until either side ends."""
        strip = TelnetStripper()
        while True:
            ready, _, _ = select.select([caller, door_fd], [], [], 60)
            if not ready:
                return
            if caller in ready:
                data = caller.recv(65536)
                if not data:
                    return
                door_write(strip.feed(data))
            if door_fd in ready:
                try:
                    data = door_read()
                except OSError:  # EIO: the door's side of the terminal is gone
                    data = b""
                if not data:
                    return
                caller.sendall(telnet_out(data))

    def wait(self, timeout=30):
        """The door's exit code once the call is over."""
        assert self.done.wait(timeout), "the board's call did not end"
        assert self.error is None, self.error
        return self.exit_code

    def stop(self):
        self.listener.close()
        if self.door is not None and self.door.poll() is None:
            os.killpg(self.door.pid, 9)
            self.door.wait()
        self._thread.join(5)


def inetd_listener(program, env):
    """socat as inetd: every connection runs the program (a path, no
    arguments) with the accepted TCP socket itself as its standard input and
    output (nofork: no pipe between them). (process, port)."""
    process = subprocess.Popen(
        ["socat", "-d", "-d", "TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork",
         f"EXEC:{program},nofork"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True, env=env)
    deadline, seen = time.monotonic() + 10, b""
    while b"listening on" not in seen:
        assert time.monotonic() < deadline, f"socat did not listen: {seen!r}"
        ready, _, _ = select.select([process.stderr], [], [], 0.5)
        if ready:
            chunk = os.read(process.stderr.fileno(), 4096)
            assert chunk, f"socat ended: {seen!r}"
            seen += chunk
    port = int(seen.split(b"listening on", 1)[1].split(b"\n")[0].rsplit(b":", 1)[1])
    return process, port
