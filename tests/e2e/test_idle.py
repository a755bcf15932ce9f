"""A node waiting for its caller at a prompt uses no measurable CPU."""
import os
import time

from test_local_visit import leave_at_floor_prompt

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def test_waiting_at_the_floor_prompt_uses_under_one_percent_cpu(run, demo):
    visit = run(demo)
    visit.expect("Choose a floor", timeout=8)
    used, started = cpu_seconds(visit.child.pid), time.monotonic()
    visit.drain(10)  # the clock still ticks and redraws row 25 meanwhile
    used = cpu_seconds(visit.child.pid) - used
    assert used < 0.01 * (time.monotonic() - started), f"{used:.3f} s of CPU in 10 s"
    assert leave_at_floor_prompt(visit) == 0
