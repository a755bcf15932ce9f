"""The caller's channel as a board hands it to a door: the board's end of a
connection becomes the program's descriptor 9 (the modem file's port 9, no
FOSSIL), the caller keeps the other end. Only the standard library: the bench
and the telnet demo use this too.
"""
import os
import socket

CALLER_FD = 9


def unix_pair():
    """(the board's end, the caller's end) of a Unix socket pair."""
    return socket.socketpair()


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


PAIRS = {"tcp": tcp_pair, "unix": unix_pair}


def hand_over(fd):
    """A preexec_fn that makes `fd` the child's descriptor 9; the copy is
    inheritable, every other descriptor of a Python program is not. Not for a
    program with threads (preexec_fn may deadlock there): see through_shell."""
    def move():
        if fd == CALLER_FD:
            os.set_inheritable(fd, True)
        else:
            os.dup2(fd, CALLER_FD)
            os.close(fd)
    return move


def through_shell(argv, fd):
    """argv started by bash, which moves `fd` (passed with pass_fds) to
    descriptor 9 first: safe from any thread. bash, since a descriptor above 9
    needs more than one digit in a plain shell."""
    move = f"exec {CALLER_FD}<&{fd} {fd}<&-; " if fd != CALLER_FD else ""
    return ["/bin/bash", "-c", move + 'exec "$0" "$@"', *map(str, argv)]


def memory_kib(pid):
    """Resident and peak resident memory of a process, in KiB."""
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])


IAC, SB, SE, WILL = 255, 250, 240, 251


class TelnetStripper:
    """One direction of a telnet stream: the data bytes, commands taken out
    (and noted as (verb, option))."""

    def __init__(self):
        self.state = "data"
        self.verb = None
        self.commands = []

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
                elif b >= WILL:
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
