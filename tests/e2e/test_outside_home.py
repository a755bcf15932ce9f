"""No script from outside the home directory: a control file's first script and
an IGMLIST.DAT entry that climb out of it are refused as /LOAD: refuses such a
name (script error 8, or the floor menu's error for a control file it cannot
find), with no trip counted; igmcheck reports both. The files outside exist
and are good, so only the name's climb refuses them."""
import os
import re
import subprocess

import pytest

from quarnkit.play import CURSOR, LOCAL_TERM, answer, wait_re
from quarnkit import CALLER, QUARN, column, crlf_lines

IGMCHECK = QUARN.parent / "igmcheck"
PROMPT = re.escape("or X to exit: " + CURSOR)


def plant_outside(inst):
    """A good script and a good control file just outside the home directory."""
    script = crlf_lines("ZORVANE IGM SCRIPT: Outside", "`7The script from outside ran.")
    inst.write("OUTSIDE.IGM", script)
    inst.write("x", script)
    inst.write("quarn/SUB/INSIDE.IGM", crlf_lines("ZORVANE IGM SCRIPT: In", "`7Inside ran."))
    inst.write("OUTSIDE.ZOR", crlf_lines("Zorvane IGM Script", "Outside", "MOSSGAT1.IGM"))


def control_file(first_script):
    return lambda inst: inst.write(
        "quarn/MOSSGATE.ZOR", crlf_lines("Zorvane IGM Script", "The Mossgate", first_script))


def igm_list(entry):
    return lambda inst: inst.write("quarn/IGMLIST.DAT", crlf_lines(entry, "TIDEWELL"))


SCRIPT_MISSING = r"IGM SCRIPT FILE COULD NOT BE OPENED(?s:.*)\[Enter\]: " + CURSOR
BAD_CONTROL = r"Invalid CONTROL file\.(?s:.*)Enter: " + CURSOR
# id, set-up, what floor 1 shows, trips counted.
CASES = [
    ("line3-dos-parent", control_file(r"..\OUTSIDE.IGM"), SCRIPT_MISSING, 0),
    ("line3-unix-parent", control_file("../x"), SCRIPT_MISSING, 0),
    ("line3-down-and-out", control_file(r"SUB\..\..\x"), SCRIPT_MISSING, 0),
    ("line3-absolute", lambda inst: control_file(str(inst.root.resolve() / "x"))(inst),
     SCRIPT_MISSING, 0),
    ("line3-in-a-subfolder", control_file(r"SUB\INSIDE.IGM"), r"Inside ran\.", 1),
    ("list-dos-parent", igm_list(r"..\OUTSIDE"), BAD_CONTROL, 0),
    ("list-unix-parent", igm_list("../OUTSIDE.ZOR"), BAD_CONTROL, 0),
    ("list-down-and-out", igm_list(r"SUB\..\..\OUTSIDE"), BAD_CONTROL, 0),
]


@pytest.mark.parametrize("setup, shown, trips", [c[1:] for c in CASES],
                         ids=[c[0] for c in CASES])
def test_a_name_that_climbs_out_of_home_is_refused(run, demo, setup, shown, trips):
    plant_outside(demo)
    setup(demo)
    visit = run(demo, env=LOCAL_TERM)
    wait_re(visit, PROMPT, timeout=8)
    answer(visit, "1")
    wait_re(visit, shown, timeout=8)
    assert "from outside ran" not in visit.text()
    if trips == 0:
        answer(visit, "")
    assert visit.finish(timeout=10) == 0
    assert column(demo.record(CALLER), "trips").strip() == (str(trips).encode() if trips else b"")


def test_igmcheck_reports_both_climbs_as_errors(demo):
    plant_outside(demo)
    control_file(r"..\OUTSIDE.IGM")(demo)
    demo.write("quarn/IGMLIST.DAT", crlf_lines("MOSSGATE", r"..\OUTSIDE", "TIDEWELL", "NOSUCH"))
    result = subprocess.run([str(IGMCHECK), "IGMLIST.DAT"], cwd=demo.home, capture_output=True,
                            timeout=30)
    out = result.stdout.decode().splitlines()
    assert result.returncode == 2
    assert out == [
        "MOSSGATE.ZOR:3: error: script error 8 (the first script ..\\OUTSIDE.IGM is outside "
        "the home directory): Attempted to open an IGM script that is missing or invalid.",
        "IGMLIST.DAT:2: error: script error 14 (the floor ..\\OUTSIDE is outside the home "
        "directory)",
        "IGMLIST.DAT:4: error: script error 14 (the floor NOSUCH has no control file)",
        "3 errors, 0 warnings",
    ], out
    assert not os.path.exists(demo.home / "QUARN.LOG")
