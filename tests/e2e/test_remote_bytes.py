"""A remote caller on a socket pair (modem file: port 9, no FOSSIL): the exact
bytes the caller receives for small elevator scripts, from the first byte to
the end of the connection."""
import pytest

# ClearScreen: the clear's status-line redraw homes the remote cursor before the
# clear itself is sent, then the redraw after it homes it again.
CLS = b"\x1b[1;1H\x1b[2J\x1b[1;1H"
# Start-up: three clears, "`7", and "`3`h`(`" before the script's first line.
START = (CLS + CLS + b"\x1b[0;37;40m" + CLS
         + b"\x1b[0;36;40m" + b"\x1b[0;36;40m" + b"\x1b[0m\x1b[0;36;40m" + b"\x1b[0;36;40m")
MENU = (b"\r\n\x1b[0;31;40mQuarn Floors \x1b[1;31;40m1.1b \x1b[1;30;40m-- "
        b"\x1b[1;35;40m Choose a floor \x1b[0;37;40m(1-2) \x1b[0;35;40mor "
        b"\x1b[0;37;40mX\x1b[1;35;40m to exit: ")
CURSOR = b"\xde\x08"
CURSOR_OFF = b" \x08"
LEAVE = (b"\x1b[1;33;40mYou decide to return to the elevator... "
         b"\x1b[0;37;40m[ENTER]\x1b[1;30;40m: ")
# The caller types X and Enter in one packet, then Enter at the goodbye.
EXIT = (MENU + CURSOR + b"X" + CURSOR + CURSOR_OFF + b"\r\n"
        + LEAVE + CURSOR + CURSOR_OFF)


def remote_visit(run, inst, *script):
    inst.modem(port=9)
    inst.script(*script)
    visit = run(inst, caller=True)
    visit.expect(caller=MENU + CURSOR, timeout=8)
    visit.caller_send(b"X\r")
    visit.expect(caller=LEAVE + CURSOR)
    visit.caller_send(b"\r")
    assert visit.finish() == 0
    return visit


def first_difference(got, want):
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b),
              min(len(got), len(want)))
    return f"first difference at byte {at}: got {got[at:at + 40]!r}, want {want[at:at + 40]!r}"


def test_caller_receives_start_up_script_and_floor_prompt(run, demo):
    visit = remote_visit(run, demo, "`4Hi", "   `%There")
    got = bytes(visit.caller_bytes)
    want = START + b"\x1b[0;31;40mHi\r\n" + b"\x1b[1;37;40mThere\r\n" + EXIT
    assert got == want, first_difference(got, want)
    # What the caller's terminal shows: the lines from the top, in colour.
    shot = visit.remote()
    assert shot.row(1) == "Hi" and shot.row(2) == "There"
    assert shot.colours_of("Hi") == {(4, 0)} and shot.colours_of("There") == {(15, 0)}
    assert shot.row(4).startswith("Quarn Floors 1.1b --  Choose a floor (1-2) or X to exit:")
    # The sysop sees the same lines on the local screen.
    local = visit.local()
    assert local.row(1) == "Hi" and local.colours_of("Hi") == {(4, 0)}


# Script lines and the bytes the caller receives for them.
LINES = [
    ("foreground", ["`4Hi"], b"\x1b[0;31;40mHi\r\n"),
    ("bright-code-alone", ["`$"], b"\x1b[1;33;40m\r\n"),
    ("background-then-reset", ["`A"], b"\x1b[0;30;44m\r\n\x1b[0;36;40m"),
    ("blink-toggle", ["`5``X"], b"\x1b[0;35;40m\x1b[5mX\r\n\x1b[0;36;40m"),
    ("blink-on-and-off", ["``X``"],
     b"\x1b[5mX\x1b[0m\x1b[0;30;40m\r\n\x1b[0;36;40m"),
    ("blink-off-alone", ["`("], b"\x1b[0m\x1b[0;30;40m\r\n"),
    # The remote side forgets the foreground between texts.
    ("background-in-next-text", ["`4A", "`bB"],
     b"\x1b[0;31;40mA\r\n\x1b[0;30;42mB\r\n\x1b[0;36;40m"),
    # A line ending in one backtick joins the next; a lone backtick prints nothing.
    ("trailing-backtick-joins", ["A`", "`", "`2B"], b"A\x1b[0;32;40mB\r\n"),
    ("non-code-bytes-vanish", ["`qHi`~"], b"Hi\r\n"),
    # A pending backtick takes the line's CR as its (non-)code byte.
    ("three-backticks", ["X```"], b"X\x1b[5m\n\x1b[0;36;40m"),
    ("no-codes-byte-for-byte", ["\xc9\xcd\xbb \x1b[5;10HZ"],
     b"\xc9\xcd\xbb \x1b[5;10HZ\r\n"),
]


@pytest.mark.parametrize("script, body", [c[1:] for c in LINES], ids=[c[0] for c in LINES])
def test_colour_codes_become_ansi(run, demo, script, body):
    got = bytes(remote_visit(run, demo, *script).caller_bytes)
    want = START + body + EXIT
    assert got == want, first_difference(got, want)
