"""What Linux boards hand a door: a DOOR32.SYS whose comm handle is -1 (the
caller on standard input and output), a stream without telnet (--raw), a
socket the door connects to (--connect), the node folder given as an option
(--node-dir); then each recipe of docs/boards.md started exactly as written,
behind a board of the tests' own, with Debian's telnet client calling in."""
import os
import re
import select
import socket
import stat
import subprocess
import time

import pytest

from boardkit import Board, door32_sys, inetd_listener
from quarnkit.channels import tcp_pair
from quarnkit.telnet import TelnetCaller, small_floor
from quarnkit import (HERE, MARKER_AT, QUARN, ChannelVisit, Installation, Line, Visit, copy_demo,
                      record, set_modem)

FLOOR_PROMPT = b"Choose a floor"
GOODBYE = b"[ENTER]"
ARGS = ("N0", "#../quarn/")
NAME = "Wendel Ashgrove"  # in the demo's NAMELIST.DAT: Grimsby Toller
GREETING = b"\xff\xfb\x01\xff\xfb\x03"
BOARDS_MD = (HERE / "../../docs/boards.md").resolve()


def refused(args, cwd, env=None):
    """quarn with the arguments where no visit may start: (exit code, stdout, stderr)."""
    result = subprocess.run([str(QUARN), *args], cwd=cwd, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=30,
                            env=env or {"PATH": "/usr/bin:/bin", "HOME": str(cwd)})
    return result.returncode, result.stdout, result.stderr.decode("latin-1")


def folder_bytes(folder):
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir()) if p.is_file()}


def leave(visit):
    """At the floor prompt: X, Enter at the goodbye, and the exit code."""
    visit.caller.send(b"X\r")
    visit.expect(caller=GOODBYE)
    visit.caller.send(b"\r")
    return visit.finish()


# --- DOOR32.SYS comm handle -1 --------------------------------------------------

HANDLES = [
    # label, comm type, handle, options, error (None: the caller is on stdio)
    ("telnet type, handle -1", 2, "-1", (), None),
    ("serial type, handle -1 with blanks", 1, " -1 ", (), None),
    ("handle -1 and --stdio", 2, "-1", ("--stdio",), None),
    ("--stdio wins over a handle that is no number", 2, "none", ("--stdio",), None),
    ("--stdio wins over a handle not open", 2, "9", ("--stdio",), None),
    ("another negative handle", 2, "-4", (), r"the comm handle \"-4\" is no descriptor"),
    ("a number not open", 2, "9", (),
     r"the comm handle 9 is no descriptor the board handed over \(not open\)"),
]


@pytest.mark.parametrize("comm_type, handle, options, error", [c[1:] for c in HANDLES],
                         ids=[c[0] for c in HANDLES])
def test_door32_handle_minus_one_is_the_caller_on_standard_io(started, demo, comm_type, handle,
                                                             options, error):
    drop = door32_sys(handle, NAME, 25, comm_type=comm_type)
    demo.write("DOOR32.SYS", drop)
    args = ("--dropfile", "../DOOR32.SYS", *options, *ARGS)
    if error is not None:
        before = folder_bytes(demo.node)
        code, out, err = refused(args, demo.node)
        assert (code, out) == (2, b""), err
        assert re.fullmatch(r"quarn: drop file \.\./DOOR32\.SYS line 2: " + error + "\n", err), err
        assert folder_bytes(demo.node) == before
        return
    visit = started(ChannelVisit, demo, stdio=True, args=args)
    visit.expect(caller=FLOOR_PROMPT)
    assert demo.read("node0/MODEM.CFG") == f"{NAME},1,0,8,0,1,0,0,1,0\r\n".encode()
    assert demo.read("node0/TimeLeft.0") == b" 25 \r\n 0 \r\n"
    assert not bytes(visit.caller.wire).startswith(b"\xff"), "a terminal gets no telnet"
    assert leave(visit) == 0


# --- --raw and --connect: the caller's socket ------------------------------------

RAW_SCRIPT = ("`7Byte \xff here", "/LABEL", "/INPUT:Say", "`7You said [|N]")


def open_channel(kind, demo, options):
    """quarn with the caller on a TCP socket the given way: (process, caller's socket)."""
    env = {"PATH": "/usr/bin:/bin", "HOME": str(demo.root)}
    common = dict(cwd=demo.node, env=env, stderr=subprocess.PIPE, start_new_session=True)
    if kind == "connect":
        set_modem(demo, port=0)  # the modem file says local; the connection wins
        with socket.create_server(("127.0.0.1", 0)) as listener:
            address = f"127.0.0.1:{listener.getsockname()[1]}"
            process = subprocess.Popen([str(QUARN), "--connect", address, *options, *ARGS],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       **common)
            listener.settimeout(10)
            caller, _ = listener.accept()
        return process, caller
    board, caller = tcp_pair()
    if kind == "stdio":
        set_modem(demo, port=1, use_fossil=1)
        process = subprocess.Popen([str(QUARN), *options, *ARGS], stdin=board, stdout=board,
                                   **common)
    else:
        set_modem(demo, port=board.fileno())
        process = subprocess.Popen([str(QUARN), *options, *ARGS], pass_fds=(board.fileno(),),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   **common)
    board.close()
    return process, caller


def read_until(line, wanted, timeout=10.0):
    deadline = time.monotonic() + timeout
    while wanted not in line.wire:
        assert line.open and time.monotonic() < deadline, f"no {wanted!r} in {bytes(line.wire)!r}"
        ready = select.select([line.fd], [], [], 0.1)[0]
        if ready:
            line.take()


# kind of channel, --raw given
CHANNELS = [("handed-over", True), ("stdio", True), ("connect", True), ("connect", False),
            ("stdio", False)]


@pytest.mark.parametrize("kind, raw", CHANNELS,
                         ids=[f"{k}-{'raw' if r else 'telnet'}" for k, r in CHANNELS])
def test_raw_carries_the_bytes_as_they_are_on_every_socket(demo, kind, raw):
    demo.script(*RAW_SCRIPT)
    process, sock = open_channel(kind, demo, ("--raw",) if raw else ())
    caller = Line(sock)
    try:
        read_until(caller, b"Say")
        wire = bytes(caller.wire)
        if raw:
            assert not wire.startswith(b"\xff") and b"Byte \xff here" in wire, wire[:200]
            caller.send(b"a\xffb\r")
            read_until(caller, b"You said [a\xffb]")
        else:
            assert wire.startswith(GREETING) and b"Byte \xff\xff here" in wire, wire[:200]
            caller.send(b"a\xff\xffb\r")
            read_until(caller, b"You said [a\xff\xffb]")
        read_until(caller, FLOOR_PROMPT)
        caller.send(b"X\r")
        read_until(caller, GOODBYE)
        caller.send(b"\r")
        assert process.wait(10) == 0
        assert process.stderr.read() == b""
    finally:
        if process.poll() is None:
            process.kill()
        process.wait()
        process.stderr.close()
        caller.close()
    assert record(demo)[MARKER_AT:MARKER_AT + 1] == b" "


def loopback(family):
    try:
        with socket.create_server(("::1" if family == socket.AF_INET6 else "127.0.0.1", 0),
                                  family=family):
            return True
    except OSError:
        return False


@pytest.mark.parametrize("family", [socket.AF_INET, socket.AF_INET6], ids=["ipv4", "ipv6"])
@pytest.mark.parametrize("drop", [False, True], ids=["modem-file", "drop-file"])
def test_connect_serves_the_caller_there_whatever_the_files_say(started, demo, family, drop):
    if not loopback(family):
        pytest.skip("no loopback address of this family here")
    small_floor(demo)
    host = "[::1]" if family == socket.AF_INET6 else "127.0.0.1"
    with socket.create_server((host.strip("[]"), 0), family=family) as listener:
        options = ("--connect", f"{host}:{listener.getsockname()[1]}")
        if drop:
            # The board's own handle 9 is no descriptor of ours: not read.
            demo.write("DOOR32.SYS", door32_sys(9, NAME, 40))
            options += ("--dropfile", "../DOOR32.SYS")
        else:
            set_modem(demo, port=0, name=NAME)
        visit = started(ChannelVisit, demo, args=(*options, *ARGS))
        listener.settimeout(10)
        sock, _ = listener.accept()
    visit.caller = Line(sock, telnet=True)
    visit.expect(caller=FLOOR_PROMPT)
    assert bytes(visit.caller.wire).startswith(GREETING), "telnet, as on any TCP socket"
    if drop:
        modem = demo.read("node0/MODEM.CFG").decode()
        assert re.fullmatch(NAME + r",(\d+),0,8,0,1,0,0,0,0\r\n", modem), modem
        assert int(modem.split(",")[1]) >= 5
    visit.caller.send(b"1\r")
    visit.expect(caller=b"to continue: ")
    visit.caller.send(b"\r")
    visit.expect(caller=b"Script completed")
    assert visit.finish() == 0


def full_listener():
    """A listener whose queue is full: a further connect never completes.
    (listener, waiting clients)."""
    listener = socket.create_server(("127.0.0.1", 0), backlog=0)
    clients = []
    for _ in range(4):
        client = socket.socket()
        client.setblocking(False)
        client.connect_ex(listener.getsockname())
        clients.append(client)
    return listener, clients


# label, how the arguments are made (from a free port), the one line on stderr
REFUSALS = [
    ("connection refused", lambda port, d: ("--connect", f"127.0.0.1:{port}", *ARGS),
     r"quarn: --connect 127\.0\.0\.1:\d+: Connection refused"),
    ("refused, with a drop file", lambda port, d: ("--connect", f"127.0.0.1:{port}",
                                                    "--dropfile", "../DOOR32.SYS", *ARGS),
     r"quarn: --connect 127\.0\.0\.1:\d+: Connection refused"),
    ("no such host", lambda port, d: ("--connect", "no-such-host.invalid:23", *ARGS),
     r"quarn: --connect no-such-host\.invalid:23: [^\n]+"),
    ("no port", lambda port, d: ("--connect", "127.0.0.1", *ARGS),
     r"quarn: --connect 127\.0\.0\.1: not HOST:PORT or \[IPv6\]:PORT; usage: .*"),
    ("IPv6 without brackets", lambda port, d: ("--connect", "::1:23", *ARGS),
     r"quarn: --connect ::1:23: not HOST:PORT or \[IPv6\]:PORT; usage: .*"),
    ("--connect with --stdio", lambda port, d: ("--connect", "127.0.0.1:23", "--stdio",
                                                 "--dropfile", "../DOOR32.SYS", *ARGS),
     r"quarn: --connect and --stdio contradict each other: .*; usage: .*"),
    ("--connect with --try", lambda port, d: ("--connect", "127.0.0.1:23", "--try", "igms"),
     r"quarn: --try plays a local visit: it takes no --connect; usage: .*"),
    ("--node-dir with --try", lambda port, d: ("--node-dir", ".", "--try", "igms"),
     r"quarn: --try runs in a node folder of its own: it takes no --node-dir; usage: .*"),
    ("no such node folder", lambda port, d: ("--node-dir", str(d / "node7"), *ARGS),
     r"quarn: --node-dir .*/node7: cannot enter: No such file or directory"),
    ("a node folder that is a file", lambda port, d: ("--node-dir", "MODEM.CFG", *ARGS),
     r"quarn: --node-dir MODEM\.CFG: cannot enter: Not a directory"),
]


@pytest.mark.parametrize("make_args, error", [c[1:] for c in REFUSALS],
                         ids=[c[0] for c in REFUSALS])
def test_a_set_up_that_cannot_work_is_one_line_and_exit_2(demo, make_args, error):
    demo.write("DOOR32.SYS", door32_sys(9, NAME, 40))
    with socket.create_server(("127.0.0.1", 0)) as free:
        port = free.getsockname()[1]  # closed again: nobody listens there
    before = folder_bytes(demo.node)
    code, out, err = refused(make_args(port, demo.root), demo.node)
    assert (code, out) == (2, b""), err
    assert re.fullmatch(error + "\n", err), err
    assert folder_bytes(demo.node) == before
    assert not demo.path("quarn/QUARN.LOG").exists(), "no visit was started"


def test_a_connection_that_does_not_complete_gives_up_after_10_seconds(demo):
    demo.write("DOOR32.SYS", door32_sys(9, NAME, 40))
    before = folder_bytes(demo.node)
    listener, clients = full_listener()
    address = "127.0.0.1:%d" % listener.getsockname()[1]
    try:
        start = time.monotonic()
        code, out, err = refused(("--connect", address, "--dropfile", "../DOOR32.SYS", *ARGS),
                                 demo.node)
        took = time.monotonic() - start
    finally:
        for sock in (listener, *clients):
            sock.close()
    assert (code, out) == (2, b""), err
    assert err == f"quarn: --connect {address}: no connection within 10 seconds\n"
    assert 9.5 < took < 20, took
    assert folder_bytes(demo.node) == before


# --- --node-dir ---------------------------------------------------------------------

NODE_DIRS = [
    # label, --node-dir as given from the folder quarn is started in, with a drop file
    ("absolute", lambda root: str(root / "node0"), False),
    ("relative to where it starts", lambda root: "../node0", False),
    ("a relative drop file from there", lambda root: str(root / "node0"), True),
]


@pytest.mark.parametrize("node_dir, drop", [c[1:] for c in NODE_DIRS],
                         ids=[c[0] for c in NODE_DIRS])
def test_node_dir_runs_as_if_started_there(started, demo, node_dir, drop):
    elsewhere = Installation(demo.root)
    elsewhere.node = demo.root / "elsewhere"  # where the board starts the door
    elsewhere.node.mkdir()
    options = ("--node-dir", node_dir(demo.root))
    if drop:
        demo.remove("node0/MODEM.CFG")
        demo.write("node0/DOOR.SYS", b"".join(
            line.encode() + b"\r\n" for line in
            ["COM0:"] + ["0"] * 8 + [NAME] + ["0"] * 8 + ["33"] + ["0"] * 12))
        options += ("--dropfile", "DOOR.SYS")
    visit = started(Visit, elsewhere, args=(*options, *ARGS))  # '#../quarn/' from node0
    visit.expect("Choose a floor", timeout=8)
    if drop:
        assert demo.read("node0/MODEM.CFG") == f"{NAME},0,0,8,0,1,0,0,0,0\r\n".encode()
        assert demo.read("node0/TimeLeft.0") == b" 33 \r\n 0 \r\n"
    visit.keys(b"X\r")
    visit.expect("[ENTER]")
    visit.keys(b"\r")
    assert visit.finish() == 0
    assert list(elsewhere.node.iterdir()) == [], "nothing written where it was started"
    assert record(demo)[MARKER_AT:MARKER_AT + 1] == b" "


# --- the recipes of docs/boards.md ---------------------------------------------------

NODE_LOOP = """cd /srv/bbs && mkdir -p logs &&
for n in $(seq 1 8); do
  mkdir -p "node$n"
  [ -e "node$n/ZORVANE.$n" ] || cp node0/ZORVANE.CFG "node$n/ZORVANE.$n"
done"""
STDIO_DOOR = ("quarn --node-dir /srv/bbs/node{node} --dropfile {dropfile} N{node} '#../quarn/' "
              "2>>/srv/bbs/logs/quarn.err")
SOCKET_DOOR = STDIO_DOOR
CONNECT_DOOR = ("quarn --node-dir /srv/bbs/node{node} --connect 127.0.0.1:{port} --raw "
                "--dropfile {dropfile} N{node} '#../quarn/' 2>>/srv/bbs/logs/quarn.err")


def recipe_block(first_line):
    """The shell block of docs/boards.md that begins with the line."""
    text = BOARDS_MD.read_text()
    at = text.index(first_line)
    return text[at:text.index("\n```", at)]


def test_the_recipes_here_are_the_ones_in_the_docs():
    text = BOARDS_MD.read_text()
    for command in (NODE_LOOP, STDIO_DOOR, SOCKET_DOOR, CONNECT_DOOR):
        assert command in text, command
    assert text.count(STDIO_DOOR + "\n") == 2  # the door module and the inherited socket


@pytest.fixture
def board_site(tmp_path):
    """The demo as /srv/bbs of the docs, its node folders made by the docs'
    loop; the environment a board gives its doors (quarn on the PATH)."""
    inst = copy_demo(tmp_path / "bbs")
    small_floor(inst)
    env = {"PATH": f"{QUARN.parent}:/usr/bin:/bin", "HOME": str(inst.root), "TERM": "ansi"}
    subprocess.run(["/bin/sh", "-c", NODE_LOOP.replace("/srv/bbs", str(inst.root))], env=env,
                   check=True, timeout=30)
    assert (inst.root / "node8" / "ZORVANE.8").read_bytes() == inst.read("node0/ZORVANE.CFG")
    return inst, env


def on_site(command, inst):
    return command.replace("/srv/bbs", str(inst.root))


def walk_a_floor(caller):
    """The visit a caller makes in every recipe: floor 1, its pause, the end."""
    caller.read_until("Choose a floor")
    caller.send("1\r")
    caller.read_until("to continue:")
    assert "The lift door grinds open" in caller.text()
    caller.send("\r")
    caller.read_until("Script completed")
    caller.read_until("Connection closed by foreign host")
    # CP437 as it is (the block cursor is byte 222), no door telnet shown as text.
    assert b"\xde" in caller.output and b"\xfb\x01" not in caller.output, caller.output[:300]


RECIPES = [
    # label, board mode, drop file, door command, what MODEM.1 says of the channel
    ("door module, DOOR32.SYS on stdio", "stdio", "door32", STDIO_DOOR, r",1,0,8,0,1,0,0,1,0"),
    ("door module, DOOR.SYS on stdio", "stdio", "doorsys", STDIO_DOOR, r",1,0,8,0,1,0,0,1,0"),
    ("inherited socket", "socket", "door32", SOCKET_DOOR, r",\d+,0,8,0,1,0,0,0,0"),
    ("socket mode waiting for the door", "connect", "door32", CONNECT_DOOR,
     r",\d+,0,8,0,1,0,0,0,0"),
]


@pytest.mark.parametrize("mode, drop, command, channel", [c[1:] for c in RECIPES],
                         ids=[c[0] for c in RECIPES])
def test_a_recipe_behind_a_board_with_a_telnet_caller(board_site, mode, drop, command, channel):
    inst, env = board_site
    before = record(inst)
    board = Board(inst.root, on_site(command, inst), mode, env, drop=drop, name=NAME)
    caller = TelnetCaller(board.port)
    try:
        walk_a_floor(caller)
        assert board.wait() == 0
    finally:
        caller.close()
        board.stop()
    modem = (inst.root / "node1" / "MODEM.1").read_bytes().decode()
    assert re.fullmatch(NAME + channel + "\r\n", modem), modem
    assert (inst.root / "node1" / "TimeLeft.1").read_bytes() == b" 30 \r\n 0 \r\n"
    after = record(inst)
    assert after[MARKER_AT:MARKER_AT + 1] == b" " and after != before, "the visit was saved"
    assert (inst.root / "logs" / "quarn.err").read_bytes() == b""
    assert not list((inst.root / "node0").glob("MODEM.1")), "nothing in another node's folder"


def test_the_inetd_listener_hands_the_tcp_socket_on_standard_io(board_site, tmp_path):
    inst, env = board_site
    busy = tmp_path / "run-quarn"
    busy.mkdir()
    script = inst.root / "listener.sh"
    script.write_text(on_site(recipe_block("#!/bin/sh\n# /srv/bbs/listener.sh"), inst)
                      .replace("/run/quarn", str(busy)) + "\n")
    script.chmod(script.stat().st_mode | stat.S_IXUSR)
    with open(inst.path("data/NAMELIST.DAT"), "ab") as names:
        names.write(b"Guest~Grimsby Toller\r\n")
    before = record(inst)
    socat, port = inetd_listener(script, env)
    caller = TelnetCaller(port)
    try:
        walk_a_floor(caller)
        deadline = time.monotonic() + 10
        while list(busy.iterdir()):
            assert time.monotonic() < deadline, "the node was never given back"
            time.sleep(0.05)
    finally:
        caller.close()
        os.killpg(socat.pid, 15)
        socat.wait(10)
        socat.stderr.close()
    assert (inst.root / "node1" / "MODEM.1").read_bytes() == b"Guest,1,0,8,0,1,0,0,1,0\r\n"
    after = record(inst)
    assert after[MARKER_AT:MARKER_AT + 1] == b" " and after != before, "the visit was saved"
    assert (inst.root / "logs" / "quarn.err").read_bytes() == b""
