"""The layer check on tiny trees: a clean one passes, each forbidden edge fails
naming its file and line."""

import os
import subprocess
import sys

import pytest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

# A tree that keeps the layers, with every allowance the table makes.
CLEAN = {
    "session/doorsession.h": '#include "session/random.h"\n',
    "session/random.h": "",
    "platform/platform.h": '#include "platform/files.h"\n',
    "platform/files.h": "",
    "platform/linux/files.cpp": '#include "platform/files.h"\n#include "session/random.h"\n',
    "door/state.h": "#include <string>\n",
    "door/colourout.h": '#include "door/state.h"\n',
    "door/colourout.cpp": '#include "door/colourout.h"\n#include "hostdata/state.h"\n'
    '#include "session/doorsession.h"\n',
    "hostdata/state.h": "#include <array>\n",
    "door/colourout_test.cpp": '#include "support/fakes.h"\n#include "colourout.h"\n',
    "script/state.h": '#include "door/state.h"\n',
    "script/runner.cpp": '#include "fault/reports.h"\n#include "door/colourout.h"\n',
    "fault/reports.h": "",
    "checker/check.cpp": '#include "script/state.h"\n#include "fault/reports.h"\n',
    "cli/options.cpp": '#include "startup/startup.h"\n#include "checker/check.h"\n',
    "startup/startup.h": "",
    "main.cpp": '#include "cli/options.h"\n#include "platform/platform.h"\n',
    "igmcheck.cpp": '#include "checker/check.h"\n',
}


def Run(tree, tmp_path):
    for relative, text in tree.items():
        path = tmp_path / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return subprocess.run([sys.executable, CHECKER, str(tmp_path)], capture_output=True, text=True)


def test_a_tree_that_keeps_the_layers_passes(tmp_path):
    result = Run(CLEAN, tmp_path)
    assert (result.returncode, result.stdout) == (0, "")


@pytest.mark.parametrize(
    "relative, text, reason",
    [
        ("platform/fakes.cpp", '#include "fault/fault.h"\n', "higher layer fault"),
        ("platform/linux/kit.cpp", '#include "door/seriallink.h"\n', "higher layer door"),
        # State has no exemption: each layer's state.h is as high as its folder.
        ("session/doorsession.h", '#include "door/state.h"\n', "higher layer door"),
        ("session/doorsession.h", '#include "platform/platform.h"\n', "higher layer platform"),
        ("door/colourout.cpp", '#include "script/state.h"\n', "higher layer script"),
        ("hostdata/state.h", '#include "door/state.h"\n', "higher layer door"),
        ("door/colourout_test.cpp", '#include "script/state.h"\n', "higher layer script"),
        ("door/state.h", '#include "door/colourout.h"\n', "only other state headers"),
        ("door/colourout.cpp", '#include "support/fakes.h"\n', "for tests only"),
        ("script/runner.cpp", '#include "checker/check.h"\n', "higher layer checker"),
        ("checker/check.cpp", '#include "startup/startup.h"\n', "higher layer startup"),
        ("door/colourout.cpp", '#include "gadgets/thing.h"\n', "no layer"),
    ],
)
def test_one_forbidden_include_fails_naming_file_and_line(tmp_path, relative, text, reason):
    tree = dict(CLEAN)
    tree[relative] = tree.get(relative, "") + "\n// a comment\n" + text
    result = Run(tree, tmp_path)
    assert result.returncode == 1
    lines = result.stdout.splitlines()
    assert len(lines) == 1, result.stdout
    line_number = tree[relative].count("\n")
    assert lines[0].startswith(f"{tmp_path / relative}:{line_number}: ")
    assert reason in lines[0]


def test_a_missing_directory_is_an_error(tmp_path):
    result = subprocess.run([sys.executable, CHECKER, str(tmp_path / "none")], capture_output=True)
    assert result.returncode == 2
