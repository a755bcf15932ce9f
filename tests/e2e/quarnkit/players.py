"""PLAYERS.DAT: the host game's 240-byte text records, one per player, read by
offset. This is the layout of src/hostdata/playerrecord.h (test_kit.py holds
the two together); every Python script that reads or writes a record uses it.

A field is (offset, width), 0-based. COLUMNS gives the fields the tests look
at as (first, last), 1-based and inclusive, as the host game's notes count.
"""
from collections import namedtuple

Field = namedtuple("Field", "offset width")

RECORD_LENGTH = 240

# The fields in record order: (name, width). The last two bytes belong to no field.
_ORDER = (("name", 15), ("money", 8), ("bank", 8), ("sex", 1), ("host_data_33", 4),
          ("marker_field", 20), ("letter_i", 1), ("letter_j", 1), ("hit_points", 8),
          ("experience", 8), ("level", 2), ("host_data_77", 10), ("fights", 2),
          ("host_data_89", 1), ("host_data_90", 3), ("record_text_d", 10),
          ("host_data_103", 8), ("extension", 128), ("end", 2))


def _fields():
    out, at = {}, 0
    for name, width in _ORDER:
        out[name] = Field(at, width)
        at += width
    assert at == RECORD_LENGTH, at
    return out


FIELDS = _fields()
IN_PROGRAM_AT = 12    # within the marker field: "+" while the caller is inside
TRIPS_USED_AT = 99    # within the extension: the day's trips, 2 characters
LAST_TRIP_DAY_AT = 101  # within the extension: the day of the month of the last trip

FIELDS["marker"] = Field(FIELDS["marker_field"].offset + IN_PROGRAM_AT, 1)
FIELDS["trips"] = Field(FIELDS["extension"].offset + TRIPS_USED_AT, 2)
FIELDS["trip_day"] = Field(FIELDS["extension"].offset + LAST_TRIP_DAY_AT, 2)

COLUMNS = {name: (f.offset + 1, f.offset + f.width) for name, f in FIELDS.items()}
MARKER_AT = FIELDS["marker"].offset  # 0-based


def column(record, name):
    """The bytes of a field."""
    f = FIELDS[name]
    return record[f.offset:f.offset + f.width]


def number(record, name):
    return int(column(record, name))


def in_program(record):
    """True while the record's in-program marker is set."""
    return record[MARKER_AT:MARKER_AT + 1] == b"+"


def masked(record, *names):
    """The record with the named fields blanked out, for comparing the rest."""
    out = bytearray(record)
    for name in names:
        f = FIELDS[name]
        out[f.offset:f.offset + f.width] = b"?" * f.width
    return bytes(out)


def build(values):
    """A whole record from field texts (str or bytes; a missing field is blank):
    each cut to its width and padded with blanks."""
    out = bytearray(b" " * RECORD_LENGTH)
    for name, text in values.items():
        f = FIELDS[name]
        data = text.encode("latin-1") if isinstance(text, str) else text
        out[f.offset:f.offset + f.width] = data[:f.width].ljust(f.width, b" ")
    return bytes(out)


def renamed(record, name):
    """The record with another player's name in it."""
    return build({"name": name})[:FIELDS["money"].offset] + record[FIELDS["money"].offset:]


def records(data):
    """PLAYERS.DAT's bytes as records (a cut-off last one as it is)."""
    return [data[at:at + RECORD_LENGTH] for at in range(0, len(data), RECORD_LENGTH)]


def record_at(data, index):
    """Record `index` (0-based) of PLAYERS.DAT's bytes."""
    return data[index * RECORD_LENGTH:(index + 1) * RECORD_LENGTH]


def name_of(record):
    return column(record, "name").rstrip(b" ").decode("latin-1")


def find(data, name):
    """The first record of PLAYERS.DAT's bytes with that name, or None."""
    wanted = name.encode("latin-1")
    return next((r for r in records(data) if column(r, "name").rstrip(b" ") == wanted), None)
