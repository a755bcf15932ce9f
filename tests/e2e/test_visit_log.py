"""QUARN.LOG: the line of every way a visit ends, the events beside it, and a
log that cannot be written, which leaves the visit as it would be without it."""
import os
import re
import stat

import pytest

import quarnkit
from quarnkit.play import CURSOR, LOCAL_TERM, answer, faketime_env, wait_re
from quarnkit import CALLER, column

BOARD = "Wendel Ashgrove"  # the demo's caller on the board (MODEM.CFG)
PROMPT = "or X to exit: " + CURSOR
STAMP = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node=0 "


def floor_script(inst, *rows):
    """Floor 1 (MOSSGATE.ZOR) runs these lines."""
    inst.script(*rows, name="quarn/MOSSGAT1.IGM")


def log_lines(inst):
    path = inst.path("quarn/QUARN.LOG")
    return path.read_bytes().decode("latin-1").splitlines() if path.exists() else []


def at_prompt(visit):
    wait_re(visit, re.escape(PROMPT), timeout=8)


def choose(keys):
    def drive(visit):
        at_prompt(visit)
        answer(visit, keys)
    return drive


def leave(visit):
    at_prompt(visit)
    answer(visit, "X")
    visit.expect("[ENTER]")
    answer(visit, "")


def hang_up(visit):
    at_prompt(visit)
    visit.caller.close()


def script_error(visit):
    choose("1")(visit)
    found = wait_re(visit, r"Approximate Line #(\d+)(?s:.*)\[Enter\]: " + CURSOR)
    visit.reported_line = found[1]
    answer(visit, "")


def nothing(visit):
    pass


def data_path(inst, name):
    return re.escape(str(inst.data.resolve() / name))


# id, set-up, caller on a socket, extra environment, what is done, floors,
# end= and its details (a pattern; {home}, {data} and {line} filled in), the
# event lines before it (patterns), and the board and player names when they
# are not the demo caller's.
WHO = (BOARD, CALLER)
# How the plain words of a start-up stop name the demo's data directory.
DATA_DIR = r"the data directory '\.\.\\data\\' of ZORVANE\.CFG record 6"
CASES = [
    ("completed", lambda i: floor_script(i, "A short walk."), False, None, choose("1"),
     "MOSSGATE.ZOR", "completed", [], WHO),
    ("left-at-the-floor-prompt", None, False, None, leave, "-", "left", [], WHO),
    ("left-by-halt", lambda i: floor_script(i, "/HALT"), False, None, choose("1"),
     "MOSSGATE.ZOR", "left", [], WHO),
    ("idle", lambda i: floor_script(i, "/PAUSE"), False, faketime_env(40), choose("1"),
     "MOSSGATE.ZOR", "idle", [], WHO),
    ("carrier", None, True, None, hang_up, "-", "carrier", [], WHO),
    ("out-of-time", lambda i: i.write("node0/TimeLeft.0", " 0 \r\n 30 \r\n"), False, None,
     nothing, "-", "out-of-time", [], WHO),
    ("script-error", lambda i: floor_script(i, "/LOOP"), False, None, script_error,
     "MOSSGATE.ZOR", r'script-error code=18 script="MOSSGAT1\.IGM" line={line}', [], WHO),
    ("fault", lambda i: i.remove("quarn/QUARN1.ANS"), False, None, choose("I"), "-",
     r'fault step="Begin/2"',
     [r'event=fault file="{home}/QUARN1\.ANS" step="Begin/2" detail="cannot open .*"'], WHO),
    ("short-modem-file", lambda i: i.write("node0/MODEM.CFG", f"{BOARD}\r\n"), False, None,
     nothing, "-", r'fault step="ModCFG1: \[MODEM\.CFG\]"',
     [r'event=fault file="{node}/MODEM\.CFG" step="ModCFG1: \[MODEM\.CFG\]" '
      r'detail="Input past end of MODEM\.CFG" said="node 0 did not start: MODEM\.CFG in the '
      r'node directory {node}/: Input past end of MODEM\.CFG"'], (BOARD, "")),
    ("startup-stopped", lambda i: i.remove("data/Stuff.Dat"), False, None, nothing, "-",
     r'startup-stopped step="STUFF\.DAT is i/c\." file="{data}Stuff\.Dat"',
     [r'event=startup-stopped file="{data}Stuff\.Dat" step="STUFF\.DAT is i/c\." detail=".+" '
      r'said="node 0 did not start: Stuff\.Dat in ' + DATA_DIR + r' \({data}Stuff\.Dat\): '
      r'No such file or directory"'],
     (BOARD, "")),
    ("caller-not-found", lambda i: i.modem(name="Nobody Known"), False, None, nothing, "-",
     r'startup-stopped step="Unknown\." file="{data}NAMELIST\.DAT"',
     [r'event=caller-not-found file="{data}NAMELIST\.DAT" step="Unknown\." '
      r'detail="no line for Nobody Known" said="node 0 did not start: NAMELIST\.DAT in '
      + DATA_DIR + r' \({data}NAMELIST\.DAT\): no line for the caller \'Nobody Known\' '
      r'\(the name in MODEM\.CFG\)"'],
     ("Nobody Known", "")),
    ("players-created", lambda i: i.remove("data/PLAYERS.DAT"), False, None, nothing, "-",
     r'startup-stopped step="Unknown\." file="{data}PLAYERS\.DAT"',
     [r'event=players-created file="{data}PLAYERS\.DAT" step="Unknown\."',
      r'event=player-not-found file="{data}PLAYERS\.DAT" step="Unknown\." '
      r'detail="no record of Grimsby Toller" said="node 0 did not start: PLAYERS\.DAT in '
      + DATA_DIR + r' \({data}PLAYERS\.DAT\): the player \'Grimsby Toller\' is not in that '
      r'file \(it was missing, and has been created empty\)"'], WHO),
]


@pytest.mark.parametrize("setup, caller, env, drive, floors, end, events, who",
                         [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_the_log_line_of_every_way_a_visit_ends(run, demo, setup, caller, env, drive,
                                                floors, end, events, who):
    if caller:
        demo.modem(port=9)
    if setup:
        setup(demo)
    visit = run(demo, caller=caller, env=env or LOCAL_TERM)
    drive(visit)
    assert visit.finish(timeout=10) == 0
    fill = {"home": re.escape(str(demo.home.resolve())),
            "data": re.escape(str(demo.data.resolve()) + "/"),
            "node": re.escape(str(demo.path("node0").resolve())),
            "line": getattr(visit, "reported_line", "")}
    lines = log_lines(demo)
    wanted = [STAMP + e.format(**fill) for e in events]
    wanted.append(STAMP + f'visit board="{who[0]}" player="{who[1]}" floors={re.escape(floors)} '
                  f"end={end.format(**fill)}")
    assert len(lines) == len(wanted), lines
    for line, pattern in zip(lines, wanted):
        assert re.fullmatch(pattern, line), (line, pattern)


def read_only(inst):
    path = inst.path("quarn/QUARN.LOG")
    path.write_bytes(b"")
    path.chmod(stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)


def full_disk(inst):
    os.symlink("/dev/full", inst.path("quarn/QUARN.LOG"))


def a_directory(inst):
    inst.path("quarn/QUARN.LOG").mkdir()


def a_fifo_nobody_reads(inst):
    os.mkfifo(inst.path("quarn/QUARN.LOG"))


def without_file_overrides(tmp_path, monkeypatch):
    """The program started without the power to write a read-only file, which
    root otherwise has."""
    wrapper = tmp_path / "quarn-no-override"
    wrapper.write_text("#!/bin/sh\nexec setpriv --bounding-set -dac_override,-dac_read_search "
                       "--inh-caps -dac_override,-dac_read_search -- "
                       f"'{quarnkit.QUARN}' \"$@\"\n")
    wrapper.chmod(0o755)
    monkeypatch.setattr(quarnkit, "QUARN", wrapper)


@pytest.mark.parametrize("spoil", [a_directory, read_only, full_disk, a_fifo_nobody_reads],
                         ids=["a-directory", "read-only", "full-disk", "a-fifo"])
def test_a_log_that_cannot_be_written_leaves_the_visit_unchanged(run, demo, tmp_path,
                                                                 monkeypatch, spoil):
    if spoil is read_only and os.geteuid() == 0:
        without_file_overrides(tmp_path, monkeypatch)
    spoil(demo)
    floor_script(demo, "A short walk.")
    before = demo.players()
    visit = run(demo, env=LOCAL_TERM)
    choose("1")(visit)
    wait_re(visit, r"A short walk\.(?s:.*)--- Script completed\.")
    assert visit.finish(timeout=10) == 0
    after = demo.record(CALLER)
    assert column(after, "trips") == b"1 " and column(after, "marker") == b" "
    assert demo.players() != before  # the trip and its reward were saved
    log = demo.path("quarn/QUARN.LOG")
    assert log.is_dir() or log.is_symlink() or stat.S_ISFIFO(log.stat().st_mode) \
        or log.read_bytes() == b""
