"""A visit cut short at the floor prompt (the caller hangs up, or the board
sends SIGTERM or SIGHUP) still ends through the session end: the record is
saved with the in-program marker cleared, and the exit code is 0."""
import signal
import socket

import pytest

from quarnkit import CALLER


def hang_up(visit):
    visit.sock.shutdown(socket.SHUT_WR)


@pytest.mark.parametrize("remote, cut", [
    (True, hang_up),
    (True, lambda visit: visit.child.kill(signal.SIGTERM)),
    (True, lambda visit: visit.child.kill(signal.SIGHUP)),
    (False, lambda visit: visit.child.kill(signal.SIGTERM)),
], ids=["caller-closes", "sigterm", "sighup", "sigterm-local"])
def test_cut_short_visit_ends_through_session_end(run, demo, remote, cut):
    if remote:
        demo.modem(port=9)
    before = demo.record(CALLER)
    visit = run(demo, caller=remote)
    visit.expect("to exit:", timeout=8)
    assert demo.record(CALLER)[48:49] == b"+"
    cut(visit)
    assert visit.finish(timeout=3) == 0
    after = demo.record(CALLER)
    assert after[48:49] == b" "
    # Saved at the end: the trip reward changed money or experience.
    assert (after[15:23], after[66:74]) != (before[15:23], before[66:74])
