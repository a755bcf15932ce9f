"""Files that are not what they should be: a pipe or a device in place of an
installation file, a script far larger than memory allows, DOS names that only
DOS would have opened. Each visit ends as its report says, the record saved."""
import os
import stat

import pytest

import quarnkit
from quarnkit import CALLER, MARKER_AT

HEADER = b"ZORVANE IGM SCRIPT: Files\r\n"


def marker(inst):
    return inst.record(CALLER)[MARKER_AT:MARKER_AT + 1]


def fifo(path):
    path.unlink(missing_ok=True)
    os.mkfifo(path)


def igmlist_fifo(inst):
    fifo(inst.home / "igmlist.txt")


def igmlist_device(inst):
    (inst.home / "igmlist.txt").unlink()
    (inst.home / "igmlist.txt").symlink_to("/dev/zero")


def news_fifo(inst):
    inst.script("/NEWS:the news goes nowhere", "after")
    fifo(inst.data / "NEWS.TXT")


# id, what is put in place, what the local screen then shows
CASES = [
    ("igmlist-is-a-pipe", igmlist_fifo, "IGM SCRIPT FILE COULD NOT BE OPENED"),
    ("igmlist-is-dev-zero", igmlist_device, "IGM SCRIPT FILE COULD NOT BE OPENED"),
    ("news-is-a-pipe", news_fifo, "Error Encountered:"),
]


@pytest.mark.parametrize("setup, shown", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_a_file_that_is_no_regular_file_cannot_be_opened(run, demo, setup, shown):
    setup(demo)
    visit = run(demo)
    visit.expect(shown, timeout=10)
    visit.keys(b"\r")  # the script error report waits for Enter
    assert visit.finish(timeout=10) == 0
    assert marker(demo) == b" "


def test_a_script_larger_than_memory_allows_is_error_15(run, demo, tmp_path, monkeypatch):
    # 256 MB of zero bytes: one line that no memory limit of 64 MB could hold.
    with open(demo.home / "igmlist.txt", "wb") as script:
        script.write(HEADER)
        script.truncate(256 << 20)
    limited = tmp_path / "limited-quarn"
    limited.write_text(f'#!/bin/sh\nulimit -v {64 << 10}\nexec "{quarnkit.QUARN}" "$@"\n')
    limited.chmod(limited.stat().st_mode | stat.S_IXUSR)
    monkeypatch.setattr(quarnkit, "QUARN", limited)
    demo.modem(port=9)  # the caller gets the whole report, however it scrolls
    visit = run(demo, caller=True)
    visit.expect(caller=b"LINE LENGTH EXCEEDS 254 CHARACTERS", timeout=30)
    visit.expect(caller=b"[Enter]: ")
    # What is shown of the line is what was kept of it.
    assert len(visit.caller_bytes) < 16 << 10
    visit.caller_send(b"\r")
    assert visit.finish(timeout=10) == 0
    assert marker(demo) == b" "


def test_names_are_opened_as_dos_opened_them(run, demo):
    # A floor name longer than 8.3 finds the 8.3 file; the control file's
    # script name ends in a blank.
    demo.write("quarn/IGMLIST.DAT", "MOSSGATEWAY\r\nTIDEWELL\r\n")
    zor = demo.read("quarn/MOSSGATE.ZOR").split(b"\r\n")
    zor[2] = b"MOSSGAT1.IGM "
    demo.write("quarn/MOSSGATE.ZOR", b"\r\n".join(zor))
    demo.write("quarn/MOSSGAT1.IGM", HEADER + b"Inside the floor of the long name\r\n")
    demo.script("The floors")
    visit = run(demo)
    visit.expect("Choose a floor", timeout=8)
    visit.keys(b"1\r")
    visit.expect("Inside the floor of the long name")
    visit.expect("--- Script completed.")
    assert visit.finish() == 0
    assert marker(demo) == b" "
