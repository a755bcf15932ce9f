"""PLAYERS.DAT after a visit, record by record.

A record is whole when it is the fixture's record byte for byte, or the
fixture's record with only the door's own columns changed and each of those
well formed: the in-program marker (blank or "+"), money and experience
(decimal text, blank padded: the trip reward), the day's trip count and the
trip day. Any other difference is a torn or foreign write.
"""
import re

from quarnkit.players import FIELDS, MARKER_AT as MARKER, RECORD_LENGTH as RECORD
from quarnkit.players import in_program, records

NUMBER = re.compile(rb"-?\d+ *")
TRIP_TEXT = re.compile(rb"(\d\d|\d |  )")
MONEY, EXPERIENCE, TRIPS, TRIP_DAY = (FIELDS[name] for name in
                                      ("money", "experience", "trips", "trip_day"))
DOOR_COLUMNS = dict(FIELDS[name] for name in ("marker", "money", "experience", "trips",
                                              "trip_day"))


def _column(rec, at, width):
    return rec[at:at + width]


def _number(rec, column):
    return int(_column(rec, *column).strip() or b"0")


def record_faults(before, after):
    """What is wrong with `after` as a successor of `before`: [] when whole."""
    if len(after) != RECORD:
        return [f"record of {len(after)} bytes"]
    faults = []
    foreign = bytearray(after)
    for at, width in DOOR_COLUMNS.items():
        foreign[at:at + width] = before[at:at + width]
    if bytes(foreign) != before:
        first = next(i for i in range(RECORD) if foreign[i] != before[i])
        faults.append(f"column {first + 1} changed")
    if after[MARKER:MARKER + 1] not in (b" ", b"+"):
        faults.append("marker column holds " + repr(after[MARKER:MARKER + 1]))
    for name, column in (("money", MONEY), ("experience", EXPERIENCE)):
        if not NUMBER.fullmatch(_column(after, *column)):
            faults.append(f"{name} column {bytes(_column(after, *column))!r}")
    if not TRIP_TEXT.fullmatch(_column(after, *TRIPS)) or \
            not re.fullmatch(rb"\d\d", _column(after, *TRIP_DAY)):
        faults.append("trip columns " + repr(after[TRIPS[0]:TRIP_DAY[0] + 2]))
    return faults


def marked(rec):
    return in_program(rec)


def number_changes(before, after):
    """(money, experience) of `after` less those of `before`; None when a
    column does not read as a number."""
    try:
        return (_number(after, MONEY) - _number(before, MONEY),
                _number(after, EXPERIENCE) - _number(before, EXPERIENCE))
    except ValueError:
        return None


def numbers_text(rec):
    return f"money {_number(rec, MONEY)}, experience {_number(rec, EXPERIENCE)}"


def trips(rec):
    text = _column(rec, *TRIPS).strip()
    return int(text) if text.isdigit() else 0


def foreign_changes(original, current, mine):
    """Indexes of records outside `mine` that differ from the fixture, plus
    -1 when the file changed length."""
    bad = [] if len(current) == len(original) else [-1]
    old, new = records(original), records(current)
    bad += [i for i in range(min(len(old), len(new))) if i not in mine and old[i] != new[i]]
    return bad
