"""quarn --try DIR: an author's folder played under a pseudo-terminal on a
throw-away installation, the folder itself never written."""
import re
import subprocess
import time
from pathlib import Path

import pytest

from quarnkit import QUARN, Installation, crlf_lines, folder_state, number, record, try_visit

REPO = Path(__file__).resolve().parents[2]
COMPLETED = "--- Script completed."
OUT_OF_TURNS = "out of turns"


def write_folder(folder, own_lists=False):
    """A host floor that adds a news line and a LORD floor; with own_lists, the
    folder's own floor list, elevator script and a settings file allowing no trip."""
    folder.mkdir()
    files = {
        "GARDEN.ZOR": crlf_lines("Zorvane IGM Script", "`2The Test Garden", "GARDEN1.IGM"),
        "GARDEN1.IGM": crlf_lines("ZORVANE IGM SCRIPT: Garden", "`2You stand in the test garden.",
                                  "/NEWS:`2|A walked through the test garden. "),
        "Cellar.lor": crlf_lines("Lord IGM Script", "`4The Test Cellar", "CELLAR1.IGM"),
        "CELLAR1.IGM": crlf_lines("LORD IGM SCRIPT: Cellar", "`4The cellar is damp and dark."),
    }
    if own_lists:
        files["igmlist.dat"] = crlf_lines("CELLAR.LOR", "GARDEN")
        files["IGMLIST.TXT"] = crlf_lines("ZORVANE IGM SCRIPT: Mine", "`3My own lift: 1 cellar, 2 garden")
        files["QuarnIgm.Cfg"] = crlf_lines("settings", "no trips at all", "0")
    for name, data in files.items():
        (folder / name).write_bytes(data)
    return folder


def kept_folder(report):
    """The installation the report names."""
    match = re.search(r"kept in\n  (\S+)\n", report)
    assert match, report
    return Path(match.group(1))


@pytest.fixture
def trying(tmp_path, started):
    """Starts --try visits, killed at the end of the test."""
    return lambda folder, *options: started(try_visit, tmp_path, folder, *options)


def play(visit, floor, listed):
    """Chooses a floor at the prompt, once the elevator shows the `listed`
    lines, and plays it to its end; the report."""
    visit.expect("Choose a floor", timeout=10)
    for line in listed:
        assert line in visit.text(), visit.dump()
    visit.keys(f"{floor}\r")
    visit.expect(COMPLETED, timeout=10)
    assert OUT_OF_TURNS not in visit.text(), visit.dump()
    assert visit.finish(timeout=10) == 0
    return visit.last_screen_text()


def test_a_floor_is_played_and_the_report_shows_its_news_and_record(tmp_path, trying):
    folder = write_folder(tmp_path / "my igms")
    before = folder_state(folder)

    # The control files found, in the order of their names, are the floors.
    report = play(trying(folder, "--keep"), 2, ["  1   -- The Test Cellar  (Cellar.lor)",
                                      "  2   -- The Test Garden  (GARDEN.ZOR)"])

    kept = kept_folder(report)
    assert kept.parent == tmp_path / "tmp"
    news = (kept / "data/NEWS.TXT").read_bytes()
    assert news.endswith(b"`2TESTER WALKED THROUGH THE TEST GARDEN.\r\n"), news
    assert f"{kept}/data/NEWS.TXT (1 new)\n    `2TESTER WALKED THROUGH THE TEST GARDEN.\n" in report
    played = record(Installation(kept), "Tester")
    assert number(played, "trips") == 1
    assert f"{kept}/data/PLAYERS.DAT, record 1 (Tester: level 1" in report
    assert f"visit log:     {kept}/quarn/QUARN.LOG\n" in report
    assert re.search(r'\n    \S+ \S+ node=0 visit board="IGM Tester" player="Tester" '
                     r'floors=GARDEN\.ZOR end=completed\n', report), report
    assert folder_state(folder) == before


def test_five_runs_in_a_row_each_get_their_floor(tmp_path, trying):
    # The folder's own settings allow no trip at all: the sandbox's must win.
    folder = write_folder(tmp_path / "igms", own_lists=True)
    before = folder_state(folder)
    kept = set()
    for run, (floor, shown) in enumerate([(1, "cellar is damp"), (2, "test garden"),
                                          (1, "cellar is damp"), (2, "test garden"),
                                          (1, "cellar is damp")]):
        options = ("--utf8",) if run == 2 else ()
        visit = trying(folder, "--keep", *options)
        visit.expect("My own lift", timeout=10)
        visit.keys(f"{floor}\r")
        visit.expect(shown, timeout=10)
        visit.expect(COMPLETED, timeout=10)
        assert OUT_OF_TURNS not in visit.text(), visit.dump()
        assert visit.finish(timeout=10) == 0
        kept.add(kept_folder(visit.last_screen_text()))
    assert len(kept) == 5
    assert folder_state(folder) == before


@pytest.mark.parametrize("args, says", [
    (["--try", "{missing}"], "is not a folder"),
    (["--try", "{scripts}"], "holds no control file (*.ZOR, *.LOR) and no IGMLIST.DAT"),
    (["--try", "{scripts}", "N0", "#x"], "no command line after it"),
    (["--dropfile", "door32.sys", "--try", "{scripts}"], "it takes no --dropfile"),
    (["--try", "{scripts}", "--record", "{missing}/a.visit"], "cannot write the recording"),
    (["--record", "a.visit", "N0", "#x"], "--keep, --record and --replay go with --try DIR"),
])
def test_what_cannot_be_played_is_one_line_and_status_2(tmp_path, args, says):
    scripts = tmp_path / "scripts"
    scripts.mkdir()
    (scripts / "A1.IGM").write_bytes(crlf_lines("ZORVANE IGM SCRIPT: A", "hello"))
    temp = tmp_path / "tmp"
    temp.mkdir()
    names = {"missing": tmp_path / "missing", "scripts": scripts}
    result = subprocess.run([str(QUARN)] + [a.format(**names) for a in args], capture_output=True,
                            timeout=20, stdin=subprocess.DEVNULL, env={"TMPDIR": str(temp)})
    assert result.returncode == 2
    assert result.stdout == b""
    lines = result.stderr.decode().splitlines()
    assert len(lines) == 1 and lines[0].startswith("quarn: ") and says in lines[0], lines
    assert list(temp.iterdir()) == []


def test_without_keep_the_installation_goes_and_keys_at_their_end_hang_up_at_once(tmp_path):
    folder = write_folder(tmp_path / "igms")
    # The garden script would wait at its end for Enter; the keys run out first.
    (folder / "GARDEN1.IGM").write_bytes(crlf_lines("ZORVANE IGM SCRIPT: Garden",
                                                    "`2You stand in the test garden.", "/PAUSE"))
    temp = tmp_path / "tmp"
    temp.mkdir()
    for keys in (b"2\r", b""):
        started = time.monotonic()
        result = subprocess.run([str(QUARN), "--try", str(folder)], input=keys,
                                capture_output=True, timeout=60, env={"TMPDIR": str(temp)})
        # Well under the two minutes a waiting prompt gives a caller.
        assert time.monotonic() - started < 20
        report = result.stdout.decode()
        assert result.returncode == 0, result.stderr
        assert "throw-away installation, removed now (--keep keeps it)\n" in report, report
        floors = "GARDEN.ZOR" if keys else "-"
        assert f"floors={floors} end=carrier\n" in report, report
        assert list(temp.iterdir()) == []


def test_make_try_plays_the_folder_with_the_built_program(tmp_path):
    if not (QUARN.parent / "CMakeCache.txt").is_file():
        pytest.skip(f"{QUARN} is not in a CMake build tree")
    folder = write_folder(tmp_path / "igms")
    temp = tmp_path / "tmp"
    temp.mkdir()
    # Keys from a pipe: the visit runs headless and takes them as local keys.
    result = subprocess.run(["make", "-s", "-C", str(REPO), "try", f"IGM={folder}",
                             f"BUILD={QUARN.parent}", "JOBS=2"], input=b"2\r", capture_output=True,
                            timeout=600, env={"PATH": "/usr/bin:/bin", "TMPDIR": str(temp)})
    assert result.returncode == 0, result.stderr.decode()
    kept = kept_folder(result.stdout.decode())
    assert number(record(Installation(kept), "Tester"), "trips") == 1

    usage = subprocess.run(["make", "-s", "-C", str(REPO), "try", f"BUILD={QUARN.parent}"],
                           capture_output=True, timeout=600)
    assert usage.returncode != 0
    assert b"make try IGM=DIR" in usage.stdout + usage.stderr
