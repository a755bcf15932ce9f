"""Fault reports and start-up stops as one plain line on standard error when
the local screen is headless, and never where the caller could see it."""
import os
import select
import socket
import subprocess
import time

import pytest

from quarnkit import DEFAULT_ARGS, QUARN, environment


def run_headless(inst, tmp_path, stdio, stderr_to, args=DEFAULT_ARGS, close_stdin=False):
    """quarn with a socket pair as standard input and output (the caller's
    end is read here) or, with stdio "pty", a pseudo-terminal there. stderr_to:
    "file" (a file of its own) or "stdout" (the same file as standard output).
    Returns (exit code, what standard error got, what the caller got)."""
    err_path = tmp_path / "stderr.txt"
    if stdio == "pty":
        caller, board = os.openpty()
        caller_fd = caller
    else:
        caller_sock, board_sock = socket.socketpair()
        board, caller_fd = board_sock.detach(), caller_sock.detach()
    err = open(err_path, "wb") if stderr_to == "file" else board

    def prepare():
        if close_stdin:
            os.close(0)

    child = subprocess.Popen([str(QUARN), *args], cwd=inst.node,
                             env=environment(inst, "xterm"), stdin=board, stdout=board,
                             stderr=err, preexec_fn=prepare)
    os.close(board)
    if stderr_to == "file":
        err.close()
    got, deadline = bytearray(), time.monotonic() + 10
    while time.monotonic() < deadline:
        ready, _, _ = select.select([caller_fd], [], [], 0.1)
        if ready:
            try:
                data = os.read(caller_fd, 65536)
            except OSError:  # EIO: the terminal's other side has gone
                data = b""
            if not data:
                break
            got += data
        elif child.poll() is not None:
            break
    os.close(caller_fd)
    code = child.wait(timeout=10)
    return code, err_path.read_bytes().decode("latin-1") if err_path.exists() else "", bytes(got)


def stdio_modem(inst):
    inst.modem(port=1, use_fossil=1)  # the caller is on standard input and output


@pytest.mark.parametrize("stderr_to", ["file", "stdout"])
def test_a_startup_stop_on_standard_io_goes_to_stderr_and_never_to_the_caller(
        demo, tmp_path, stderr_to):
    stdio_modem(demo)
    demo.remove("data/Stuff.Dat")
    code, err, caller = run_headless(demo, tmp_path, "socket", stderr_to)
    assert code == 0
    assert caller == b""  # the report is the sysop's, and so is its diagnostic
    if stderr_to == "file":
        lines = err.splitlines()
        assert len(lines) == 1, err
        stuff = demo.data.resolve() / "Stuff.Dat"
        assert lines[0] == ('quarn: node 0 did not start: Stuff.Dat in the data directory '
                            f'"..\\data\\" of ZORVANE.CFG record 6 ({stuff}): '
                            'No such file or directory')


def test_a_fault_report_and_a_failed_channel_check_each_give_one_line(demo, tmp_path):
    stdio_modem(demo)
    demo.remove("quarn/IGMLIST.DAT")
    code, err, caller = run_headless(demo, tmp_path, "socket", "file")
    assert code == 0
    lines = err.splitlines()
    assert lines == ["quarn: node 0 did not start: ../quarn/IGMLIST.DAT (the home directory "
                     "from the command line): No such file or directory"], err
    assert b"Error Encountered" not in caller

    code, err, caller = run_headless(demo, tmp_path, "socket", "file", close_stdin=True)
    lines = err.splitlines()
    assert code == 0 and len(lines) == 1, err
    assert lines[0] == (f"quarn: node 0 did not start: MODEM.CFG in the node directory "
                        f"{demo.node.resolve()}/: standard input or output is closed")


def test_no_home_directory_is_said_on_stderr_though_no_log_can_be_written(demo, tmp_path):
    code, err, _ = run_headless(demo, tmp_path, "socket", "file", args=("N0",))
    assert code == 0
    assert err.count("\n") == 1 and "no home directory on the command line" in err


def test_a_drawn_local_screen_says_the_stop_only_once_the_screen_is_given_back(demo, tmp_path):
    demo.remove("data/Stuff.Dat")
    code, err, screen = run_headless(demo, tmp_path, "pty", "file")
    assert code == 0
    assert b"STUFF.DAT is i/c." in screen  # the sysop read it on the screen
    assert err.count("\n") == 1 and "did not start: Stuff.Dat in the data directory" in err
