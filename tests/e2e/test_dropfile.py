"""The options before the command line and the board's drop files: --help,
--version and an unknown option; a DOOR32.SYS whose comm handle is a socket
pair plays a floor, a DOOR.SYS starts a local visit, and each drop file that
cannot be used is one line on standard error, exit status 2, and no node file
touched."""
import os
import re
import socket
import subprocess

import pytest

from quarnkit.telnet import small_floor
from quarnkit import QUARN, ChannelVisit, Line, Visit, copy_demo, crlf_lines

FLOOR_PROMPT = b"Choose a floor"
PAUSE_PROMPT = b"to continue: "
BOARD_NAME = "Wendel Ashgrove"  # in the demo's NAMELIST.DAT: Grimsby Toller
ARGS = ("N0", "#../quarn/")


def run(args, cwd=None, env=None):
    return subprocess.run([str(QUARN), *args], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=20)


@pytest.mark.parametrize("args, code, out, err", [
    (["--help"], 0, r"usage: quarn \[OPTIONS\] N<node> '#<home directory>'\n(.*\n)*"
                    r"  --dropfile PATH .*\n(.*\n)*Docs: man quarn", None),
    (["--version", "N1"], 0, r"quarn 1\.1b \(build \d+\.\d+\.\d+[^)\n]*\)\n", None),
    (["--bogus", "N1", "#x"], 2, None,
     r"quarn: unknown option --bogus; usage: quarn \[OPTIONS\] .*\(quarn --help\)\n"),
    (["--dropfile"], 2, None, r"quarn: --dropfile needs PATH; usage: .*\n"),
    (["--dropfile", "DOOR32.SYS"], 2, None,
     r"quarn: drop file: cannot open DOOR32\.SYS: No such file or directory\n"),
])
def test_options_print_and_exit_before_any_visit(tmp_path, args, code, out, err):
    # Not a terminal on either stream, and no installation anywhere near.
    result = run(args, cwd=tmp_path)
    assert result.returncode == code, result
    if out is None:
        assert result.stdout == b""
    else:
        assert re.match(out, result.stdout.decode()), result.stdout.decode()
    if err is None:
        assert result.stderr == b""
    else:
        assert re.fullmatch(err, result.stderr.decode()), result.stderr.decode()
    assert os.listdir(tmp_path) == []


def door32(comm_type, handle, real, alias, minutes, end="\r\n"):
    lines = [str(comm_type), str(handle), "38400", "Stonewall BBS 2.0", "1", real, alias,
             "100", str(minutes), "1", "0"]
    return "".join(line + end for line in lines).encode("latin-1")


def door_sys(port, full_name, minutes, alias=None, count=31):
    lines = ["0"] * count
    lines[0], lines[9], lines[18] = port, full_name, str(minutes)
    if alias is not None:
        lines[35] = alias
    return crlf_lines(*lines)


def test_door32_with_a_socket_handle_plays_a_floor(started, demo):
    small_floor(demo)
    demo.remove("node0/MODEM.CFG")
    demo.remove("node0/TimeLeft.0")
    # LF line ends, trailing blanks and an empty alias: the real name is used.
    demo.write("DOOR32.SYS", door32(2, 9, BOARD_NAME + "  ", " ", 20, end=" \n"))
    board, caller = socket.socketpair()
    visit = started(ChannelVisit, demo, caller=Line(caller), hand_over=board.detach(),
                   args=("--dropfile", "../DOOR32.SYS", *ARGS))
    visit.expect(caller=FLOOR_PROMPT)
    assert demo.read("node0/MODEM.CFG") == f"{BOARD_NAME},9,0,8,0,1,0,0,0,0\r\n".encode()
    assert demo.read("node0/TimeLeft.0") == b" 20 \r\n 0 \r\n"
    assert re.search(r"Mins: (20:00|19:5\d)", visit.local().row(25)), visit.dump()
    visit.caller.send(b"1\r")
    visit.expect(caller=PAUSE_PROMPT)
    assert b"The lift door grinds open" in visit.caller.shown
    visit.caller.send(b"\r")
    visit.expect(caller=b"Script completed")
    assert visit.finish() == 0


def test_door_sys_for_a_local_caller_starts_a_local_visit(started, demo):
    demo.remove("node0/TimeLeft.0")
    # The long form's alias; a board's "no limit" is held at 32767 minutes.
    demo.write("node0/DOOR.SYS", door_sys("COM0:", "Ida Fenwick", 999999, BOARD_NAME, 52))
    visit = started(Visit, demo, args=("--dropfile", "DOOR.SYS", *ARGS))
    visit.expect("Choose a floor", timeout=8)
    assert demo.read("node0/MODEM.CFG") == f"{BOARD_NAME},0,0,8,0,1,0,0,0,0\r\n".encode()
    assert demo.read("node0/TimeLeft.0") == b" 32767 \r\n 0 \r\n"
    status = visit.local().row(25)
    assert re.search(r"Mins: (32767:00|32766:5\d)", status), visit.dump()
    visit.keys(b"X\r")
    visit.expect("[ENTER]")
    visit.keys(b"\r")
    assert visit.finish() == 0


BAD_DROP_FILES = [
    ("missing", None, r"drop file: cannot open {path}: No such file or directory"),
    ("empty", b"", r"drop file {path} line 1: missing: the file is empty"),
    ("garbled", b"\x00\xff\x1a junk\r\n", r"drop file {path} line 1: .* is neither a DOOR32\.SYS "
                                            r"comm type \(0, 1, 2\) nor a DOOR\.SYS port \(COM1:\)"),
    ("short door32", door32(2, 9, BOARD_NAME, "", 20)[:30],
     r"drop file {path} line 5: missing: DOOR32\.SYS has 11 lines, and the file ends after line 4"),
    ("short door.sys", crlf_lines("COM1:", *["0"] * 7),
     r"drop file {path} line 9: missing: DOOR\.SYS has 31 or 52 lines, .*"),
    ("handle not open", door32(2, 9, BOARD_NAME, "", 20),
     r"drop file {path} line 2: the comm handle 9 is no descriptor the board handed over "
     r"\(not open\)"),
    ("negative time", door32(0, 0, BOARD_NAME, "", -5),
     r"drop file {path} line 9: the minutes left \"-5\" are no whole number of minutes from 0 up"),
    ("no name", door_sys("COM0:", "   ", 20), r"drop file {path} line 10: no caller name"),
]


@pytest.mark.parametrize("label, content, message", BAD_DROP_FILES,
                         ids=[case[0] for case in BAD_DROP_FILES])
def test_a_bad_drop_file_is_one_line_exit_2_and_nothing_written(tmp_path, label, content,
                                                                  message):
    inst = copy_demo(tmp_path / "bbs")
    path = inst.path("DOOR.SYS")
    if content is not None:
        path.write_bytes(content)
    before = {name: inst.read(f"node0/{name}") for name in os.listdir(inst.node)}
    result = run(["--dropfile", str(path), *ARGS], cwd=inst.node,
                 env={"PATH": "/usr/bin:/bin", "HOME": str(inst.root)})
    assert result.returncode == 2, result
    assert result.stdout == b""
    err = result.stderr.decode("latin-1")
    assert re.fullmatch("quarn: " + message.format(path=re.escape(str(path))) + "\n", err), err
    after = {name: inst.read(f"node0/{name}") for name in os.listdir(inst.node)}
    assert after == before
    assert not os.path.exists(inst.path("quarn/QUARN.LOG")), "no visit was started"
