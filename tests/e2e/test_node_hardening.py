"""A node that nothing holds: a caller who stops reading, standard streams the
board left closed, a file size limit, a terminal that cannot place the cursor,
a script that loops without a prompt. Each visit ends (exit code 0) with the
record saved, or, where start-up must refuse, with nothing touched."""
import io
import os
import re
import resource
import signal
import socket
import subprocess
import time

import pexpect
import pytest

from quarnkit.channels import tcp_pair
from quarnkit.play import LOCAL_TERM, faketime_env, status_clock
from quarnkit import (MARKER_AT, QUARN, ChannelVisit, environment, record, set_modem,
                      wait_for_marker)

SMALL_BUFFER = 4096


def assert_saved(inst, before):
    after = record(inst)
    assert after[MARKER_AT:MARKER_AT + 1] == b" ", after
    assert after != before, "the end of the visit saved nothing"


def stalled_tcp_visit(inst, env=None):
    """A TCP caller with small buffers who never reads, and a script whose output
    is far more than the buffers hold: the program is left waiting for room."""
    inst.script(*[f"`{'1234567'[i % 7]}line {i:05} of a listing that nobody reads, " + "-" * 20
                  for i in range(20000)])
    set_modem(inst, port=9)
    board, caller = tcp_pair(SMALL_BUFFER)
    board.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, SMALL_BUFFER)
    return ChannelVisit(inst, hand_over=board.detach(), env=env), caller


@pytest.fixture
def cleanup():
    things = []
    yield things.append
    for thing in things:
        thing()


def test_a_caller_who_never_reads_still_meets_the_time_limit(demo, cleanup):
    demo.write("node0/TimeLeft.0", b" 1 \r\n 3 \r\n")
    before = record(demo)
    visit, caller = stalled_tcp_visit(demo)
    cleanup(visit.kill)
    wait_for_marker(demo, present=True)
    # 4 ticks: the record is saved at once, though the goodbye may wait for
    # room until the stall limit.
    wait_for_marker(demo, present=False, timeout=20)
    assert demo.read("node0/TimeLeft.0") == b" 0 \r\n 59 \r\n"
    assert_saved(demo, before)
    caller.close()
    assert visit.finish(timeout=10) == 0


def test_a_caller_who_never_reads_is_let_go_after_a_minute(demo, cleanup):
    demo.write("node0/TimeLeft.0", b" 30 \r\n 0 \r\n")
    before = record(demo)
    visit, caller = stalled_tcp_visit(demo, env=faketime_env(20))  # 60 s in about 3
    cleanup(caller.close)
    cleanup(visit.kill)
    wait_for_marker(demo, present=True)
    # The status clock counts the stall down: about a minute of the visit's 30.
    deadline, shown = time.monotonic() + 30, None
    while not visit.ended():
        assert time.monotonic() < deadline, "the visit did not end\n" + visit.dump()
        shown = re.search(r"Mins: (\d+):(\d\d)", visit.local().row(25)) or shown
        visit.drain(0.05)
    assert visit.finish() == 0
    assert_saved(demo, before)
    assert shown, visit.dump()
    assert 30 * 60 - 120 <= int(shown[1]) * 60 + int(shown[2]) <= 30 * 60 - 30, shown[0]


def start_with_closed(inst, closed, stdin=None, stdout=None):
    def close_them():
        for fd in closed:
            os.close(fd)

    return subprocess.Popen([str(QUARN), "N0", "#../quarn/"], cwd=inst.node,
                            env=environment(inst, "xterm"), stdin=stdin, stdout=stdout,
                            stderr=subprocess.DEVNULL, preexec_fn=close_them)


# With both closed, the old program took its own wake-up pipe for the channel
# and read its output back as keys.
@pytest.mark.parametrize("closed", [(0,), (1,), (0, 1)],
                         ids=["stdin-closed", "stdout-closed", "both-closed"])
def test_the_stdio_channel_with_a_closed_stream_fails_the_fossil_check(demo, closed):
    set_modem(demo, port=1, use_fossil=1)
    files_before = {p: p.read_bytes() for p in demo.root.rglob("*") if p.is_file()}
    board, caller = socket.socketpair()
    other = board.fileno()
    proc = start_with_closed(demo, closed, stdin=None if 0 in closed else other,
                             stdout=None if 1 in closed else other)
    board.close()
    try:
        assert proc.wait(timeout=10) == 0
    finally:
        proc.kill()
    caller.settimeout(5)
    assert caller.recv(65536) == b"", "the caller was sent something"
    caller.close()
    log = demo.path("quarn/QUARN.LOG")
    assert b"event=fossil-check-failed" in log.read_bytes()
    log.unlink()  # the sysop's note of it; nothing else changed
    files_after = {p: p.read_bytes() for p in demo.root.rglob("*") if p.is_file()}
    assert files_after == files_before


def test_a_write_past_the_file_size_limit_is_a_fault(demo):
    limit = 4096
    demo.write("data/NEWS.TXT", b"An old story.\r\n" * (limit // 15 + 10))
    demo.script("`7Writing the news", "/NEWS:`2Someone came by.", "`7Written")
    before = record(demo)

    def limit_files():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)  # Python's children inherit it ignored

    child = pexpect.spawn(str(QUARN), ["N0", "#../quarn/"], cwd=str(demo.node),
                          env=environment(demo, "xterm", LOCAL_TERM), dimensions=(25, 80),
                          preexec_fn=limit_files)
    try:
        child.expect("Error Encountered:", timeout=10)
        child.expect(pexpect.EOF, timeout=10)
        child.wait()
        assert child.signalstatus is None, f"killed by signal {child.signalstatus}"
        assert child.exitstatus == 0
    finally:
        child.close(force=True)
    assert b"Written" not in child.before
    assert_saved(demo, before)


def test_a_terminal_that_cannot_place_the_cursor_runs_headless(demo):
    before = record(demo)
    child = pexpect.spawn(str(QUARN), ["N0", "#../quarn/"], cwd=str(demo.node),
                          env=environment(demo, "dumb"), dimensions=(25, 80))
    child.logfile_read = io.BytesIO()
    try:
        child.expect("cannot place the cursor", timeout=10)
        wait_for_marker(demo, present=True, timeout=10)
        child.kill(signal.SIGTERM)
        child.expect(pexpect.EOF, timeout=10)
        child.wait()
        assert child.exitstatus == 0
    finally:
        child.close(force=True)
    text = child.logfile_read.getvalue().decode("utf-8", "replace")
    assert text.count("\n") == 1 and 'terminal type "dumb"' in text, text
    assert "Mins:" not in text and "\x1b" not in text, text
    assert_saved(demo, before)


def test_the_local_screen_moves_while_a_script_loops_without_a_prompt(run, demo):
    demo.script("`7Counting without a prompt", "/LABEL", "/VAL1+1", "/LOOP")
    visit = run(demo, env=LOCAL_TERM)
    visit.expect("Counting without a prompt", timeout=10)
    first = status_clock(visit)
    deadline = time.monotonic() + 10
    while status_clock(visit) in (None, first):
        assert time.monotonic() < deadline, "the status clock stood still\n" + visit.dump()
        visit.drain(0.1)
    visit.child.kill(signal.SIGTERM)
    assert visit.finish(timeout=10) == 0
