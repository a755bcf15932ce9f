"""The news line in place of the first of the Ctrl-Z bytes that end the news
file, and text before a loop without a prompt, which reaches both screens at
once rather than at the next clock tick."""
import time

import pytest

from quarnkit.play import CURSOR, answer, faketime_env, wait_re
from quarnkit import crlf_lines

CTRL_Z = b"\x1a"
NEWS = b"FRESH NEWS!"  # the /NEWS: line's text: upper-cased, less its last character


def play_news_floor(run, demo):
    demo.script("/NEWS:" + NEWS.decode() + "~", name="quarn/MOSSGAT1.IGM")
    visit = run(demo, env={"TERM": "linux"})
    wait_re(visit, "or X to exit: " + CURSOR, timeout=8)
    answer(visit, "1")
    visit.expect("Script completed.", timeout=8)
    assert visit.finish(timeout=10) == 0


# id, the news file before (None: the demo's), trailing Ctrl-Z bytes, blanks
# that the rest of the run leaves before the line break.
NEWS_CASES = [
    ("no-ctrl-z", None, 0, 0),
    ("one", None, 1, 0),
    ("two", None, 2, 1),
    ("five", None, 5, 4),
    ("longer-than-the-line", None, 40, 39),
    ("a-file-of-ctrl-z-alone", b"", 3, 2),
]


@pytest.mark.parametrize("before, run_length, blanks", [c[1:] for c in NEWS_CASES],
                         ids=[c[0] for c in NEWS_CASES])
def test_the_news_line_takes_the_place_of_the_first_trailing_ctrl_z(run, demo, before,
                                                                    run_length, blanks):
    text = demo.read("data/NEWS.TXT") if before is None else before
    demo.write("data/NEWS.TXT", text + CTRL_Z * run_length)
    play_news_floor(run, demo)
    after = demo.read("data/NEWS.TXT")
    assert after == text + NEWS + b" " * blanks + b"\r\n"
    # A reader that stops at the first Ctrl-Z sees the line.
    assert NEWS in after.split(CTRL_Z)[0]


# id, the floor script: text, then a loop that never waits.
BUSY_CASES = [
    ("a-line-then-label-loop", ["`7Before the busy loop", "/LABEL", "/VAL1+1", "/LOOP"]),
    ("text-held-on-its-line", ["`7Before the busy loop`", "/LABEL", "/LOOP"]),
]
# The clock runs 50 times slower: the next tick is up to 50 s away, while a
# runner busy for its few milliseconds of the slow clock has a fraction of a
# second of real time behind it.
SLOW_CLOCK = 0.02
SOON = 3.0  # seconds: far below the tick, generous for a loaded machine


@pytest.mark.parametrize("script", [c[1] for c in BUSY_CASES], ids=[c[0] for c in BUSY_CASES])
def test_text_before_a_busy_loop_reaches_both_screens_before_the_next_tick(run, demo, script):
    demo.script(*script, name="quarn/MOSSGAT1.IGM")
    demo.modem(port=9)
    visit = run(demo, caller=True, env=faketime_env(SLOW_CLOCK))
    wait_re(visit, "or X to exit: " + CURSOR, timeout=15)
    visit.keys(b"1")
    wait_re(visit, "1" + CURSOR, timeout=15)
    visit.keys(b"\r")
    sent = time.monotonic()
    visit.wait_for(caller=b"Before the busy loop", timeout=SOON)
    wait_re(visit, "Before the busy loop", timeout=SOON - (time.monotonic() - sent))
    assert time.monotonic() - sent < SOON
