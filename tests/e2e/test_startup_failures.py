"""Start-up failures: what the sysop reads on the local screen. The caller is on
the socket pair, as on a real board, and must see none of the reports."""
import pytest

from quarnkit import DEFAULT_ARGS

NOTE = [
    "Note: You must now pass a node number to Zorvane, in the",
    "      form Nx.  such as ZORVANE N0 (for a single-node bbs) or",
    "      ZORVANE N1, ZORVANE N2, ZORVANE N3, ZORVANE N18 and",
    "      so on.  Read the .docs for info on setting this up.",
]
CLEAR_SCREEN = b"\x1b[1;1H\x1b[2J\x1b[1;1H"

# id, file removed, command line, rows 1.. of the local screen, whether every
# other row is blank, least run time (the reports pause 2 seconds), bytes the
# caller receives.
CASES = [
    ("no-stuff-dat", "data/Stuff.Dat", DEFAULT_ARGS,
     ["Error Encountered:", "Possible: STUFF.DAT is i/c."], True, 1.9, b""),
    ("no-namelist", "data/NAMELIST.DAT", DEFAULT_ARGS,
     ["No Name Found", "Possible: Unknown."], False, 1.9, CLEAR_SCREEN),
    # (the home directory must hold no letter n: the first N anywhere is the node)
    ("no-node", None, ("#../lift/",), NOTE, True, 0, b""),
    ("empty-command-line", None, (), NOTE, True, 0, b""),
]


def snapshot(inst):
    """Every file but the visit log (test_visit_log.py reads that)."""
    return {p.relative_to(inst.root): p.read_bytes()
            for p in sorted(inst.root.rglob("*")) if p.is_file() and p.name != "QUARN.LOG"}


@pytest.mark.parametrize("removed, args, rows, blank_elsewhere, least, caller",
                         [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_startup_failure_report(run, demo, removed, args, rows, blank_elsewhere,
                                least, caller):
    demo.modem(port=9)
    if removed:
        demo.remove(removed)
    files = snapshot(demo)
    visit = run(demo, args, caller=True)
    visit.expect(rows[-1])
    shot = visit.local()
    assert visit.finish() == 0
    assert [shot.row(n) for n in range(1, len(rows) + 1)] == rows, shot.dump()
    if blank_elsewhere:
        assert all(shot.row(n) == "" for n in range(len(rows) + 1, 26)), shot.dump()
    if rows == NOTE:
        assert shot.colours_of("Note:") == {(15, 0)}
    assert visit.elapsed() >= least
    assert bytes(visit.caller_bytes) == caller
    # No record was loaded, so nothing was saved; no file was created either.
    assert snapshot(demo) == files
