"""The caller's channels of the real program: a TCP connection speaking telnet,
a real telnet client through the demo's listener (which asks each caller for
a name and a character set first), the program's own standard
streams, a pseudo-terminal as a serial line; the carrier lost mid-prompt and
mid-output; SIGHUP, SIGTERM, SIGINT and SIGQUIT at a prompt and in a /WAIT:; a peer that floods
input and breaks telnet. After each visit PLAYERS.DAT holds the saved record
with the in-program marker cleared."""
import os
import socket
import termios
import threading
import time

import pytest

from quarnkit.channels import memory_kib, tcp_pair
from quarnkit.telnet import Listener, TelnetCaller, small_floor
from quarnkit import (MARKER_AT, RECORD_LENGTH, ChannelVisit, Line, column, copy_demo, number,
                      record, set_modem, wait_for_marker)

FLOOR_PROMPT = b"Choose a floor"
PAUSE_PROMPT = b"to continue: "
GOODBYE = b"[ENTER]"
CURSOR = b"\xde\x08"


@pytest.fixture
def visits(started):
    """Starts ChannelVisits, killed at the end of the test."""
    return lambda *args, **kwargs: started(ChannelVisit, *args, **kwargs)


# Socket buffers small enough that a caller who reads nothing stops the output
# after a few kilobytes.
SMALL_BUFFER = 4096


def tcp_visit(visits, inst, small_buffers=False):
    set_modem(inst, port=9)
    board, caller = tcp_pair(SMALL_BUFFER if small_buffers else None)
    if small_buffers:
        board.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, SMALL_BUFFER)
    return visits(inst, caller=Line(caller, telnet=True), hand_over=board.detach())


def unix_visit(visits, inst, small_buffers=False):
    set_modem(inst, port=9)
    board, caller = socket.socketpair()
    if small_buffers:
        board.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, SMALL_BUFFER)
        caller.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, SMALL_BUFFER)
    return visits(inst, caller=Line(caller), hand_over=board.detach())


def assert_saved(inst, before):
    """The record was saved at the end: marker cleared, the trip reward paid."""
    after = record(inst)
    assert after[MARKER_AT:MARKER_AT + 1] == b" ", after
    assert after != before, "the end of the visit saved nothing"
    return after


def seen(cell):
    """What a cell shows: a blank's foreground cannot be seen."""
    char, fg, bg = cell
    return (char, None if char == " " else fg, bg)


def differences(local, remote, rows):
    """The first cells (row, column, local, remote) where the two screens
    differ in what they show."""
    return [(r, c + 1, a, b) for r in rows
            for c, (a, b) in enumerate(zip(local.cells[r - 1], remote.cells[r - 1]))
            if seen(a) != seen(b)][:8]


def settled_differences(visit, rows=range(1, 25), timeout=5.0):
    """differences() once both screens agree, or at the deadline: the local
    drawing follows the caller's bytes, later on a loaded machine."""
    deadline = time.monotonic() + timeout
    while True:
        found = differences(visit.local(), visit.caller.shot(), rows)
        if not found or time.monotonic() > deadline:
            return found
        visit.drain(0.05)


def test_a_whole_visit_over_tcp_shows_the_caller_what_the_sysop_sees(visits, demo):
    small_floor(demo)
    before = record(demo)
    visit = tcp_visit(visits, demo)
    visit.expect(caller=FLOOR_PROMPT)
    visit.expect(caller=CURSOR)
    # The announcement that switches a telnet client to character mode.
    assert bytes(visit.caller.wire).startswith(b"\xff\xfb\x01\xff\xfb\x03")
    # Rows 1-24; row 25 is the sysop's status line, which the caller never gets.
    assert not settled_differences(visit), visit.dump()

    visit.caller.send(b"1\r\x00")  # a telnet client's Enter
    visit.expect(caller=PAUSE_PROMPT)
    assert not settled_differences(visit), visit.dump()
    remote = visit.caller.shot()
    assert "The lift door grinds open" in remote.row(1) + remote.row(2), visit.dump()

    visit.caller.send(b"\r\n")
    visit.expect(caller=b"Script completed")
    assert visit.finish() == 0
    assert_saved(demo, before)
    # The sysop's terminal keeps the last screen after the program has gone.
    last = visit.last_screen_text()
    assert "You turn back to the lift." in last and "Script completed." in last, last
    assert "Grimsby Toller" in last.splitlines()[-1], "the status line is the last row"


@pytest.fixture
def listener(tmp_path):
    inst = copy_demo(tmp_path / "run")
    small_floor(inst)
    board = Listener(inst.root)
    yield inst, board
    board.stop()


def test_a_telnet_client_plays_a_floor_through_the_demo_listener(listener):
    inst, board = listener
    before = record(inst)
    caller = TelnetCaller(board.port)
    try:
        assert "node 1: caller from 127.0.0.1" in board.wait_for(r"node 1: caller")
        caller.sign_in()
        caller.read_until("Choose a floor")
        caller.send("1\r")
        caller.read_until("to continue:")
        assert "The lift door grinds open" in caller.text()
        caller.send("\r")
        caller.read_until("Script completed")
        caller.read_until("Connection closed by foreign host")
    finally:
        caller.close()
    assert "exit code 0" in board.wait_for(r"node 1: visit ended")
    node = inst.root / "node1"
    assert (node / "MODEM.1").read_bytes() == b"Wendel Ashgrove,9,0,8,0,1,0,0,0,0\r\n"
    assert (node / "ZORVANE.1").read_bytes() == inst.read("node0/ZORVANE.CFG")
    assert (node / "TimeLeft.1").read_bytes() == inst.read("node0/TimeLeft.0")
    assert_saved(inst, before)


def test_callers_at_once_get_their_own_nodes_and_a_node_is_free_after(listener):
    inst, board = listener
    first, second = TelnetCaller(board.port), TelnetCaller(board.port)
    callers = [first, second]
    try:
        board.wait_for(r"node 1: caller")
        board.wait_for(r"node 2: caller")
        first.sign_in()
        second.sign_in("Tam Heddle")
        for caller in (first, second):
            caller.read_until("Choose a floor")
        first.send("X\r")
        first.read_until("[ENTER]")
        first.send("\r")
        board.wait_for(r"node 1: visit ended")
        third = TelnetCaller(board.port)
        callers.append(third)
        board.wait_for(r"node 1: caller")
        third.sign_in("Osk Varnum")
        third.read_until("Choose a floor")
        third.close()  # hangs up mid-prompt
        board.wait_for(r"node 1: visit ended")
        # Ctrl-C with node 2 still inside: its visit is hung up and saved.
        assert board.stop() == 0
        second.read_until("Connection closed by foreign host")
    finally:
        for caller in callers:
            caller.close()
    assert any("node 2: visit ended (exit code 0)" in line for line in board.lines), board.lines
    for player in ("Grimsby Toller", "Hob Lantern"):  # Wendel's and Tam's
        assert record(inst, player)[MARKER_AT:MARKER_AT + 1] == b" "


def test_the_listener_makes_new_players_and_never_seats_two_callers_as_one(listener):
    inst, board = listener
    players = inst.players()
    first, second = TelnetCaller(board.port), TelnetCaller(board.port)
    try:
        first.sign_in("Ann Quill", "U")
        assert "new player Ann Quill" in board.wait_for(r"node 1: new player")
        first.read_until("Choose a floor")
        # The UTF-8 terminal gets the block cursor as UTF-8, never as CP437 222.
        assert "\u2590".encode() in first.output and b"\xde" not in first.output
        # The same caller twice at once, or someone else's player: both refused.
        second.read_until("Your name:")
        for taken in ("ann quill", "Grimsby Toller"):
            second.send(taken + "\r")
            second.read_until("pick another.")
        second.sign_in("Mira Quell")  # a board name of NAMELIST.DAT: Quickthorn
        second.read_until("Choose a floor")
        for caller in (first, second):
            caller.send("X\r")
            caller.read_until("[ENTER]")
            caller.send("\r")
        board.wait_for(r"node \d: visit ended")
        board.wait_for(r"node \d: visit ended")
    finally:
        first.close()
        second.close()
    names = inst.read("data/NAMELIST.DAT")
    assert names.endswith(b"\r\nAnn Quill~Ann Quill\r\n") and names.count(b"Ann Quill~") == 1
    after = inst.players()
    assert len(after) == len(players) + RECORD_LENGTH
    new = record(inst, "Ann Quill")
    assert after[len(players):] == new
    # A newcomer of level 1, saved by the visit: the trip reward, the marker cleared.
    assert column(new, "marker") == b" " and column(new, "fights") == b"10"
    assert (number(new, "money"), number(new, "experience")) != (100, 0)
    assert (inst.root / "node1" / "MODEM.1").read_bytes().startswith(b"Ann Quill,9,")


def test_standard_streams_as_the_channel_carry_exactly_our_bytes(visits, demo):
    set_modem(demo, port=1, use_fossil=1, baud=38400)
    before = record(demo)
    visit = visits(demo, stdio=True)
    visit.expect(caller=FLOOR_PROMPT)
    visit.expect(caller=CURSOR)
    visit.caller.send(b"X\r")
    visit.expect(caller=GOODBYE)
    wire = bytes(visit.caller.wire)
    # Raw: no CR added before each LF, and the only echo of the key is ours.
    assert b"\r\r\n" not in wire and b"\r\n" in wire
    assert b"to exit: " + CURSOR + b"X" + CURSOR in wire, wire[-300:]
    assert "Choose a floor" in "\n".join(visit.caller.screen.display)
    visit.caller.send(b"\r")
    assert visit.finish() == 0
    assert_saved(demo, before)


def test_a_pseudo_terminal_as_the_serial_line(visits, demo):
    set_modem(demo, port=9, baud=2400, stop_bits=2, flow=2)
    before = record(demo)
    master, slave = os.openpty()
    visit = visits(demo, caller=Line(master), hand_over=slave)
    visit.expect(caller=FLOOR_PROMPT)
    modes = termios.tcgetattr(master)
    iflag, oflag, cflag, lflag, ispeed, ospeed = modes[:6]
    assert (ispeed, ospeed) == (termios.B2400, termios.B2400)
    assert cflag & termios.CSTOPB and cflag & termios.CRTSCTS
    assert not lflag & (termios.ICANON | termios.ECHO | termios.ISIG)
    assert not oflag & termios.OPOST and not iflag & termios.ICRNL
    visit.expect(caller=CURSOR)
    visit.caller.send(b"X\r")
    visit.expect(caller=GOODBYE)
    visit.caller.close()  # the line hangs up at the goodbye prompt
    assert visit.finish(timeout=3) == 0
    assert_saved(demo, before)


def long_output_script(inst, lines=3000):
    inst.script(*[f"`{'1234567'[i % 7]}line {i:05} of a long listing that the caller never reads"
                  for i in range(lines)])


@pytest.mark.parametrize("kind", ["tcp", "unix"])
@pytest.mark.parametrize("where", ["prompt", "output"])
def test_carrier_lost_ends_the_visit_and_saves_the_record(visits, demo, kind, where):
    if where == "output":
        long_output_script(demo)
    before = record(demo)
    visit = (tcp_visit if kind == "tcp" else unix_visit)(visits, demo, where == "output")
    wait_for_marker(demo, present=True)
    if where == "prompt":
        visit.expect(caller=FLOOR_PROMPT)
        visit.expect(caller=CURSOR)
    else:
        # The caller reads nothing: the program is stuck sending, mid-output.
        time.sleep(1.0)
        assert visit.child.isalive()
        assert record(demo)[MARKER_AT:MARKER_AT + 1] == b"+"
        assert FLOOR_PROMPT not in visit.caller.shown
    started = time.monotonic()
    visit.caller.close()
    took = wait_for_marker(demo, present=False, timeout=3)
    assert visit.finish(timeout=3) == 0
    took_exit = visit.ended_at - started
    print(f"\ncarrier lost ({kind}, {where}): record saved after {took * 1000:.0f} ms, "
          f"exit after {took_exit * 1000:.0f} ms")
    assert took < 1.5
    assert_saved(demo, before)


WAIT_SCRIPT = ("`7Before the wait", "/WAIT:20", "`7After the wait")

# signal, where it comes, whether a remote caller is on a TCP line
SIGNAL_CASES = [
    ("SIGHUP", "prompt", True), ("SIGTERM", "prompt", False),
    ("SIGHUP", "wait", False), ("SIGTERM", "wait", True),
    ("SIGINT", "prompt", True), ("SIGQUIT", "wait", False),
]


@pytest.mark.parametrize("name, where, remote", SIGNAL_CASES,
                         ids=[f"{c[0]}-{c[1]}-{'tcp' if c[2] else 'local'}" for c in SIGNAL_CASES])
def test_a_hang_up_signal_saves_the_record_at_once(visits, demo, name, where, remote):
    if where == "wait":
        demo.script(*WAIT_SCRIPT)
    before = record(demo)
    if remote:
        visit = tcp_visit(visits, demo)
    else:
        set_modem(demo, port=0)
        visit = visits(demo)
    visit.expect("Before the wait" if where == "wait" else "Choose a floor")
    visit.drain(0.5)
    started = time.monotonic()
    visit.child.kill(getattr(__import__("signal"), name))
    took = wait_for_marker(demo, present=False, timeout=3)
    assert visit.finish(timeout=3) == 0
    took_exit = visit.ended_at - started
    print(f"\n{name} during {where} ({'tcp' if remote else 'local'}): record saved after "
          f"{took * 1000:.0f} ms, exit after {took_exit * 1000:.0f} ms")
    assert took < 2.0
    assert "After the wait" not in "\n".join(visit.local_screen.display)
    assert_saved(demo, before)


def broken_telnet():
    """Telnet that a broken or hostile peer sends: requests for every option,
    subnegotiations cut short or never ended, stray commands, no CR anywhere."""
    junk = bytearray()
    for option in range(256):
        junk += bytes([255, 251 + option % 4, option])
    junk += b"\xff\xfa\x18" + b"x" * 5000           # a subnegotiation never ended
    junk += b"\xff\xfa\x1f\x00\x50\xff\xfb\x01"      # one cut short by a command
    junk += b"\xff\xf1\xff\xf6\xff\xf0\xff"          # stray commands, a dangling IAC
    return bytes(junk).replace(b"\r", b"")


def bytes_read(pid):
    """Bytes the process has read so far, from every descriptor."""
    with open(f"/proc/{pid}/io") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("rchar:"))


def test_a_flooding_peer_gets_no_crash_and_bounded_memory(visits, demo):
    before = record(demo)
    visit = tcp_visit(visits, demo)
    visit.expect(caller=FLOOR_PROMPT)
    visit.expect(caller=CURSOR)
    rss_before, peak_before = memory_kib(visit.child.pid)
    chunk = (b"A" * 60000 + broken_telnet()) * 4
    sent = [0]
    stop = threading.Event()
    flood_sock = visit.caller.sock

    def flood():
        flood_sock.settimeout(0.5)
        deadline = time.monotonic() + 4.0
        while time.monotonic() < deadline and not stop.is_set():
            try:
                sent[0] += flood_sock.send(chunk)
            except socket.timeout:
                continue
            except OSError:
                return

    thread = threading.Thread(target=flood)
    thread.start()
    visit.drain(4.5)  # the caller keeps reading what comes back meanwhile
    stop.set()
    thread.join()
    _, peak_after = memory_kib(visit.child.pid)
    print(f"\nflood: {sent[0] / 1e6:.1f} MB sent in 4 s; peak memory {peak_before} -> "
          f"{peak_after} KiB")
    assert visit.child.isalive()
    assert peak_after - peak_before < 16 * 1024, "memory grew with the flood"
    assert sent[0] > 1_000_000
    # Still answering once the flood is read: whatever state the cut left the
    # telnet decoder in ends within the filler; the CR ends the flooded answer.
    flood_sock.settimeout(None)
    mark = len(visit.caller.shown)
    visit.caller.send(b"\xff\xf0" + b"A" * (2 * 512) + b"\r")
    # The backlog in the socket buffers (megabytes) takes a slow machine a
    # while: wait as long as the program keeps reading it.
    read_so_far, deadline = bytes_read(visit.child.pid), time.monotonic() + 20
    while b"to exit: " + CURSOR not in visit.caller.shown[mark:]:
        if bytes_read(visit.child.pid) > read_so_far:
            read_so_far, deadline = bytes_read(visit.child.pid), time.monotonic() + 20
        assert time.monotonic() < deadline, visit.dump()
        visit.drain(0.1)
    visit.caller.send(b"X\r")
    visit.expect(caller=GOODBYE, timeout=10)
    visit.caller.send(b"\r")
    assert visit.finish() == 0
    assert_saved(demo, before)
