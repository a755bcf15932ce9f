"""Golden visits: `quarn --try DIR --record FILE` played at a terminal, then
`--replay FILE` run headless against the folder as it is now, and the demo's
own golden visits replayed."""
import subprocess
import time
from pathlib import Path

import pytest

from quarnkit import DEMO, QUARN, crlf_lines, try_visit

GOLDEN = DEMO / "golden"


def write_folder(folder):
    """A floor that draws a random number, waits four seconds, asks a question
    and pauses: what a recording must pin down (seed, clock, keys)."""
    folder.mkdir()
    files = {
        "SHOP.ZOR": crlf_lines("Zorvane IGM Script", "`2The Test Shop", "SHOP1.IGM"),
        "SHOP1.IGM": crlf_lines(
            "ZORVANE IGM SCRIPT: Shop",
            # Random colours and a random section: only the seed gives them again.
            "`&The `&shopkeeper `&rolls `&a `&die `&on |Y.",
            "/RANDOM:3", "/1RANDOM", "`7It shows one.", "/GOTO:;ROLLED",
            "/2RANDOM", "`7It shows two.", "/GOTO:;ROLLED", "/3RANDOM", "`7It shows three.",
            ";ROLLED",
            "/WAIT:4",
            "/LABEL",
            "/INPUT:Your name",
            "`7Welcome, |N. You have |F gold.",
            "/PAUSE",
            "`7Good day."),
    }
    for name, data in files.items():
        (folder / name).write_bytes(data)
    return folder


def replay(folder, recording, temp, stdin=b"X\rX\r"):
    """Runs --replay with no terminal and junk on standard input (never read)."""
    started = time.monotonic()
    result = subprocess.run([str(QUARN), "--try", str(folder), "--replay", str(recording)],
                            input=stdin, capture_output=True, timeout=60,
                            env={"TMPDIR": str(temp)})
    return result, time.monotonic() - started


@pytest.fixture
def recorded(tmp_path):
    """A visit of the shop played at a pseudo-terminal and recorded."""
    folder = write_folder(tmp_path / "igms")
    recording = tmp_path / "shop.visit"
    visit = try_visit(tmp_path, folder, "--record", str(recording))
    try:
        visit.expect("Choose a floor", timeout=10)
        visit.keys("1\r")
        visit.expect("Your name", timeout=20)
        visit.keys("Mo\r")
        visit.expect("press", timeout=10)
        visit.keys("\r")
        visit.expect("Good day.", timeout=10)
        assert visit.finish(timeout=20) == 0
        took = visit.elapsed()
    finally:
        visit.kill()
    return folder, recording, tmp_path / "tmp", took


def test_a_recorded_visit_replays_the_same_at_once_and_leaves_nothing(recorded):
    folder, recording, temp, took = recorded
    text = recording.read_text()
    lines = text.splitlines()
    assert lines[0] == "quarn-recording 1" and lines[-1] == "end"
    assert f"folder {folder}" in lines
    assert any(line.startswith("seed -") for line in lines)
    # The keys sit where they were typed, after the output that asked for them.
    assert "key M\nout M\\xDE\\x08\nkey o\n" in text, text
    assert any("Welcome, Mo. You have" in line for line in lines), text
    # The /WAIT: moved the clock by four seconds, at the point of the output.
    clocks = [line for line in lines if line.startswith("clock ")]
    assert len(clocks) >= 2, text
    assert took >= 4
    assert list(temp.iterdir()) == []

    result, elapsed = replay(folder, recording, temp)
    assert result.returncode == 0, result.stdout + result.stderr
    assert result.stdout.decode() == f"quarn --replay: {recording}: the caller is sent the same\n"
    assert elapsed < 2, elapsed
    assert list(temp.iterdir()) == []


@pytest.mark.parametrize("change, recorded_line, now_line, made_by", [
    # A text changed: the new line and the script line that wrote it.
    (("`7Welcome, |N.", "`7Hello, |N."), "Welcome, Mo. You have",
     "now:      Hello, Mo. You have", "made by:  SHOP1.IGM:16"),
    # The same text in another colour: the bytes are shown as well.
    (("`7Good day.", "`2Good day."), "Good day.", "now:      Good day.", "SHOP1.IGM:18"),
    # The question has gone: the recorded keys no longer fit, the visit ends.
    (("/INPUT:Your name", ""), "(Your name): Mo", "now:      (a blank line)", "SHOP1.IGM:15"),
])
def test_a_changed_script_fails_the_replay_with_the_first_difference(
        recorded, change, recorded_line, now_line, made_by):
    folder, recording, temp, _ = recorded
    script = folder / "SHOP1.IGM"
    script.write_bytes(script.read_bytes().replace(change[0].encode(), change[1].encode()))
    result, elapsed = replay(folder, recording, temp)
    out = result.stdout.decode()
    assert result.returncode == 1, out + result.stderr.decode()
    assert f"quarn --replay: {recording}: the caller is sent something else\n" in out
    recorded_row = next(line for line in out.splitlines() if line.startswith("  recorded: "))
    now_row = next(line for line in out.splitlines() if line.startswith("  now: "))
    assert recorded_line in recorded_row, out
    assert now_line in now_row, out
    if recorded_row == now_row.replace("now:     ", "recorded:"):
        assert "  recorded bytes: " in out and "  now bytes: " in out, out
    if made_by:
        assert made_by in out, out
    assert elapsed < 2, elapsed
    assert list(temp.iterdir()) == []


@pytest.mark.parametrize("content, says", [
    (None, "no recording {file} (no such file)"),
    (b"", "{file} is not a recording (empty)"),
    (b"hello\n", '{file} is not a recording (line 1: no "quarn-recording 1" first)'),
    (b"quarn-recording 1\nseed -1\nout abc\n", 'the recording was cut short'),
    (b"quarn-recording 1\nseed -1\nfly away\nend\n", "line 3: an unknown line"),
])
def test_what_is_no_recording_is_status_2_and_one_line(tmp_path, content, says):
    folder = write_folder(tmp_path / "igms")
    recording = tmp_path / "broken.visit"
    if content is not None:
        recording.write_bytes(content)
    temp = tmp_path / "tmp"
    temp.mkdir()
    result, _ = replay(folder, recording, temp)
    assert result.returncode == 2
    assert result.stdout == b""
    lines = result.stderr.decode().splitlines()
    assert len(lines) == 1 and lines[0].startswith("quarn: --replay: "), lines
    assert says.format(file=recording) in lines[0], lines
    assert list(temp.iterdir()) == []


@pytest.mark.parametrize("golden", sorted(p.name for p in GOLDEN.glob("*.visit")))
def test_the_demo_golden_visits_replay_the_same(tmp_path, golden):
    temp = tmp_path / "tmp"
    temp.mkdir()
    result, elapsed = replay(DEMO / "quarn", GOLDEN / golden, temp, stdin=b"")
    assert result.returncode == 0, result.stdout.decode() + result.stderr.decode()
    assert elapsed < 5, elapsed


def test_the_demo_keeps_golden_visits():
    assert len(list(GOLDEN.glob("*.visit"))) >= 3
