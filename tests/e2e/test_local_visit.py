"""A caller at the node's own keyboard visits the demo installation and leaves
at the floor prompt: what the local screen shows, and the record left behind."""
import datetime
import re
from types import SimpleNamespace

import pytest

from quarnkit import CALLER, Visit, copy_demo

BOARD_NAME = "Wendel Ashgrove"
RULE = "\u2550" * 66  # CP437 0xCD


def leave_at_floor_prompt(visit):
    """Answers X at the floor prompt and Enter at the goodbye; returns the exit code."""
    visit.expect("Choose a floor", timeout=8)
    visit.keys(b"X\r")
    visit.expect("[ENTER]")
    visit.keys(b"\r")
    return visit.finish()


@pytest.fixture(scope="module")
def demo_visit(tmp_path_factory):
    inst = copy_demo(tmp_path_factory.mktemp("local") / "bbs")
    before = inst.record(CALLER)
    days = {datetime.date.today().day}
    visit = Visit(inst)
    try:
        visit.expect("or X to exit: \u2590", timeout=8)  # the prompt and its cursor
        visit.drain(0.3)  # the rest of that refresh (row 25 may follow row 14)
        at_prompt = visit.local()
        code = leave_at_floor_prompt(visit)
    finally:
        visit.kill()
    days.add(datetime.date.today().day)
    return SimpleNamespace(inst=inst, screen=at_prompt, code=code, before=before,
                           after=inst.record(CALLER), days=days)


def test_elevator_script_lines_reach_the_local_screen(demo_visit):
    # /CLEAR homes the cursor; the header, the note line and the line jumped
    # over by /GOTO: are never shown, |A is the caller's game name.
    expected = [
        RULE,
        "   The Old Lift of Zorvane    \u2502   Mind the gap, Grimsby Toller.",
        RULE,
        "",
        "   The cage rattles. A brass plate beside the lever lists the floors:",
        "",
        "   1 \u00b7\u00b7\u00b7 The Mossgate -- a walk in the old garden",
        "   2 \u00b7\u00b7\u00b7 Tidewell -- the drowned stair (an old-style floor)",
        "",
        "   Scratched under the plate: no spitting, no shoving, no goats.",
        "   Type ? to read the plate again, I for notes, X to step out.",
        "   The lift keeps count: three trips a day, fair to all.",
        "",
    ]
    shot = demo_visit.screen
    assert [shot.row(n) for n in range(1, 14)] == expected, shot.dump()
    assert shot.row(14).startswith(
        "Quarn Floors 1.1b --  Choose a floor (1-2) or X to exit: "), shot.dump()


@pytest.mark.parametrize("text, fg", [
    (RULE, 8),
    ("The Old Lift of Zorvane", 15),
    ("Mind the gap,", 7),
    (CALLER, 14),
    ("1", 10), ("Moss", 10), ("gate", 2), ("a walk in the old garden", 7),
    ("2", 9), ("Tide", 1), ("well", 9), ("the drowned stair", 3),
    ("Scratched under the plate:", 13), ("no spitting", 12), ("no shoving", 11),
    ("no goats", 6),
    ("Type", 5),
    ("The lift keeps count", 4),
])
def test_elevator_colours(demo_visit, text, fg):
    assert demo_visit.screen.colours_of(text) == {(fg, 0)}, demo_visit.screen.dump()


# (first column, last column, foreground) of the pieces of row 25, all on cyan.
STATUS_PIECES = [(1, 5, 15), (6, 21, 1), (22, 23, 0), (24, 45, 1), (46, 48, 0),
                 (49, 63, 1), (64, 66, 0), (67, 76, 4), (77, 80, 15)]


def test_status_line_on_row_25(demo_visit):
    shot = demo_visit.screen
    row = shot.rows[24]
    pattern = ("\u2588\u2593\u2592\u2591 " + re.escape(CALLER.ljust(16)) + "\u2502 "
               + re.escape(BOARD_NAME.ljust(22)) + r" \u2502 Mins: (\d+):(\d\d) +"
               + r"\u2502 \^T = Chat \u2591\u2592\u2593\u2588")
    m = re.fullmatch(pattern, row)
    assert m, shot.dump()
    assert row.index("Mins:") == 48 and len(m.group(0)) == 80
    # 45 minutes at the start; the clock has ticked a few times at most.
    seconds = int(m.group(1)) * 60 + int(m.group(2))
    assert 45 * 60 - 20 <= seconds <= 45 * 60, row
    for first, last, fg in STATUS_PIECES:
        for col in range(first, last + 1):
            cell_fg, cell_bg = shot.colour_at(25, col)
            assert cell_bg == 3, (col, shot.dump())
            if row[col - 1] != " ":
                assert cell_fg == fg, (col, row[col - 1])


def test_visit_ends_with_record_saved_and_marker_cleared(demo_visit):
    assert demo_visit.code == 0
    before, after = demo_visit.before, demo_visit.after
    assert before[48:49] == b" " and after[48:49] == b" "
    assert after[55:56] == b"|"
    # The daily trip reset ran: today's day of the month, the count blank.
    assert int(after[211:213]) in demo_visit.days
    assert after[209:211] == b"  "


def test_leaving_pays_one_trip_reward(demo_visit):
    # Level 4: money base 320, experience base 160 in Stuff.Dat; the size-3
    # roll gives [9T/4, 3T) of one of them.
    money = int(demo_visit.after[15:23]) - int(demo_visit.before[15:23])
    exper = int(demo_visit.after[66:74]) - int(demo_visit.before[66:74])
    assert (money == 0 and 360 <= exper < 480) or (exper == 0 and 720 <= money < 960), \
        (money, exper)


# Columns (1-based, inclusive) a visit that only leaves may change: money and
# experience (the reward), level (written from its number), the in-program
# marker, column 56, the trip count and day, and columns 239-240.
MAY_CHANGE = [(16, 23), (49, 49), (56, 56), (67, 74), (75, 76), (210, 213), (239, 240)]


def masked(record):
    out = bytearray(record)
    for first, last in MAY_CHANGE:
        out[first - 1:last] = b"?" * (last - first + 1)
    return bytes(out)


def odd_record():
    """The caller's record with host-game bytes a careless copy would lose:
    leading zeros, inner and leading blanks, CP437 high bytes, a NUL."""
    fields = [
        (CALLER, 15), ("1250", 8), ("00030400", 8), ("M", 1), (" 7\xb0", 4),
        ("N\x80N YN\xfeNNYNN+ NNNY\xdb", 20), ("C", 1), ("D", 1), ("0087", 8),
        ("15320", 8), ("4", 2), ("  03 25\xf8 ", 10), ("12", 2), ("3", 1), (" 5", 3),
        ("T\x81nner  x", 10), ("\x00C4F02A7", 8),
    ]
    text = "".join(value.ljust(width) for value, width in fields)
    ext = ("Kin:\x00Nettle;\xc4\xc4\xc4 Rival:\tQuickthorn;".ljust(99)
           + "1 " + "00" + "EOR*\xff\xfe".ljust(25))
    return (text + ext).ljust(238).encode("latin-1") + b"  "


def test_columns_it_does_not_use_come_back_byte_for_byte(demo_visit, run, demo):
    # The demo's own record, and a record full of oddities in the same place.
    cases = [(demo_visit.before, demo_visit.after, None)]
    players = bytearray(demo.players())
    theirs = odd_record()
    assert len(theirs) == 240 and theirs[48:49] == b"+"
    players[240:480] = theirs
    demo.write("data/PLAYERS.DAT", bytes(players))
    assert leave_at_floor_prompt(run(demo)) == 0
    after = demo.players()
    cases.append((theirs, after[240:480], (bytes(players), after)))
    for before, after_rec, whole in cases:
        assert masked(after_rec) == masked(before)
        assert after_rec[48:49] == b" "
        if whole:
            # The other players' records are not touched.
            old, new = whole
            assert len(new) == len(old)
            assert new[:240] == old[:240] and new[480:] == old[480:]
