"""The demo's two floors played at the node's own keyboard: the Mossgate in the
host game's dialect and Tidewell in the LORD dialect. What the caller reads on
the way, and what the visit leaves in the news file and in PLAYERS.DAT."""
import re
from types import SimpleNamespace

import pytest

from quarnkit.play import (CURSOR, LOCAL_TERM, NEWS_RULE, clock_texts_near_now, days_around_now,
                            play, reward_on_top)
from quarnkit import CALLER, DEMO, Visit, column, copy_demo, masked, number

PAUSE = r"(?s:.*)Please press <enter> to continue: " + CURSOR
END = r"--- Script completed\."
FLOOR_PROMPT = "or X to exit: " + CURSOR

# --- the Mossgate -------------------------------------------------------------

GARDEN_MENU = (r"\A   The path forks at the sundial\.[^\n]*\n(?:[^\n]*\n){6}"
               r"\(1234\?\): " + CURSOR)
RIDDLE_NEWS = b"`2  GRIMSBY TOLLER `0ANSWERED THE RIDDLE OF THE MOSSGATE GARDENER!\r\n"

# The caller gives his name in lower case, looks at the sundial, asks for the
# menu again, digs, misses the riddle once, solves it and takes the purse.
PURSE_ROUTE = [
    ("arrival", "1", r"Level (\d+), (\d+) gold, (\S+) at (\d+:\d\d [AP]M)\. "
                     r"Trip (\d+) of (\d+) today\." + PAUSE),
    ("asked", "", r"\(Your name, stranger\): " + CURSOR),
    ("greeted", "grimsby toller", r'"([^!"]*)! I knew your mother\.(?s:.*)'
                                  r'"A (\w+), by the look of them\."(?s:.*)chews this over'),
    ("waited", None, PAUSE),
    ("menu", "", GARDEN_MENU),
    ("redisplayed", "?", GARDEN_MENU),
    ("sundial", "1", r"the hour of (\d+)\.\s+(Morning|Afternoon), then\.(?s:.*)"
                     r"blackbird sings (\d+) notes" + PAUSE),
    ("back", "", GARDEN_MENU),
    ("dug", "2", r"Up comes (a beetle|a clay pipe|nothing but worms)(?s:.*)"
                 r"blackbird sings (\d+) notes" + PAUSE),
    ("back again", "", GARDEN_MENU),
    ("riddle", "3", r"What has roots(?s:.*)\(Your answer\): " + CURSOR),
    ("missed", "a river", r'"([^"?]*)\? No, no, no\." \(Wrong guesses: (\d) of 3\.\)'
                          r"(?s:.*)\(Your answer\): " + CURSOR),
    ("solved", "  the Mountain ", r'"The mountain it is, ([^!]*)!"' + PAUSE),
    ("gifts", "", r"\(12\?\): " + CURSOR),
    ("purse", "1", r"He counts (\d+) gold into your hand\. Your purse holds (\d+) now\."
                   + PAUSE),
    ("gate", "", END),
]


def play_floor(inst, route):
    """Plays a route from the floor prompt to the end of the visit."""
    before, news = inst.record(CALLER), inst.read("data/NEWS.TXT")
    days = days_around_now()
    visit = Visit(inst, env=LOCAL_TERM)
    try:
        visit.expect(FLOOR_PROMPT, timeout=8)
        seen = play(visit, route)
        code = visit.finish()
        final = visit.text()
    finally:
        visit.kill()
    return SimpleNamespace(seen=seen, final=final, code=code, before=before,
                           after=inst.record(CALLER), news_before=news,
                           news_after=inst.read("data/NEWS.TXT"), days=days | days_around_now())


def group(play_result, step, n):
    return play_result.seen[step][0][n]


def assert_trip_counted(result):
    after = result.after
    assert column(after, "trips") == b"1 "
    assert number(after, "trip_day") in result.days
    assert column(after, "marker") == b" "


@pytest.fixture(scope="module")
def purse_walk(tmp_path_factory):
    return play_floor(copy_demo(tmp_path_factory.mktemp("purse") / "bbs"), PURSE_ROUTE)


def test_mossgate_arrival_shows_the_callers_numbers(purse_walk):
    found = purse_walk.seen["arrival"][0]
    level, money, date, clock, trip, trips = found.groups()
    assert (level, money, trip, trips) == ("4", "1250", "1", "3")
    assert (date, clock) in clock_texts_near_now()
    # The caller's sex column holds M.
    assert "gallantly" in found.string and "yours are finer" not in found.string


def test_mossgate_keeps_what_the_caller_typed(purse_walk):
    # Typed in lower case: /MCASE1 makes it the game name, so /SAMEAS1 holds.
    assert group(purse_walk, "greeted", 1) == CALLER
    assert "Never heard of you" not in purse_walk.seen["greeted"][0].string
    assert group(purse_walk, "greeted", 2) == "Tanner"  # the record's |D text
    # The riddle's answers: /UCASE1 on the wrong one, the name kept in STRING2,
    # and an answer with blanks around it trimmed before /SAMEND1.
    assert (group(purse_walk, "missed", 1), group(purse_walk, "missed", 2)) == ("A RIVER", "1")
    assert group(purse_walk, "solved", 1) == CALLER


def test_mossgate_wait_shows_the_text_then_holds_two_seconds(purse_walk):
    _, greeted_sent, greeted_at = purse_walk.seen["greeted"]
    _, _, paused_at = purse_walk.seen["waited"]
    assert paused_at - greeted_sent >= 1.9
    assert paused_at - greeted_at >= 1.5  # the text was on the screen during the wait


def test_mossgate_question_mark_shows_the_menu_again(purse_walk):
    screen = purse_walk.seen["redisplayed"][0].string
    assert "Invalid Command" not in screen and "(1234?): ?" not in screen


def test_mossgate_random_sections_agree_with_their_numbers(purse_walk):
    hour, part, notes = purse_walk.seen["sundial"][0].groups()
    assert 1 <= int(hour) <= 12 and 1 <= int(notes) <= 6
    assert part == ("Morning" if int(hour) < 7 else "Afternoon")
    assert 1 <= int(group(purse_walk, "dug", 2)) <= 6


def test_mossgate_purse_reaches_the_record(purse_walk):
    assert purse_walk.code == 0
    award, purse = (int(n) for n in purse_walk.seen["purse"][0].groups())
    assert 320 <= award < 640  # a size-2 money award at level 4
    assert purse == 1250 + award
    before, after = purse_walk.before, purse_walk.after
    assert reward_on_top(before, after, money_award=award)
    assert_trip_counted(purse_walk)
    unused = ("money", "experience", "trips", "trip_day")
    assert masked(after, *unused) == masked(before, *unused)


def test_mossgate_news_line_and_rule_are_appended(purse_walk):
    assert purse_walk.news_after == purse_walk.news_before + RIDDLE_NEWS + NEWS_RULE


def test_mossgate_gate_stays_locked_without_the_key(purse_walk):
    final = purse_walk.final
    assert "The gate is locked fast" in final and "far too high to climb" in final
    assert "knight of your standing" not in final and "bronze key turns" not in final


# A stranger's name, the riddle solved at once, and the key instead of the purse.
KEY_ROUTE = [
    ("arrival", "1", PAUSE),
    ("asked", "", r"\(Your name, stranger\): " + CURSOR),
    ("stranger", "bob", r'"Bob, is it\? Never heard of you\.' + PAUSE),
    ("menu", "", GARDEN_MENU),
    ("riddle", "3", r"\(Your answer\): " + CURSOR),
    ("solved", "mountain", r'"The mountain it is, Bob!"' + PAUSE),
    ("gifts", "", r"\(12\?\): " + CURSOR),
    ("key", "2", r"presses it into your palm\." + PAUSE),
    ("gate", "", END),
]


def test_mossgate_key_opens_the_gate_and_stays_out_of_the_record(demo):
    walk = play_floor(demo, KEY_ROUTE)
    assert "I knew your mother" not in walk.seen["stranger"][0].string
    assert "bronze key turns" in walk.final and "locked fast" not in walk.final
    # Items live for one run: only the trip reward reaches the record.
    assert reward_on_top(walk.before, walk.after)
    assert_trip_counted(walk)
    assert walk.news_after == walk.news_before + RIDDLE_NEWS + NEWS_RULE


# --- Tidewell -----------------------------------------------------------------

STAIR_MENU = (r"\A   The drowned stair\. The tide is (low|high|on the turn)\.[^\n]*\n"
              r"(?:[^\n]*\n){5}\(123\?\): " + CURSOR)
TIDEWIFE_NEWS = b"`9  GRIMSBY TOLLER `3CAME BACK FROM THE TIDEWIFE UNDER THE DROWNED STAIR!\r\n"
SHRINE = r"The Tidewife sits(?s:.*)\(1234\?\): " + CURSOR
# Drowned steps by the tide drawn: /RAND:6, /RAND:10 + 24, /RAND:10 + 10.
DROWNED = {"low": range(1, 7), "high": range(25, 35), "on the turn": range(11, 21)}

TIDE_ROUTE = [
    ("arrival", "2", r"it is (\d+:\d\d [AP]M) on (\S+), and the sea is rising\.\s+"
                     r"Level (\d+), (\d+) gold, (\d+) fights, (\d+) gems, charm (\d+)\."
                     r"(?s:.*)The tide is (low|high|on the turn): (\d+) of the forty-one steps "
                     r"are dry, (\d+) drowned\." + PAUSE),
    ("stair", "", STAIR_MENU),
    ("redisplayed", "?", STAIR_MENU),
    ("called", "2", r'shout "Hallo!" down the stair\.\s+(The stair shouts back|'
                    r"A gull screams back|From below, a bubbling voice: "
                    r'"Come down, Grimsby Toller\. Come down\.")' + PAUSE),
    ("back", "", STAIR_MENU),
    ("dived", "1", r"You fill your lungs and go down"),
    ("shrine", None, SHRINE),
    ("strength", "3", r"The tide fills your arms: (\d+) more fight today, (\d+) in all\." + PAUSE),
    ("surface", "", END),
]


@pytest.fixture(scope="module")
def tide_walk(tmp_path_factory):
    return play_floor(copy_demo(tmp_path_factory.mktemp("tide") / "bbs"), TIDE_ROUTE)


def test_tidewell_arrival_shows_lord_macros(tide_walk):
    clock, date, level, money, fights, gems, charm = tide_walk.seen["arrival"][0].groups()[:7]
    assert (date, clock) in clock_texts_near_now()
    # Gems and charm live for one run and start at 0.
    assert (level, money, fights, gems, charm) == ("4", "1250", "12", "0", "0")


def test_tidewell_tide_numbers_add_up(tide_walk):
    found = tide_walk.seen["arrival"][0]
    tide, dry, drowned = found[8], int(found[9]), int(found[10])
    assert dry + drowned == 41 and drowned in DROWNED[tide]
    assert ("Waves slap" in found.string) == (tide == "high")
    assert ("Most of the stair" in found.string) == (dry < 20)
    # The tide's text is kept in STRING4 for the stair's menu.
    assert group(tide_walk, "stair", 1) == group(tide_walk, "redisplayed", 1) == tide


def test_tidewell_dive_waits_a_second(tide_walk):
    _, dived_sent, dived_at = tide_walk.seen["dived"]
    _, _, shrine_at = tide_walk.seen["shrine"]
    assert shrine_at - dived_sent >= 0.95 and shrine_at - dived_at >= 0.5


def test_tidewell_level_conditions(tide_walk):
    shrine = tide_walk.seen["shrine"][0].string
    assert "A seasoned one" in shrine and "So young" not in shrine


def test_tidewell_strength_reaches_the_record(tide_walk):
    assert tide_walk.code == 0
    assert tide_walk.seen["strength"][0].groups() == ("1", "13")
    assert "No pearls for you" in tide_walk.final
    assert "(Gems 0, charm 0, fights 13.)" in tide_walk.final
    before, after = tide_walk.before, tide_walk.after
    assert column(after, "fights") == b"13"
    assert reward_on_top(before, after)
    assert_trip_counted(tide_walk)
    unused = ("money", "experience", "fights", "trips", "trip_day")
    assert masked(after, *unused) == masked(before, *unused)


def test_tidewell_news_line_and_rule_are_appended(tide_walk):
    assert tide_walk.news_after == tide_walk.news_before + TIDEWIFE_NEWS + NEWS_RULE


# The LORD-only gifts: what the shrine says, what the way up says, and what it
# does not say. None of them reaches the record.
GIFTS = [
    ("pearls", "1", "She pours 2 pearls into your hand. You hold 2 gems now.",
     ["The pearls clink", "(Gems 2, charm 0, fights 12.)"], ["No pearls", "Gulls"]),
    ("kiss", "2", "Your charm rises to 2.",
     ["No pearls for you", "Gulls follow you", "(Gems 0, charm 2, fights 12.)"], ["clink"]),
    ("sea-horse", "4", "A grey sea-horse rises, snorting foam.",
     ["The sea-horse carries you up", "(Gems 0, charm 0, fights 12.)"], ["You swim up"]),
]


@pytest.mark.parametrize("key, given, shown, not_shown", [g[1:] for g in GIFTS],
                         ids=[g[0] for g in GIFTS])
def test_tidewell_lord_gifts(demo, key, given, shown, not_shown):
    walk = play_floor(demo, [
        ("arrival", "2", PAUSE), ("stair", "", STAIR_MENU), ("dived", "1", SHRINE),
        ("gift", key, re.escape(given) + PAUSE),
        ("surface", "", END)])
    assert all(text in walk.final for text in shown), walk.final
    assert not any(text in walk.final for text in not_shown), walk.final
    assert column(walk.after, "fights") == b"12"
    assert reward_on_top(walk.before, walk.after)
    assert walk.news_after == walk.news_before + TIDEWIFE_NEWS + NEWS_RULE


# --- the files as a DOS editor leaves them -------------------------------------

SCRIPTS = [("MOSSGAT1.IGM", b"ZORVANE IGM SCRIPT: "), ("MOSSGAT2.IGM", b"ZORVANE IGM SCRIPT: "),
           ("TIDEWEL1.IGM", b"LORD IGM SCRIPT: ")]


@pytest.mark.parametrize("name, header", SCRIPTS, ids=[s[0] for s in SCRIPTS])
def test_demo_scripts_are_dos_text_within_the_line_rules(name, header):
    data = (DEMO / "quarn" / name).read_bytes()
    rest = data.replace(b"\r\n", b"")
    assert data.endswith(b"\r\n") and b"\r" not in rest and b"\n" not in rest
    lines = data[:-2].split(b"\r\n")
    assert lines[0].upper().startswith(header) and len(lines[0]) >= 21
    assert all(len(line) <= 254 and b"\t" not in line for line in lines)
