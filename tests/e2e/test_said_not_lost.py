"""Nothing lost without a word: a save that finds no record, a log that cannot
be written, a record already marked inside, and a standard error that nobody
reads. The caller is on standard input and output (a socket pair), so that
standard error is the sysop's own file or pipe."""
import fcntl
import os
import re
import resource
import select
import socket
import stat
import subprocess
import time

import pytest

from quarnkit import CALLER, DEFAULT_ARGS, MARKER_AT, QUARN, column, environment

STAMP = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node=0 "
RECORD = 240
CALLER_AT = 1 * RECORD  # the demo caller is the second record of PLAYERS.DAT


class HeadlessVisit:
    """build/quarn with the caller on its standard input and output; standard
    error is `stderr` (a descriptor) or a file of its own."""

    def __init__(self, inst, tmp_path, stderr=None, limits=None, wrapper=()):
        inst.modem(port=1, use_fossil=1)
        self.inst = inst
        self.err_path = tmp_path / f"stderr-{time.monotonic_ns()}.txt"
        self.sock, board = socket.socketpair()
        err = stderr if stderr is not None else open(self.err_path, "wb")
        self.proc = subprocess.Popen([*wrapper, str(QUARN), *DEFAULT_ARGS], cwd=inst.node,
                                     env=environment(inst, "xterm"), stdin=board, stdout=board,
                                     stderr=err, preexec_fn=limits)
        board.close()
        if stderr is None:
            err.close()
        self.got = bytearray()

    def expect(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while text not in self.got:
            assert time.monotonic() < deadline, f"no {text!r} from the caller's line: {self.got!r}"
            ready, _, _ = select.select([self.sock], [], [], 0.1)
            if ready:
                data = self.sock.recv(65536)
                assert data, f"the line closed before {text!r}: {self.got!r}"
                self.got += data

    def send(self, data):
        self.sock.sendall(data)

    def leave(self):
        """At the floor prompt: X, then Enter at the goodbye."""
        self.send(b"X\r")
        self.expect(b"[ENTER]")
        self.send(b"\r")

    def finish(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None:
            assert time.monotonic() < deadline, "the visit did not end"
            ready, _, _ = select.select([self.sock], [], [], 0.1)
            if ready and not self.sock.recv(65536):
                break
        code = self.proc.wait(timeout=max(1.0, deadline - time.monotonic()))
        self.sock.close()
        return code

    def stderr(self):
        return self.err_path.read_bytes().decode("latin-1") if self.err_path.exists() else ""


def log_lines(inst):
    path = inst.path("quarn/QUARN.LOG")
    if not path.is_file():
        return []
    return path.read_bytes().decode("latin-1").splitlines()


def events(lines, what):
    return [line for line in lines if f" event={what} " in line]


def visit_line(lines):
    found = [line for line in lines if " visit board=" in line]
    assert len(found) == 1, lines
    return found[0]


# --- a save that finds no record -----------------------------------------------

def rename_caller(inst):
    data = bytearray(inst.players())
    data[CALLER_AT:CALLER_AT + 15] = b"Someone Else   "
    inst.write("data/PLAYERS.DAT", bytes(data))


def delete_players(inst):
    inst.remove("data/PLAYERS.DAT")


def cut_before_caller(inst):
    os.truncate(inst.path("data/PLAYERS.DAT"), CALLER_AT)


GONE = "no record of Grimsby Toller: not saved"
# id, what happens to PLAYERS.DAT at the floor prompt, the detail the event
# gives (None: no event), what PLAYERS.DAT holds afterwards.
SAVE_CASES = [
    ("untouched", None, None, "caller saved"),
    ("record-renamed", rename_caller, GONE, "unchanged"),
    ("file-cut-before-the-record", cut_before_caller, GONE, "unchanged"),
    ("file-deleted", delete_players, GONE + " (the file was gone and is created empty)", "empty"),
]


@pytest.mark.parametrize("spoil, detail, after", [c[1:] for c in SAVE_CASES],
                         ids=[c[0] for c in SAVE_CASES])
def test_a_save_that_finds_no_record_says_so(demo, tmp_path, spoil, detail, after):
    visit = HeadlessVisit(demo, tmp_path)
    visit.expect(b"to exit: ")
    if spoil:
        spoil(demo)
    spoiled = demo.players() if demo.path("data/PLAYERS.DAT").exists() else None
    visit.leave()
    assert visit.finish() == 0
    lines = log_lines(demo)
    missed = events(lines, "record-not-saved")
    closing = visit_line(lines)
    if detail is None:
        assert missed == [] and "not-saved" not in closing, lines
        assert column(demo.record(CALLER), "marker") == b" "
        return
    players = re.escape(str(demo.data.resolve() / "PLAYERS.DAT"))
    assert len(missed) == 1, lines
    assert re.fullmatch(STAMP + f'event=record-not-saved file="{players}" step="[^"]*" '
                        f'detail="{re.escape(detail)}"', missed[0]), missed[0]
    assert closing.endswith(" end=left record=not-saved"), closing
    # The same line for the sysop on standard error.
    assert f"quarn: {missed[0]}" in visit.stderr().splitlines()
    assert demo.players() == (b"" if after == "empty" else spoiled)


def test_a_record_gone_before_a_trip_is_said_at_each_save_that_misses(demo, tmp_path):
    demo.script("A short walk.", name="quarn/MOSSGAT1.IGM")
    visit = HeadlessVisit(demo, tmp_path)
    visit.expect(b"to exit: ")
    rename_caller(demo)
    visit.send(b"1\r")
    visit.expect(b"Script completed.")
    assert visit.finish() == 0
    lines = log_lines(demo)
    assert len(events(lines, "record-not-saved")) == 2, lines  # the trip's save and the last
    assert visit_line(lines).endswith(" end=completed record=not-saved")


# --- a log that cannot be written -----------------------------------------------

def a_directory(inst):
    inst.path("quarn/QUARN.LOG").mkdir()


def read_only(inst):
    path = inst.path("quarn/QUARN.LOG")
    path.write_bytes(b"")
    path.chmod(stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)


def a_fifo(inst):
    os.mkfifo(inst.path("quarn/QUARN.LOG"))


NO_FILE_OVERRIDES = ("setpriv", "--bounding-set", "-dac_override,-dac_read_search",
                     "--inh-caps", "-dac_override,-dac_read_search", "--")
FULL_AT = 4096


def at_its_size_limit(inst):
    inst.write("quarn/QUARN.LOG", b"x" * (FULL_AT - 1) + b"\n")


def file_size_limit():
    # The log is at the limit; PLAYERS.DAT is written inside its own size.
    resource.setrlimit(resource.RLIMIT_FSIZE, (FULL_AT, FULL_AT))


# id, set-up, limits for the child, the reason the line gives.
LOG_CASES = [
    ("a-directory", a_directory, None, "Is a directory|not a regular file"),
    ("read-only", read_only, None, "Permission denied"),
    ("a-fifo", a_fifo, None, "not a regular file"),
    ("no-room-left", at_its_size_limit, file_size_limit, "File too large"),
]


@pytest.mark.parametrize("spoil, limits, reason", [c[1:] for c in LOG_CASES],
                         ids=[c[0] for c in LOG_CASES])
def test_a_log_that_cannot_be_written_is_said_once_on_stderr(demo, tmp_path, spoil, limits,
                                                              reason):
    # Root writes a read-only file unless it gives up the power to.
    wrapper = NO_FILE_OVERRIDES if spoil is read_only and os.geteuid() == 0 else ()
    spoil(demo)
    # A stale marker adds an event line to the visit line: two writes that fail.
    data = bytearray(demo.players())
    data[CALLER_AT + MARKER_AT] = ord("+")
    demo.write("data/PLAYERS.DAT", bytes(data))
    visit = HeadlessVisit(demo, tmp_path, limits=limits, wrapper=wrapper)
    visit.expect(b"to exit: ")
    visit.leave()
    assert visit.finish() == 0
    lines = visit.stderr().splitlines()
    log = re.escape(str(demo.home.resolve() / "QUARN.LOG"))
    assert len(lines) == 1, lines
    assert re.fullmatch(f"quarn: QUARN.LOG cannot be written: {log}: ({reason})", lines[0]), \
        lines[0]
    after = demo.record(CALLER)  # the visit went on as ever: marker cleared, trip saved
    assert column(after, "marker") == b" " and after != bytes(data[CALLER_AT:CALLER_AT + RECORD])


# --- a record already marked inside ---------------------------------------------

def mark_caller(inst):
    data = bytearray(inst.players())
    data[CALLER_AT + MARKER_AT] = ord("+")
    inst.write("data/PLAYERS.DAT", bytes(data))


def another_visit_inside(inst, tmp_path):
    first = HeadlessVisit(inst, tmp_path)
    first.expect(b"to exit: ")
    return first


# id, what is done before the visit starts, events marked-inside expected.
MARKER_CASES = [
    ("not-marked", None, 0),
    ("stale-marker", lambda inst, tmp: mark_caller(inst), 1),
    ("a-visit-on-another-node", another_visit_inside, 1),
]


@pytest.mark.parametrize("before, wanted", [c[1:] for c in MARKER_CASES],
                         ids=[c[0] for c in MARKER_CASES])
def test_a_record_already_marked_inside_is_logged(demo, tmp_path, before, wanted):
    other = before(demo, tmp_path) if before else None
    visit = HeadlessVisit(demo, tmp_path)
    visit.expect(b"to exit: ")
    visit.leave()
    assert visit.finish() == 0
    if isinstance(other, HeadlessVisit):
        other.leave()
        assert other.finish() == 0
    lines = log_lines(demo)
    found = events(lines, "marked-inside")
    assert len(found) == wanted, lines
    if wanted:
        players = re.escape(str(demo.data.resolve() / "PLAYERS.DAT"))
        assert re.fullmatch(STAMP + f'event=marked-inside file="{players}" step="[^"]*" '
                            'detail="the record of Grimsby Toller is already marked inside: .+"',
                            found[0]), found[0]
    # The marker is never read: the last writer wins and clears it.
    assert column(demo.record(CALLER), "marker") == b" "


# --- a standard error that nobody reads ----------------------------------------

def full_pipe():
    """A pipe nobody reads, filled to the brim; its ends stay blocking."""
    read_end, write_end = os.pipe()
    flags = fcntl.fcntl(write_end, fcntl.F_GETFL)
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    try:
        while True:
            os.write(write_end, b"x" * 65536)
    except BlockingIOError:
        pass
    try:
        while True:
            os.write(write_end, b"x")
    except BlockingIOError:
        pass
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags)
    return read_end, write_end


def room_pipe():
    return os.pipe()


# id, the pipe, what is spoiled at the floor prompt, how many lines are dropped.
STDERR_CASES = [
    ("full-pipe-record-gone", full_pipe, rename_caller, 1),
    ("full-pipe-log-a-directory", full_pipe, None, 0),
    ("pipe-with-room", room_pipe, rename_caller, 0),
]


@pytest.mark.parametrize("pipe, spoil, dropped", [c[1:] for c in STDERR_CASES],
                         ids=[c[0] for c in STDERR_CASES])
def test_a_standard_error_nobody_reads_never_holds_the_visit(demo, tmp_path, pipe, spoil,
                                                             dropped):
    read_end, write_end = pipe()
    try:
        if spoil is None:
            a_directory(demo)  # its line is dropped, and so is the count: nowhere to go
        visit = HeadlessVisit(demo, tmp_path, stderr=write_end)
        visit.expect(b"to exit: ")
        if spoil:
            spoil(demo)
        visit.leave()
        assert visit.finish(timeout=15) == 0
        assert not fcntl.fcntl(write_end, fcntl.F_GETFL) & os.O_NONBLOCK
    finally:
        os.close(write_end)
        os.set_blocking(read_end, False)
        try:
            got = os.read(read_end, 1 << 20)
        except BlockingIOError:
            got = b""
        os.close(read_end)
    lines = log_lines(demo)
    found = events(lines, "diagnostics-dropped")
    if dropped:
        assert len(found) == 1, lines
        assert found[0].endswith(f'detail="{dropped} lines dropped: standard error took no more"')
    else:
        assert found == [], lines
    if pipe is room_pipe:
        assert b"event=record-not-saved" in got
