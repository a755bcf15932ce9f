"""igmcheck, the script checker, run as an IGM author runs it: over a folder of
small scripts that each break one rule, over the demo's floors, and over a
floor it calls clean, which is then played through every branch."""
import hashlib
import os
import shutil
import subprocess
from pathlib import Path

import pytest

from quarnkit import DEMO, QUARN, Visit, copy_demo
from quarnkit.play import CURSOR, LOCAL_TERM, play

HERE = Path(__file__).resolve().parent
CASES = HERE / "igmcheck"
IGMCHECK = Path(os.environ.get("IGMCHECK", QUARN.parent / "igmcheck")).resolve()

# The exit status of each case: 2 when it holds an error, 1 for warnings only.
STATUS = {
    "AWARDS.IGM": 2, "LAWARDS.IGM": 2, "BADHEAD.IGM": 2, "BADLORD.IGM": 2, "TAB.IGM": 2,
    "TOOLONG.IGM": 2, "MID.IGM": 2, "PARTNER.IGM": 2, "WAIT.IGM": 2, "LOAD.IGM": 2,
    "NEEDS.IGM": 2, "SHORTC.ZOR": 2, "BLANK.LOR": 2, "ALONE.IGM": 2, "MACROS.IGM": 2,
    "TYPO.IGM": 1, "STRAY.IGM": 1, "DIALECT.IGM": 1, "LDIALECT.IGM": 1, "SHORT.IGM": 1, "LABELS.IGM": 1,
    "ENDS.IGM": 1, "LENDS.IGM": 1, "NEST.IGM": 1, "SECTIONS.IGM": 1,
}


def igmcheck(*args, cwd=CASES):
    return subprocess.run([str(IGMCHECK), *map(str, args)], cwd=cwd, capture_output=True,
                          timeout=30)


def folder_digest(folder):
    digest = hashlib.sha256()
    for path in sorted(Path(folder).rglob("*")):
        digest.update(str(path.relative_to(folder)).encode())
        if path.is_file():
            digest.update(path.read_bytes())
    return digest.hexdigest()


@pytest.mark.parametrize("name", sorted(STATUS))
def test_each_broken_script_gets_its_findings(name):
    result = igmcheck(name)
    assert result.stdout.decode() == (CASES / (name + ".out")).read_text()
    assert result.returncode == STATUS[name]
    assert result.stderr == b""


def test_every_case_has_its_status():
    files = {p.name for p in CASES.iterdir() if p.is_file() and p.suffix != ".out"}
    assert files == set(STATUS)


def test_quiet_gives_the_status_alone_and_nothing_is_written():
    before = folder_digest(CASES)
    assert igmcheck("--quiet", "NEST.IGM").stdout == b""
    assert igmcheck("--quiet", "NEST.IGM").returncode == 1
    assert igmcheck("--quiet", "TAB.IGM", "NEST.IGM").returncode == 2
    assert igmcheck(*sorted(STATUS)).returncode == 2
    assert folder_digest(CASES) == before


@pytest.mark.parametrize("option", [["--dialect", "host"], ["--dialect=host"]])
def test_the_dialect_option_reads_a_script_in_that_dialect(option):
    # The header says LORD; read as a host script it is refused at line 1.
    result = igmcheck(*option, "LAWARDS.IGM")
    assert result.stdout.decode().splitlines()[0].startswith(
        "LAWARDS.IGM:1: error: script error 6: ")
    assert result.returncode == 2


@pytest.mark.parametrize("args, status, stream", [
    (["--help"], 0, "stdout"), (["--version"], 0, "stdout"), ([], 2, "stderr"),
    (["--bogus", "TAB.IGM"], 2, "stderr"), (["--dialect", "dos", "TAB.IGM"], 2, "stderr"),
    (["TAB.IGM", "--dialect"], 2, "stderr"),
])
def test_command_line(args, status, stream):
    result = igmcheck(*args)
    assert result.returncode == status
    assert getattr(result, stream).startswith((b"igmcheck", b"usage: igmcheck"))
    assert (result.stdout if stream == "stderr" else result.stderr) == b""


def test_a_missing_file_is_an_error():
    result = igmcheck("NOSUCH.IGM")
    assert result.stdout.decode() == "NOSUCH.IGM: error: no such file\n1 errors, 0 warnings\n"
    assert result.returncode == 2


def test_the_demos_floors_are_clean():
    home = DEMO / "quarn"
    result = igmcheck(*sorted(p.name for p in home.iterdir()
                              if p.suffix.upper() in (".ZOR", ".LOR", ".IGM", ".TXT")), cwd=home)
    assert result.stdout.decode() == "0 errors, 0 warnings\n"
    assert result.returncode == 0


# The clean floor: its three choices between them run every line of both scripts, and a
# block whose test fails is passed over.
CHOICE_PROMPT = r"\(123\?\): " + CURSOR
END = r"--- Script completed\."


def test_the_clean_floor_is_clean():
    result = igmcheck("clean/CLEAN.ZOR")
    assert result.stdout.decode() == "0 errors, 0 warnings\n"
    assert result.returncode == 0


@pytest.mark.parametrize("choice, shown", [
    ("1", r"You took the first path\.(?s:.*)A bell rings\.(?s:.*)The end of the walk\."),
    ("2", r"The river path\.(?s:.*)Strong enough for the river\.(?s:.*)The end of the walk\."),
    ("3", r"A side room\.(?s:.*)The end of the walk\."),
])
def test_a_floor_it_calls_clean_plays_every_branch_without_a_script_error(tmp_path, choice,
                                                                         shown):
    inst = copy_demo(tmp_path / "bbs")
    for script in (CASES / "clean").iterdir():
        shutil.copy(script, inst.home / script.name)
    inst.write("quarn/IGMLIST.DAT", b"CLEAN\r\n")
    visit = Visit(inst, env=LOCAL_TERM)
    try:
        visit.expect("or X to exit: " + CURSOR, timeout=8)
        play(visit, [("floor", "1", CHOICE_PROMPT), ("branch", choice, shown + r"(?s:.*)" + END)])
        visit.finish()
        screen = visit.text()
    finally:
        visit.kill()
    assert "Script file:" not in screen and "Igm Script Error" not in screen
    assert "Never shown" not in screen


def write_folder(folder, files):
    folder.mkdir(parents=True, exist_ok=True)
    for name, lines in files.items():
        (folder / name).write_bytes(b"".join(line.encode() + b"\r\n" for line in lines))
    return folder


# A folder as an author keeps it: the control file's first script loads a second one;
# the elevator script is checked too; SPARE.IGM and OLD.IGM are reached by nothing.
FOLDER = {
    "HELLO.ZOR": ["Zorvane IGM Script", "Hello", "HELLO1.IGM"],
    "HELLO1.IGM": ["ZORVANE IGM SCRIPT: Hello", "Hi.", "/LOAD:HELLO2.IGM"],
    "HELLO2.IGM": ["ZORVANE IGM SCRIPT: Hello2", "/PASUE"],
    "igmlist.txt": ["ZORVANE IGM SCRIPT: Lift", "1 - Hello"],
    "SPARE.IGM": ["ZORVANE IGM SCRIPT: Spare", "Nothing loads me."],
    "OLD.IGM": ["ZORVANE IGM SCRIPT: Old", "/WAIT:0"],
    "README.TXT": ["not a script"],
}
UNREACHED = ("note: no control file or /LOAD: reaches this script (a /LOAD: whose name "
             "macros build may); checked in the dialect of its header")


def test_a_folder_is_checked_as_a_home_directory(tmp_path):
    write_folder(tmp_path / "igms", FOLDER)
    result = igmcheck("igms", cwd=tmp_path)
    assert result.stdout.decode().splitlines() == [
        'igms/HELLO2.IGM:2: warning: no command begins "/PASUE": the line is shown as text; '
        "did you mean /PAUSE?",
        "igms/OLD.IGM: " + UNREACHED,
        "igms/OLD.IGM:2: error: script error 28: Wait seconds must be from 1 to 20.",
        "igms/SPARE.IGM: " + UNREACHED,
        "1 errors, 1 warnings",
    ]
    assert result.returncode == 2
    assert result.stderr == b""


@pytest.mark.parametrize("drop, status", [
    (["OLD.IGM"], 1),                  # the warning is left
    (["OLD.IGM", "HELLO2.IGM"], 2),    # HELLO1.IGM now loads a script that does not exist
])
def test_a_folders_exit_status_ignores_its_notes(tmp_path, drop, status):
    folder = write_folder(tmp_path / "igms", FOLDER)
    for name in drop:
        (folder / name).unlink()
    result = igmcheck("--quiet", str(folder))
    assert (result.stdout, result.returncode) == (b"", status)


def test_a_folder_of_notes_only_is_clean(tmp_path):
    write_folder(tmp_path / "igms", {"SPARE.IGM": FOLDER["SPARE.IGM"]})
    result = igmcheck("igms/", cwd=tmp_path)
    assert result.stdout.decode().splitlines() == [
        "igms/: note: no control file and no elevator script in the folder",
        "igms/SPARE.IGM: " + UNREACHED,
        "0 errors, 0 warnings",
    ]
    assert result.returncode == 0


def test_the_demo_folder_is_clean():
    result = igmcheck(DEMO / "quarn")
    assert result.stdout.decode() == "0 errors, 0 warnings\n"
    assert result.returncode == 0


# A run gives one award: igmcheck warns where one path meets a second, and is quiet
# where each branch gives one.
@pytest.mark.parametrize("lines, warned", [
    (["/MONEY:1", "Between them, text.", "/EXPER:1"], [4]),
    (["/LABEL", "/MONEY:1", "/LOOP"], [3]),
    (["/LABEL", "/CHOICE:2", "/1CHOICE", "/MONEY:1", "/GOTO:DONE", "/2CHOICE", "/EXPER:1",
      "DONE"], []),
    (["/RANDOM:2", "/1RANDOM", "/FIGHTS:1", "/HALT", "/2RANDOM", "/GIVEITEM:3"], []),
    (["/MALE", "/MONEY:1", "/ENDSEX", "/FEMALE", "/EXPER:1", "/ENDSEX"], []),
    (["/MALE", "/MONEY:1", "/ENDSEX", "/ADULT", "/EXPER:1", "/ENDADULT"], [6]),
])
def test_a_second_award_on_one_path_is_a_warning(tmp_path, lines, warned):
    write_folder(tmp_path, {"A.IGM": ["ZORVANE IGM SCRIPT: Awards", *lines]})
    result = igmcheck("A.IGM", cwd=tmp_path)
    out = result.stdout.decode().splitlines()
    assert out[-1] == "0 errors, %d warnings" % len(warned)
    assert [int(line.split(":")[1]) for line in out[:-1]] == warned
    assert all(": warning: " in line and "script error 1" in line for line in out[:-1])
    assert result.returncode == (1 if warned else 0)
