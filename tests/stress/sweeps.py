"""Cases that pour input in: every byte value at each kind of prompt, and an
8 MB flood at the floor menu and at /INPUT:."""
import random
import re
import select
import time

from caller import CURSOR
from cases import FLOOR_PROMPT, MB, Bench, at_floor, start
from tally import Tally

# (label, floor that holds the prompt or None for the floor menu, the text
# that shows the same prompt is asked again)
PROMPTS = [
    ("the floor menu", None, FLOOR_PROMPT),
    ("/PAUSE", "PAUSES", b"to continue: "),
    ("/ANYQUIT", "ANYQUIT", b"to Quit: "),
    ("/INPUT:", "INPUTS", b"Speak"),
    ("/CHOICE:", "CHOICES", b"123?"),
]
LETTERS = re.compile(rb"[A-Za-z]")


def expected_echo(byte):
    """A one-key answer: a printable byte comes back followed by the cursor;
    control bytes, backspace and DEL on an empty answer send nothing."""
    return bytes([byte]) + CURSOR if byte >= 32 and byte != 127 else b""


def case_every_byte(run, label, floor, marker, index):
    t = Tally(f"every byte value at {label}")
    b = Bench(run, f"bytes{index}", random.Random(run.seed + 300 + index))
    todo = list(range(256))
    b.rng.shuffle(todo)
    left, bad_echo = [], []
    v = player = None
    while todo:
        if v is None:
            player = b.take()
            v = start(b, t, player, counted=False)  # the tries here are the bytes
            if not at_floor(v, floor, marker):
                t.lose("prompt never reached")
                b.finish(t, v, player)
                break
        byte = todo.pop()
        t.try_started()
        outcome = _answer(v, byte, marker)
        if outcome == "hung":
            t.lose(f"no answer within 10 s (byte {byte:#04x})")
            b.finish(t, v, player, wait=0.1)
            v = None
            continue
        t.check("answered", True)
        if outcome == "bad echo":
            bad_echo.append(byte)
        if outcome != "left":
            continue
        left.append(byte)
        v.hang_up()
        b.finish(t, v, player)
        v = None
    if v is not None:
        v.hang_up()
        b.finish(t, v, player)
    t.check("echo as the rules say", not bad_echo,
            "echo differs for " + " ".join(f"{x:#04x}" for x in sorted(bad_echo)))
    if left:
        t.note("left the prompt on " + " ".join(_shown(x) for x in sorted(left)))
    return t


def _answer(v, byte, marker):
    """The byte and Enter at the prompt: "same" when the same prompt reads
    again ("bad echo" when the echo broke the rules), "left" when the program
    went elsewhere or ended, "hung" when nothing came in 10 s."""
    v.send(bytes([byte]) + (b"\r" if byte != 13 else b""))
    got = v.next_read(timeout=10)
    if got is None:
        return "left" if v.eof or v.proc.poll() is not None else "hung"
    echo, prompt = got
    if marker not in prompt and LETTERS.search(prompt):
        return "left"
    return "same" if echo == expected_echo(byte) else "bad echo"


def _shown(byte):
    return chr(byte) if 33 <= byte < 127 else f"{byte:#04x}"


def case_flood(run, where, index, size=8 * MB):
    t = Tally(f"8 MB input flood at {where}")
    b = Bench(run, f"flood{index}", random.Random(run.seed + 400 + index))
    player = b.take()
    v = start(b, t, player)
    at_input = where == "/INPUT:"
    if not at_floor(v, "INPUTS" if at_input else None, b"Speak"):
        t.lose("prompt never reached")
        b.finish(t, v, player)
        return t
    data = _flood_bytes(b.rng, size, lines=at_input)
    began = time.monotonic()
    sent = _pour(v, data, deadline=began + 150)
    took = time.monotonic() - began
    t.check("flood taken", sent == size, f"only {sent // MB} MB taken in {took:.0f} s")
    t.note(f"{size / MB / max(took, 1e-3):.1f} MB/s")
    t.check("still answering", _answers_after(v, at_input))
    peak = v.peak_kib()
    if peak:
        t.note(f"peak memory {peak // 1024} MB")
    v.hang_up()
    b.finish(t, v, player)
    return t


def _answers_after(v, at_input, tries=3):
    """Once the program has worked through the flood (its output has been
    quiet for a second), rubs out what is typed and gives an answer whose
    reply is known. A new prompt throws away type-ahead, so a few goes."""
    answer, reply = (b"done\r", b"you said done") if at_input else (b"?\r", FLOOR_PROMPT)
    for _ in range(tries):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not v.eof:
            seen = len(v.got)
            v.pump(1.0)
            if len(v.got) == seen:
                break
        v.mark = len(v.got)
        v.send(b"\x08" * 30 + answer)
        if v.expect(reply, CURSOR, timeout=10):
            return True
    return False


def _flood_bytes(rng, size, lines):
    """Random bytes without CR; with `lines`, a CR every 1 to 40 bytes."""
    body = bytearray(rng.randbytes(size))
    body = body.replace(b"\r", b"\n")
    if lines:
        at = 0
        while at < size:
            at += rng.randint(1, 40)
            if at < size:
                body[at] = 13
    return bytes(body)


def _pour(v, data, deadline):
    """Sends all of `data` while reading what comes back; the bytes sent."""
    sock, sent = v.sock, 0
    sock.setblocking(False)
    try:
        while sent < len(data) and time.monotonic() < deadline and not v.eof:
            readable, writable, _ = select.select([sock], [sock], [], 0.1)
            if readable:
                try:
                    chunk = sock.recv(262144)
                except BlockingIOError:
                    chunk = None
                if chunk == b"":
                    v.eof = True
                elif chunk:
                    v.got += chunk
            if writable:
                try:
                    sent += sock.send(data[sent:sent + 65536])
                except BlockingIOError:
                    pass
                except OSError:
                    break
    finally:
        sock.setblocking(True)
    return sent
