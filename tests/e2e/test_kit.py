"""The test kit itself: its record layout is the program's, and the parts the
bench and the telnet demo use load without the test-only packages."""
import re
import subprocess
import sys

import pytest

from quarnkit import FIELDS, REPO, RECORD_LENGTH, node_files, players as rec

HEADER = REPO / "src/hostdata/playerrecord.h"
NAMES = REPO / "src/hostdata/filenames.h"
# The C++ name of a field where the kit's differs: the kit's "marker" is the
# one in-program character inside it.
CPP_NAMES = {"kMarker": "marker_field"}


def snake(cpp_name):
    name = CPP_NAMES.get(cpp_name)
    if name:
        return name
    words = re.findall(r"[A-Z][a-z]*|\d+", cpp_name[1:])
    return "_".join(w.lower() for w in words)


def test_the_record_layout_is_the_programs():
    text = HEADER.read_text()
    columns = {snake(m[1]): (int(m[2]), int(m[3]))
               for m in re.finditer(r"constexpr Column (k\w+)\{(\d+), (\d+)\}", text)}
    assert columns, f"no columns found in {HEADER}"
    for name, (offset, width) in columns.items():
        assert FIELDS[name] == (offset, width), name
    ints = dict(re.findall(r"constexpr int (k\w+) = (\d+);", text))
    assert int(ints["kRecordLength"]) == RECORD_LENGTH
    assert (int(ints["kInProgramAt"]), int(ints["kTripsUsedAt"]),
            int(ints["kLastTripDayAt"])) == (rec.IN_PROGRAM_AT, rec.TRIPS_USED_AT,
                                             rec.LAST_TRIP_DAY_AT)


def test_the_node_files_are_named_as_the_program_names_them():
    bases = dict(re.findall(r'constexpr std::string_view (k\w+Base) = "([^"]+)";',
                            NAMES.read_text()))
    drop, modem, left = bases["kHostConfigBase"], bases["kModemBase"], bases["kTimeLeftBase"]
    assert node_files(0) == (f"{drop}.CFG", f"{modem}.CFG", f"{left}.0")
    assert node_files(7) == (f"{drop}.7", f"{modem}.7", f"{left}.7")


def test_a_built_record_has_every_field_in_its_place():
    record = rec.build({"name": "Ada", "money": "12", "extension": b"x" * 200, "marker": "+"})
    assert len(record) == RECORD_LENGTH
    assert rec.name_of(record) == "Ada" and rec.number(record, "money") == 12
    assert rec.column(record, "extension") == b"x" * 128 and rec.in_program(record)


BLOCK_TEST_PACKAGES = "import sys; sys.modules['pexpect'] = sys.modules['pyte'] = None; "


@pytest.mark.parametrize("script", ["bench/driver/nodecost.py", "tools/demo_telnet.py",
                                    "tests/stress/stress.py"])
def test_the_scripts_start_without_pexpect_or_pyte(script):
    run = (BLOCK_TEST_PACKAGES + f"sys.argv = ['{script}', '--help']; "
           f"import runpy; runpy.run_path('{REPO / script}', run_name='__main__')")
    done = subprocess.run([sys.executable, "-c", run], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr
    assert "usage:" in done.stdout
