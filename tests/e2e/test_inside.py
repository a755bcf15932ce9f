"""quarn --inside lists the players whose records carry the in-program marker;
quarn --clear-inside NAME blanks one with a single one-byte positioned write
and logs it; an unknown name is exit 1 and one line."""
import re
import subprocess

import pytest

from quarnkit import QUARN

ARGS = ("N0", "#../quarn/")
MARKER = 36 + 12  # character 13 of the marker column


def tool(inst, *args, trace=None):
    command = [str(QUARN), *args, *ARGS]
    if trace:
        command = ["strace", "-f", "-e", "trace=pwrite64,write", "-o", str(trace), *command]
    return subprocess.run(command, cwd=inst.node, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=30, env={"PATH": "/usr/bin:/bin", "HOME": str(inst.root)})


def mark(inst, *records):
    with open(inst.path("data/PLAYERS.DAT"), "r+b") as f:
        for record in records:
            f.seek((record - 1) * 240 + MARKER)
            f.write(b"+")


@pytest.mark.parametrize("marked, lines", [
    ((), ["0 players marked inside in {players}"]),
    ((2,), ["Grimsby Toller (record 2)", "1 player marked inside in {players}"]),
    ((4, 1), ["Quickthorn (record 1)", "Hob Lantern (record 4)",
              "2 players marked inside in {players}"]),
])
def test_inside_lists_the_marked_players(demo, marked, lines):
    mark(demo, *marked)
    before = demo.players()
    result = tool(demo, "--inside")
    assert result.returncode == 0 and result.stderr == b""
    players = str(demo.data.resolve() / "PLAYERS.DAT")
    assert result.stdout.decode().splitlines() == [line.format(players=players) for line in lines]
    assert demo.players() == before
    assert not demo.path("quarn/QUARN.LOG").exists()


def test_clear_inside_blanks_one_marker_with_one_positioned_write(demo, tmp_path):
    mark(demo, 2, 3)
    before = demo.players()
    trace = tmp_path / "trace" if subprocess.run(["which", "strace"],
                                                 capture_output=True).returncode == 0 else None
    result = tool(demo, "--clear-inside", "grimsby TOLLER", trace=trace)
    assert result.returncode == 0, result
    after = demo.players()
    changed = [i for i in range(len(before)) if before[i] != after[i]]
    assert changed == [240 + MARKER] and after[240 + MARKER:240 + MARKER + 1] == b" "
    if trace:
        writes = [line for line in trace.read_text().splitlines() if "pwrite64(" in line]
        assert len(writes) == 1 and re.search(r'pwrite64\(\d+, " ", 1, 288\)\s+= 1', writes[0])
    log = demo.read("quarn/QUARN.LOG").decode().splitlines()
    assert len(log) == 1 and re.fullmatch(
        r'\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node=0 event=marker-cleared file="' +
        re.escape(str(demo.data.resolve() / "PLAYERS.DAT")) +
        r'" detail="player grimsby TOLLER record 2"', log[0]), log
    assert tool(demo, "--inside").stdout.decode().splitlines()[0] == "Nettle (record 3)"


@pytest.mark.parametrize("name, code, stream, line", [
    ("Nobody Known", 1, "stderr", 'quarn: --clear-inside: no player "Nobody Known" in {players}'),
    ("Quickthorn", 0, "stdout", "Quickthorn (record 1) is not marked inside: nothing written"),
])
def test_clear_inside_of_an_unknown_or_unmarked_player_writes_nothing(demo, name, code, stream,
                                                                      line):
    before = demo.players()
    result = tool(demo, "--clear-inside", name)
    assert result.returncode == code
    players = str(demo.data.resolve() / "PLAYERS.DAT")
    got = result.stderr if stream == "stderr" else result.stdout
    assert got.decode() == line.format(players=players) + "\n"
    assert (result.stdout if stream == "stderr" else result.stderr) == b""
    assert demo.players() == before
    assert not demo.path("quarn/QUARN.LOG").exists()


def test_a_missing_player_file_is_one_line_and_not_created(demo):
    demo.remove("data/PLAYERS.DAT")
    for option in (("--inside",), ("--clear-inside", "Grimsby Toller")):
        result = tool(demo, *option)
        assert result.returncode == 1
        assert re.fullmatch(r"quarn: --(clear-)?inside: cannot open .*PLAYERS\.DAT: No such file "
                            r"or directory\n", result.stderr.decode()), result.stderr
        assert not demo.path("data/PLAYERS.DAT").exists()
