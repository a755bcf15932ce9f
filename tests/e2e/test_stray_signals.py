"""A stray signal whose default would end the process without a fault ends the
visit as a hang-up does: the trip reward saved, the marker cleared, exit 0 and
the visit logged as a lost carrier."""
import signal

import pytest

from quarnkit.play import LOCAL_TERM, reward_on_top
from quarnkit import CALLER, column

STRAY = ["SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGPROF", "SIGXCPU", "SIGPWR",
         "SIGSTKFLT"]


@pytest.mark.parametrize("name", [n for n in STRAY if hasattr(signal, n)])
def test_a_stray_signal_ends_the_visit_as_a_hang_up(run, demo, name):
    before = demo.record(CALLER)
    visit = run(demo, env=LOCAL_TERM)
    visit.expect("to exit:", timeout=8)
    assert column(demo.record(CALLER), "marker") == b"+"
    visit.child.kill(getattr(signal, name))
    assert visit.finish(timeout=10) == 0
    after = demo.record(CALLER)
    assert column(after, "marker") == b" "
    assert reward_on_top(before, after)
    log = demo.read("quarn/QUARN.LOG").decode("latin-1").splitlines()
    assert log[-1].endswith(" end=carrier"), log
