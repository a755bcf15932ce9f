"""Fixtures for driving the real quarn binary; the helpers are in the quarnkit package."""
import os

import pytest

from quarnkit import DEFAULT_ARGS, QUARN, Visit, copy_demo


@pytest.fixture
def demo(tmp_path):
    """A fresh copy of the demo installation."""
    return copy_demo(tmp_path / "bbs")


@pytest.fixture(scope="session", autouse=True)
def quarn_binary():
    if not QUARN.is_file() or not os.access(QUARN, os.X_OK):
        pytest.exit(f"no quarn binary at {QUARN} (set $QUARN or build it)", returncode=2)
    return QUARN


@pytest.fixture
def started():
    """started(make, ...) starts a visit with make(...) (Visit, ChannelVisit,
    a helper of the test); every one still running at the end of the test is
    killed."""
    visits = []

    def start(make, *args, **kwargs):
        visit = make(*args, **kwargs)
        visits.append(visit)
        return visit

    yield start
    for visit in visits:
        visit.kill()


@pytest.fixture
def run(started):
    """Starts Visits, killed at the end of the test as `started` kills them."""
    def start(inst, args=DEFAULT_ARGS, caller=False, env=None):
        return started(Visit, inst, args, caller=caller, env=env)

    return start
