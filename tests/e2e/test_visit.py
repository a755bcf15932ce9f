"""Whole visits of the demo installation at the node's own keyboard: the floor
prompt and its options, the daily trip limit, and the two clocks that end a
visit by themselves (the time limit and the idle time-out), run fast under
libfaketime."""
import datetime
import re

import pytest

from quarnkit.play import (CURSOR, LOCAL_TERM, answer, clocks_until_the_end, days_around_now,
                            faketime_env, reward_on_top, status_clock, wait_re)
from quarnkit import CALLER, ScreenShot, column, masked

PROMPT = "or X to exit: " + CURSOR
PAUSE = r"(?s:.*)Please press <enter> to continue: " + CURSOR
# The elevator script from its first line (it starts with /CLEAR), then the prompt.
ELEVATOR = (r"\A\u2550{66}\s+The Old Lift of Zorvane(?s:.*)"
            r"1 \u00b7\u00b7\u00b7 The Mossgate(?s:.*)2 \u00b7\u00b7\u00b7 Tidewell(?s:.*)"
            r"Choose a floor \(1-2\) " + re.escape(PROMPT))
STAIR_MENU = r"The drowned stair\.(?s:.*)\(123\?\): " + CURSOR
INFO_SCREENS = ["The lift is older than the inn.",
                "A caller may take three trips a day",
                "Install a floor: copy its control file"]
OUT_OF_TURNS = "Sorry, you're out of turns for today. Try again tomorrow."


def show_the_information_screens(visit):
    """"I" at the floor prompt: three screens, one after the other, each on a
    cleared screen with the cursor at column 20 of row 23."""
    answer(visit, "I")
    for n, text in enumerate(INFO_SCREENS):
        found = wait_re(visit, re.escape(text) + "(?s:.*)" + CURSOR)
        assert "Scratched under the plate" not in found.string
        assert not any(other in found.string for other in INFO_SCREENS[:n])
        assert ScreenShot(visit.screen).find(CURSOR) == (23, 20)
        answer(visit, "")


def test_whole_visit_options_then_a_floor_to_its_end(run, demo):
    before = demo.record(CALLER)
    days = days_around_now()
    visit = run(demo, env=LOCAL_TERM)
    wait_re(visit, ELEVATOR, timeout=8)
    answer(visit, "?")
    assert "Are you crazy" not in wait_re(visit, ELEVATOR).string
    show_the_information_screens(visit)
    wait_re(visit, ELEVATOR)
    # Floor 2, the short way: down the first steps and straight back up.
    answer(visit, "2")
    wait_re(visit, "and the sea is rising" + PAUSE)
    answer(visit, "")
    wait_re(visit, STAIR_MENU)
    answer(visit, "3")
    wait_re(visit, r"none the wiser\.(?s:.*)--- Script completed\.")
    assert visit.finish() == 0
    after = demo.record(CALLER)
    assert column(after, "trips") == b"1 "
    assert int(column(after, "trip_day")) in days | days_around_now()
    assert column(after, "marker") == b" "
    assert reward_on_top(before, after)


def trips_per_day_zero(inst):
    inst.write("quarn/QuarnIgm.Cfg", "Thornback Inn\r\nno trips today\r\n0\r\n")
    return b"  "  # the count as the daily reset leaves it


def trips_used_up(inst):
    players = bytearray(inst.players())
    at = 240 + 209  # the caller is the second record: columns 210-213
    players[at:at + 4] = b"3 " + b"%02d" % datetime.date.today().day
    inst.write("data/PLAYERS.DAT", bytes(players))
    return b"3 "


@pytest.mark.parametrize("setup", [trips_per_day_zero, trips_used_up],
                         ids=["no-trips-per-day", "three-of-three-used"])
def test_floor_refused_when_no_trips_are_left(run, demo, setup):
    trips = setup(demo)
    visit = run(demo, env=LOCAL_TERM)
    visit.expect(PROMPT, timeout=8)
    answer(visit, "1")
    wait_re(visit, re.escape(OUT_OF_TURNS) + r"\s+Quarn Floors[^\n]*" + re.escape(PROMPT))
    answer(visit, "X")
    visit.expect("You decide to return to the elevator... [ENTER]: " + CURSOR)
    answer(visit, "")
    assert visit.finish() == 0
    assert "garden gone to moss" not in visit.text()
    after = demo.record(CALLER)
    assert column(after, "trips") == trips and column(after, "marker") == b" "


def test_time_running_out_inside_a_floor_ends_the_visit(run, demo):
    demo.write("node0/TimeLeft.0", b" 1 \r\n 5 \r\n")
    before = demo.record(CALLER)
    visit = run(demo, env=faketime_env(5))  # 6 s of clock in about 1.2 s
    visit.expect(PROMPT, timeout=8)
    answer(visit, "2")
    wait_re(visit, "and the sea is rising" + PAUSE)
    wait_re(visit, r"You're out of time\.\.\.\.", timeout=8)
    assert visit.finish() == 0
    assert demo.read("node0/TimeLeft.0") == b" 0 \r\n 59 \r\n"
    after = demo.record(CALLER)
    assert column(after, "trips") == b"1 " and column(after, "marker") == b" "
    assert reward_on_top(before, after)


def test_idle_caller_is_let_go_after_two_minutes(run, demo):
    before = demo.record(CALLER)
    time_left = demo.read("node0/TimeLeft.0")
    visit = run(demo, env=faketime_env(40))  # 120 s of clock in about 3 s
    visit.expect(PROMPT, timeout=8)
    answer(visit, "1")
    wait_re(visit, "garden gone to moss" + PAUSE)
    at_prompt = status_clock(visit)
    clocks = clocks_until_the_end(visit)
    assert visit.finish() == 0
    # The status clock kept ticking at the prompt and last showed two minutes
    # after the prompt came up (at this speed a few ticks may run together).
    assert 110 <= at_prompt - clocks[-1] <= 125, (at_prompt, clocks[-3:])
    # No message: nothing follows the pause prompt on the screen.
    shot = ScreenShot(visit.screen)
    row, _ = shot.find("Please press <enter> to continue:")
    assert all(shot.row(n) == "" for n in range(row + 1, 25)), shot.dump()
    assert demo.read("node0/TimeLeft.0") == time_left  # only running out writes it
    after = demo.record(CALLER)
    assert column(after, "marker") == b" " and column(after, "trips") == b"1 "
    assert reward_on_top(before, after)
    unused = ("money", "experience", "trips", "trip_day")
    assert masked(after, *unused) == masked(before, *unused)
