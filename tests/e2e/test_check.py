"""quarn --check against the demo installation, whole and in spoilt forms: one
line per file with its resolved path and OK or what is wrong, the floors'
scripts as FILE:LINE, exit 0/1/2, and not one byte written anywhere."""
import os
import re
import subprocess

import pytest

from quarnkit import QUARN, crlf_lines

ARGS = ("N0", "#../quarn/")


def tree(inst):
    """Every file and folder of the installation, with bytes and times."""
    out = {}
    for path in sorted(inst.root.rglob("*")):
        info = path.lstat()
        out[str(path.relative_to(inst.root))] = (
            path.read_bytes() if path.is_file() else None, info.st_mtime_ns, info.st_mode)
    return out


def check(inst, *args, cwd=None):
    return subprocess.run([str(QUARN), "--check", *args], cwd=cwd or inst.node,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=30,
                          env={"PATH": "/usr/bin:/bin", "HOME": str(inst.root)})


def mark_inside(inst, record):
    with open(inst.path("data/PLAYERS.DAT"), "r+b") as f:
        f.seek((record - 1) * 240 + 36 + 12)
        f.write(b"+")


def bad_loaded_script(inst):
    inst.write("quarn/MOSSGAT2.IGM", crlf_lines("The riddle", "/UNLOAD"))


# id, set-up, exit status, lines that must appear (patterns; {root} filled in)
CASES = [
    ("players missing", lambda i: i.remove("data/PLAYERS.DAT"), 1,
     [r"{root}/data/PLAYERS\.DAT: error: No such file or directory: a visit creates it empty, "
      r"then stops \(the player \"Grimsby Toller\" is not in it\)"]),
    ("settings missing", lambda i: i.remove("quarn/QuarnIgm.Cfg"), 0,
     [r"{root}/quarn/QuarnIgm\.Cfg: warning: missing or short: a visit writes a default "
      r"\(3 trips a day\)", r"0 errors, 1 warnings: a visit would start"]),
    ("host configuration missing", lambda i: i.remove("node0/ZORVANE.CFG"), 1,
     [r"{root}/node0/ZORVANE\.CFG: error: No such file or directory"]),
    ("caller not in namelist", lambda i: i.modem(name="Nobody Known"), 1,
     [r"{root}/data/NAMELIST\.DAT: error: no line for the caller \"Nobody Known\" "
      r"\(the name in MODEM\.CFG\)"]),
    ("floor script with a bad header", lambda i: i.write("quarn/MOSSGAT1.IGM", "xx\r\n"), 1,
     [r"{root}/quarn/MOSSGATE\.ZOR: floor 1: 1 errors, 0 warnings",
      r"{root}/quarn/MOSSGAT1\.IGM:1: error: script error 6: .*",
      r"{root}/quarn/TIDEWELL\.LOR: OK \(floor 2\)"]),
    ("a /LOAD: script with a bad header", bad_loaded_script, 1,
     [r"{root}/quarn/MOSSGAT2\.IGM:1: error: script error 6: .*"]),
    ("floor without a control file", lambda i: i.remove("quarn/TIDEWELL.LOR"), 1,
     [r"{root}/quarn/TIDEWELL: error: floor 2: no control file TIDEWELL\.ZOR or TIDEWELL\.LOR "
      r"\(script error 14 when it is chosen\)"]),
    ("floor list missing", lambda i: i.remove("quarn/IGMLIST.DAT"), 1,
     [r"{root}/quarn/IGMLIST\.DAT: error: No such file or directory"]),
    ("player marked inside", lambda i: mark_inside(i, 2), 0,
     [r"{root}/data/PLAYERS\.DAT: warning: the player \"Grimsby Toller\" \(record 2\) is marked "
      r"inside: .*\(quarn --clear-inside\)"]),
    ("no time left", lambda i: i.write("node0/TimeLeft.0", " 0 \r\n 30 \r\n"), 0,
     [r"{root}/node0/TimeLeft\.0: warning: 0:30 left: less than a minute, a visit ends at once"]),
]


def test_the_demo_installation_checks_clean(demo):
    before = tree(demo)
    result = check(demo, *ARGS)
    assert result.returncode == 0, result
    root = str(demo.root)
    assert result.stdout.decode().splitlines() == [
        f"{root}/quarn: OK (the home directory ../quarn/)",
        f'{root}/node0/ZORVANE.CFG: OK (data directory "..\\data\\")',
        f'{root}/node0/MODEM.CFG: OK (caller "Wendel Ashgrove", a local session)',
        f"{root}/node0/TimeLeft.0: OK (45:00 left)",
        f"{root}/data/Stuff.Dat: OK",
        f'{root}/data/NAMELIST.DAT: OK (caller "Wendel Ashgrove" is "Grimsby Toller")',
        f'{root}/data/PLAYERS.DAT: OK (the player "Grimsby Toller", record 2)',
        f"{root}/quarn/QuarnIgm.Cfg: OK (3 trips a day)",
        f"{root}/quarn/IGMLIST.DAT: OK (2 floors)",
        f"{root}/quarn/igmlist.txt: OK (the elevator script)",
        f"{root}/quarn/MOSSGATE.ZOR: OK (floor 1)",
        f"{root}/quarn/TIDEWELL.LOR: OK (floor 2)",
        "0 errors, 0 warnings: a visit would start"]
    assert result.stderr == b""
    assert tree(demo) == before


@pytest.mark.parametrize("setup, code, wanted", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_a_spoilt_installation_is_told_and_left_as_it_is(demo, setup, code, wanted):
    setup(demo)
    before = tree(demo)
    result = check(demo, *ARGS)
    out = result.stdout.decode("latin-1")
    assert result.returncode == code, out
    lines = out.splitlines()
    for pattern in wanted:
        full = pattern.format(root=re.escape(str(demo.root)))
        assert any(re.fullmatch(full, line) for line in lines), (full, out)
    assert re.fullmatch(r"\d+ errors, \d+ warnings: a (visit or a floor would stop|visit would "
                        r"start)", lines[-1])
    assert tree(demo) == before  # nothing created, written or touched


def test_a_misspelt_home_is_named_as_written(demo):
    result = check(demo, "N0", "#../Quarn-Lift/")
    assert result.returncode == 1
    assert result.stdout.decode().splitlines()[0] == (
        f"{demo.root}/Quarn-Lift: error: the home directory ../Quarn-Lift/ (from the command "
        "line): No such file or directory")


def test_with_a_drop_file_the_node_files_stay_in_memory(demo):
    for name in ("MODEM.CFG", "TimeLeft.0"):
        demo.remove(f"node0/{name}")
    os.link(demo.node / "ZORVANE.CFG", demo.node / "ZORVANE.3")
    demo.write("DOOR32.SYS", crlf_lines("0", "0", "38400", "Stonewall BBS", "1", "Ida Fenwick",
                                        "Wendel Ashgrove", "100", "20", "1", "3"))
    before = tree(demo)
    result = check(demo, "--dropfile", "../DOOR32.SYS", "#../quarn/")
    out = result.stdout.decode()
    assert result.returncode == 0, out
    root = demo.root
    assert f'{root}/DOOR32.SYS: OK (caller "Wendel Ashgrove", 20 minutes, node 3)' in out
    assert (f'{root}/node0/MODEM.3: OK (caller "Wendel Ashgrove", a local session, in memory '
            "from the drop file)") in out
    assert f"{root}/node0/TimeLeft.3: OK (20:00 left, in memory from the drop file)" in out
    assert tree(demo) == before


@pytest.mark.parametrize("args, message", [
    (("N0",), r"quarn: --check: the command line names no home directory \(#\): .*"),
    ((), r"quarn: --check: the command line names no node \(N\): .*"),
])
def test_a_command_line_without_node_or_home_is_a_usage_error(demo, args, message):
    result = check(demo, *args)
    assert result.returncode == 2 and result.stdout == b""
    assert re.fullmatch(message + "\n", result.stderr.decode()), result.stderr
