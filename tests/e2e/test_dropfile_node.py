"""The node number from the drop file: taken when no N item comes before the
home item (the N of "quarn" in the home path is none), an N item given first
wins (with a warning when it disagrees), and a node outside 0-99 stops before
any visit with the line named."""
import os
import re
import subprocess

import pytest

from quarnkit import QUARN, copy_demo, crlf_lines

BOARD_NAME = "Wendel Ashgrove"


def door32(node):
    return crlf_lines("0", "0", "38400", "Stonewall BBS 2.0", "1", "Ida Fenwick", BOARD_NAME,
                      "100", "20", "1", node)


def door_sys(node):
    lines = ["0"] * 31
    lines[0], lines[3], lines[9], lines[18] = "COM0:", node, BOARD_NAME, "20"
    return crlf_lines(*lines)


def run(inst, args):
    """A headless local visit that leaves the floor menu at once."""
    return subprocess.run([str(QUARN), *args], cwd=inst.node, input=b"X\r\r",
                          capture_output=True, timeout=30,
                          env={"PATH": "/usr/bin:/bin", "HOME": str(inst.root)})


# id, drop file, command line after the options, node the visit runs, warning
CASES = [
    ("door32 node, home holds an N", door32("3"), ("#../quarn/",), 3, None),
    ("door.sys node", door_sys("3"), ("#../quarn/",), 3, None),
    ("N item agrees", door32("3"), ("N3", "#../quarn/"), 3, None),
    ("N item disagrees and wins", door32("3"), ("N0", "#../quarn/"), 0,
     r"quarn: warning: the command line's node 0 wins over node 3 of drop file \S+DOOR.SYS "
     r"line 11\n"),
]


@pytest.mark.parametrize("drop, args, node, warning", [c[1:] for c in CASES],
                         ids=[c[0] for c in CASES])
def test_the_node_comes_from_the_drop_file_unless_given_first(tmp_path, drop, args, node,
                                                              warning):
    inst = copy_demo(tmp_path / "bbs")
    for name in ("MODEM.CFG", "TimeLeft.0"):
        inst.remove(f"node0/{name}")
    os.link(inst.node / "ZORVANE.CFG", inst.node / "ZORVANE.3")
    inst.write("DOOR.SYS", drop)
    result = run(inst, ["--dropfile", str(inst.path("DOOR.SYS")), *args])
    assert result.returncode == 0, result
    err = result.stderr.decode("latin-1")
    if warning is None:
        assert "warning" not in err, err
    else:
        assert re.match(warning, err), err
    modem, left = ("MODEM.CFG", "TimeLeft.0") if node == 0 else ("MODEM.3", "TimeLeft.3")
    assert sorted(os.listdir(inst.node)) == sorted(["ZORVANE.CFG", "ZORVANE.3", modem, left])
    log = inst.read("quarn/QUARN.LOG").decode("latin-1")
    assert re.search(rf" node={node} visit board=\"{BOARD_NAME}\" .* end=left", log), log


@pytest.mark.parametrize("drop, line", [(door32("100"), 11), (door32("x1"), 11),
                                        (door_sys("-2"), 4)])
def test_a_drop_file_node_outside_0_to_99_is_exit_2_naming_the_line(tmp_path, drop, line):
    inst = copy_demo(tmp_path / "bbs")
    inst.write("DOOR.SYS", drop)
    before = sorted(os.listdir(inst.node))
    result = run(inst, ["--dropfile", "../DOOR.SYS", "#../quarn/"])
    assert result.returncode == 2
    assert re.fullmatch(rf"quarn: drop file \.\./DOOR\.SYS line {line}: the node \S+ is no node "
                        r"number from 0 to 99\n", result.stderr.decode()), result.stderr
    assert sorted(os.listdir(inst.node)) == before
    assert not inst.path("quarn/QUARN.LOG").exists()
