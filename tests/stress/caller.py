"""One visit of build/quarn with the caller on a Unix socket pair that the
program gets as descriptor 9, the way a board hands a call to a door
(`exec 9<&N` in the shell that starts it).

Every wait has a deadline; every process started here is in RUNNING until it
is reaped, and kill_all() ends whatever is left.
"""
import os
import select
import signal
import socket
import subprocess
import threading
import time

from quarnkit.channels import memory_kib, through_shell

CURSOR = b"\xde\x08"     # the block cursor a line read starts with
CURSOR_OFF = b" \x08"    # Enter accepted

RUNNING = set()
_LOCK = threading.Lock()


def kill_all():
    with _LOCK:
        left = list(RUNNING)
    for proc in left:
        if proc.poll() is None:
            proc.kill()
        proc.wait()


class Visit:
    def __init__(self, quarn, node_dir, node, log_path):
        self.sock, theirs = socket.socketpair()
        fd = theirs.fileno()
        # Visits start from many threads: the shell moves the descriptor.
        self.log_path = log_path
        with open(log_path, "wb") as log:
            self.proc = subprocess.Popen(
                through_shell([quarn, f"N{node}", "#../../quarn/"], fd),
                cwd=node_dir, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                pass_fds=(fd,), env={"PATH": "/usr/bin:/bin", "TERM": "xterm", "LANG": "C"})
        theirs.close()
        with _LOCK:
            RUNNING.add(self.proc)
        self.quarn = os.path.realpath(quarn)
        self.got = bytearray()
        self.mark = 0
        self.eof = False
        self.status = None   # exit code, or -signal
        self.started = None  # when the program itself was running
        self.trigger = None  # (n, fn): fn() once n bytes have come in

    # --- the process ---------------------------------------------------------
    def wait_exec(self, timeout=10.0):
        """Waits until the shell has become quarn; then the clock starts."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                if os.readlink(f"/proc/{self.proc.pid}/exe") == self.quarn:
                    self.started = time.monotonic()
                    return True
            except OSError:
                if self.proc.poll() is not None:
                    return False
            time.sleep(0.0005)
        return False

    def signal(self, sig):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)

    def peak_kib(self):
        try:
            return memory_kib(self.proc.pid)[1]
        except (OSError, KeyError, ValueError, IndexError):
            return None

    def wait_end(self, timeout, read=True):
        """Reads (when asked) until the program ends; its status, or None when
        it was still running at the deadline."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                return self.reap()
            if read and not self.eof:
                self.pump(min(0.05, max(0.0, deadline - time.monotonic())))
            else:
                time.sleep(0.01)
        return None

    def reap(self):
        code = self.proc.wait()
        with _LOCK:
            RUNNING.discard(self.proc)
        self.status = code
        return code

    def kill(self):
        """SIGKILL for a program that would not end; its status."""
        self.signal(signal.SIGKILL)
        return self.reap()

    def close(self):
        """Ends the visit; what the caller received is kept beside the
        program's output (its last 256 KiB), for a try that went wrong."""
        if self.proc.poll() is None:
            self.kill()
        else:
            self.reap()
        self.sock.close()
        self.log_path.with_name("caller.bin").write_bytes(bytes(self.got[-262144:]))

    # --- the caller ----------------------------------------------------------
    def pump(self, timeout):
        if self.eof:
            time.sleep(timeout)
            return
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if ready:
            try:
                data = self.sock.recv(262144)
            except OSError:
                data = b""
            if data:
                self.got += data
                if self.trigger and len(self.got) >= self.trigger[0]:
                    fire, self.trigger = self.trigger[1], None
                    fire()
            else:
                self.eof = True

    def send(self, data):
        try:
            self.sock.sendall(data)
            return True
        except OSError:
            return False

    def hang_up(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def expect(self, *parts, timeout=10.0):
        """Reads until the parts have come in this order after the mark; the
        mark moves past the last. False at end of file or deadline."""
        deadline = time.monotonic() + timeout
        while True:
            at = self.mark
            for part in parts:
                at = self.got.find(part, at)
                if at < 0:
                    break
                at += len(part)
            else:
                self.mark = at
                return True
            if self.eof or time.monotonic() > deadline:
                return False
            self.pump(0.05)

    def next_read(self, timeout=10.0):
        """After an answer: (echo, prompt) once Enter was taken and the next
        line read has begun, or None. echo is what came before the Enter,
        prompt what came between it and the next cursor."""
        start = self.mark
        if not self.expect(CURSOR_OFF, timeout=timeout):
            return None
        off = self.mark - len(CURSOR_OFF)
        if not self.expect(CURSOR, timeout=timeout):
            return None
        return bytes(self.got[start:off]), bytes(self.got[off + 2:self.mark - 2])
