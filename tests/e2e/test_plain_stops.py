"""A start-up stop told in plain words: after the screen has been given back,
one line on standard error naming the file as the sysop wrote it and the
system's reason; the same line headless, and in QUARN.LOG when the home
directory is known. The report on the screen itself is unchanged (see
test_startup_failures.py)."""
import os
import re
import subprocess

import pexpect
import pytest

from quarnkit import QUARN, environment, spawn_quarn

RMCUP = b"\x1b[?1049l"  # xterm's end of the alternate screen: the screen given back
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[()][A-Z0-9]|[>=])")
NODE = r"in the node directory {node}/"
DATA = r"in the data directory \"\.\.\\data\\\" of ZORVANE\.CFG record 6 \({data}/{name}\)"


def players_unreadable(inst):
    inst.remove("data/PLAYERS.DAT")
    inst.path("data/PLAYERS.DAT").mkdir()  # opens as nothing (root reads any file)


# id, set-up, command line, the line (a pattern; {home}, {node}, {data}, {name} filled in),
# whether QUARN.LOG gets it
CASES = [
    ("misspelt home", None, ("N0", "#../Quarn-Lift/"),
     r"the home directory \.\./Quarn-Lift/ \(from the command line\): No such file or directory",
     False),
    ("misspelt home, backslashes", None, ("N0", "#..\\LIFT"),
     r"the home directory \.\.\\LIFT \(from the command line\): No such file or directory", False),
    ("no # item", None, ("N0",),
     r"no home directory on the command line: the # item is missing \(quote it in a shell: "
     r"'#/srv/bbs/quarn/'\)", False),
    ("modem file missing", lambda i: i.remove("node0/MODEM.CFG"), ("N0", "#../quarn/"),
     r"MODEM\.CFG " + NODE + r": No such file or directory", True),
    ("time-left file missing", lambda i: i.remove("node0/TimeLeft.0"), ("N0", "#../quarn/"),
     r"TimeLeft\.0 " + NODE + r": No such file or directory", True),
    ("players missing", lambda i: i.remove("data/PLAYERS.DAT"), ("N0", "#../quarn/"),
     r"PLAYERS\.DAT " + DATA + r": the player \"Grimsby Toller\" is not in that file "
     r"\(it was missing, and has been created empty\)", True),
    ("players unreadable", players_unreadable, ("N0", "#../quarn/"),
     r"PLAYERS\.DAT " + DATA + r": Is a directory", True),
    ("caller not in namelist", lambda i: i.modem(name="Nobody Known"), ("N0", "#../quarn/"),
     r"NAMELIST\.DAT " + DATA + r": no line for the caller \"Nobody Known\" "
     r"\(the name in MODEM\.CFG\)", True),
    ("data directory missing", lambda i: os.rename(i.data, i.root / "gone"), ("N0", "#../quarn/"),
     r"the data directory \"\.\.\\data\\\" of ZORVANE\.CFG record 6 \({root}/data\): "
     r"No such file or directory", True),
]


def the_line(inst, pattern):
    name = re.search(r"^(?:the )?(\S+)", pattern)[1].replace("\\", "")
    fill = {"node": re.escape(str(inst.node.resolve())), "root": re.escape(str(inst.root)),
            "data": re.escape(str(inst.data.resolve())), "name": re.escape(name)}
    return r"quarn: node 0 did not start: " + pattern.format(**fill)


def at_a_terminal(inst, args):
    """Standard input, output and error all the sysop's terminal, as a board's
    local console. What the terminal got after the screen was given back."""
    child = spawn_quarn(inst, args, environment(inst, "xterm"))
    out = child.read()  # to the end: the program has closed the terminal
    child.wait()
    assert child.exitstatus == 0
    return out[out.rindex(RMCUP) + len(RMCUP):] if RMCUP in out else out


def headless(inst, args, tmp_path):
    err = tmp_path / "stderr.txt"
    with open(err, "wb") as stream:
        result = subprocess.run([str(QUARN), *args], cwd=inst.node, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=stream, timeout=30,
                                env=environment(inst, "xterm"))
    assert result.returncode == 0
    return err.read_bytes()


@pytest.mark.parametrize("where", ["terminal", "headless"])
@pytest.mark.parametrize("setup, args, pattern, logged", [c[1:] for c in CASES],
                         ids=[c[0] for c in CASES])
def test_a_startup_stop_is_one_plain_line(demo, tmp_path, where, setup, args, pattern, logged):
    if setup:
        setup(demo)
    got = at_a_terminal(demo, args) if where == "terminal" else headless(demo, args, tmp_path)
    # At a terminal the report stays on the screen given back; the line comes last.
    text = ESCAPES.sub("", got.decode("latin-1")).replace("\r\n", "\n")
    line = the_line(demo, pattern)
    assert text.endswith("\n") and text.count("quarn:") == 1, text
    assert re.fullmatch(line, text.splitlines()[-1]), (text, line)
    log = demo.path("quarn/QUARN.LOG")
    if logged:
        said = text.splitlines()[-1][len("quarn: "):].replace('"', "'")
        assert f'said="{said}"' in log.read_text("latin-1")
    else:
        assert not log.exists() or "said=" not in log.read_text("latin-1")


def test_a_visit_that_starts_says_nothing_after_the_screen(demo):
    child = spawn_quarn(demo, ("N0", "#../quarn/"), environment(demo, "xterm"))
    child.expect("Choose a floor", timeout=10)
    child.send(b"X\r")
    child.expect(r"\[ENTER\]", timeout=10)
    child.send(b"\r")
    rest = child.read()
    child.wait()
    assert child.exitstatus == 0
    assert RMCUP in rest and b"quarn:" not in rest[rest.rindex(RMCUP):]
