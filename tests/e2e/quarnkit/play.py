"""Helpers for playing the demo's floors at the node's own keyboard.

A route is a table of steps: the keys answered at a prompt and a pattern that
must then turn up on the local screen (pyte's rows joined by newlines, each row
80 characters wide). Random branches are handled by patterns with alternatives.
"""
import datetime
import glob
import re
import time

from .players import number

CURSOR = "\u2590"  # the block cursor of every prompt (CP437 222)

# The console's own terminal type: it has no alternate screen, so the last
# screen of a visit stays on the pseudo-terminal as it was drawn (with an
# alternate screen the program repeats it as text, which scrolls it by a row).
LOCAL_TERM = {"TERM": "linux"}

# The demo caller is level 4: Stuff.Dat's money and experience bases are 320
# and 160, and the trip reward on leaving is [9T/4, 3T) of one of them.
REWARD_MONEY = range(720, 960)
REWARD_EXPERIENCE = range(360, 480)

NEWS_RULE = b" " * 29 + b"`8" + b"\xc4" * 15 + b"\r\n"


def reward_on_top(before, after, money_award=0):
    """True when the money and experience changed by the award plus exactly one
    trip reward."""
    money = number(after, "money") - number(before, "money") - money_award
    exper = number(after, "experience") - number(before, "experience")
    return (money == 0 and exper in REWARD_EXPERIENCE) or \
        (exper == 0 and money in REWARD_MONEY)


def days_around_now():
    """Today's day of the month, and tomorrow's too when midnight is near."""
    now = datetime.datetime.now()
    return {now.day, (now + datetime.timedelta(minutes=2)).day}


def clock_texts_near_now(minutes=2):
    """(date, time) pairs as the |Y and |Z macros show them, for every minute
    from `minutes` before now to `minutes` after."""
    now = datetime.datetime.now().replace(second=0, microsecond=0)
    out = set()
    for delta in range(-minutes, minutes + 1):
        t = now + datetime.timedelta(minutes=delta)
        hour = t.hour % 12 if t.hour >= 12 else t.hour
        if t.hour >= 12 and hour == 0:
            hour = 12
        suffix = "PM" if t.hour >= 12 else "AM"
        out.add((t.strftime("%m/%d/%y"), f"{hour}:{t.minute:02d} {suffix}"))
    return out


def wait_re(visit, pattern, timeout=5.0):
    """Reads output until the pattern matches the local screen; the match."""
    deadline = time.monotonic() + timeout
    regex = re.compile(pattern)
    while True:
        found = regex.search(visit.text())
        if found:
            return found
        if time.monotonic() > deadline or visit.done():
            raise AssertionError(f"no {pattern!r} on the screen\n" + visit.dump())
        visit.drain(0.05)


def answer(visit, keys):
    """Types the keys, waits until the prompt has echoed them, then Enter."""
    if keys:
        visit.keys(keys.encode("latin-1"))
        wait_re(visit, re.escape(keys + CURSOR))
    visit.keys(b"\r")


def play(visit, route, timeout=5.0):
    """Plays a route of (name, keys, pattern) steps; keys None answers nothing
    and only waits. Returns, by step name, (match, when the last Enter was
    sent, when the pattern turned up), times from time.monotonic()."""
    seen, sent = {}, time.monotonic()
    for name, keys, pattern in route:
        if keys is not None:
            answer(visit, keys)
            sent = time.monotonic()
        found = wait_re(visit, pattern, timeout)
        seen[name] = (found, sent, time.monotonic())
    return seen


def status_clock(visit):
    """The clock of row 25 in seconds, or None while the row shows none."""
    found = re.search(r"Mins: (-?\d+):(\d\d)", visit.screen.display[24])
    return int(found[1]) * 60 + int(found[2]) if found else None


def clocks_until_the_end(visit, timeout=10.0):
    """Every clock value row 25 shows from now until the program's output ends
    (the status line itself goes when the terminal is given back)."""
    deadline, seen = time.monotonic() + timeout, []
    while not visit.done():
        if time.monotonic() > deadline:
            raise AssertionError("the visit did not end\n" + visit.dump())
        clock = status_clock(visit)
        if clock is not None and (not seen or seen[-1] != clock):
            seen.append(clock)
        visit.drain(0.02)
    return seen


def faketime_env(rate):
    """Environment that runs the program's clocks `rate` times as fast
    (Debian's libfaketime, as the faketime command loads it)."""
    libs = glob.glob("/usr/lib/*/faketime/libfaketime.so.1")
    assert libs, "libfaketime is not installed (Debian package faketime)"
    # A sanitizer build refuses a library preloaded ahead of its runtime.
    return {"LD_PRELOAD": libs[0], "FAKETIME": f"+0 x{rate}",
            "ASAN_OPTIONS": "verify_asan_link_order=0", **LOCAL_TERM}
