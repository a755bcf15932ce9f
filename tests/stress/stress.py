#!/usr/bin/python3
"""make stress: build/quarn against a board of 1,000 players, with callers on
socket pairs handed over as descriptor 9. Visits at once, signals and hang-ups
at random moments, a caller who never reads, input floods and every byte value
at every kind of prompt; after each try the player's record and the records
around it are checked. One line per case, then the same as a table.

SEED=n repeats a run's random choices (the moments themselves still depend on
the machine). The exit status is 1 when a case lost anything it should not.
"""
import argparse
import datetime
import os
import random
import shutil
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import caller  # noqa: E402
import cases  # noqa: E402
import fixture  # noqa: E402
import records  # noqa: E402
import sweeps  # noqa: E402


class Run:
    def __init__(self, quarn, work, seed):
        self.quarn = Path(quarn).resolve()
        self.work = Path(work).resolve()
        self.seed = seed
        if self.work.exists():
            shutil.rmtree(self.work)
        self.work.mkdir(parents=True)
        self.master = self.work / "master"
        self.players = fixture.build_master(self.master, seed)


def report(tally, lines):
    print(tally.line(), flush=True)
    lines.append(tally)
    return tally


def run_all(run):
    """The long, mostly waiting cases in the background; the rest meanwhile."""
    done = []
    lock = threading.Lock()

    def keep(make):
        tally = make()
        with lock:
            report(tally, done)

    background = [lambda: cases.case_non_reader(run),
                  lambda: sweeps.case_flood(run, "the floor menu", 0),
                  lambda: sweeps.case_flood(run, "/INPUT:", 1)]
    background += [lambda p=p, i=i: sweeps.case_every_byte(run, *p, i)
                   for i, p in enumerate(sweeps.PROMPTS)]
    with ThreadPoolExecutor(len(background) + 5) as pool:
        waiting = [pool.submit(keep, make) for make in background]
        keep(lambda: cases.case_concurrent(run))
        front = [pool.submit(keep, make) for make in (
            lambda: cases.case_signal(run, signal.SIGKILL),
            lambda: cases.case_signal(run, signal.SIGTERM),
            lambda: cases.case_hangups(run),
            lambda: records.case_two_nodes(run),
            lambda: records.case_players_cut(run))]
        for job in front + waiting:
            job.result()
    order = ["50 players", "SIGKILL", "SIGTERM", "hang-up", "one player on two nodes",
             "PLAYERS.DAT cut", "a caller who never",
             "8 MB input flood at the floor", "8 MB input flood at /INPUT", "every byte"]
    return sorted(done, key=lambda t: next(i for i, o in enumerate(order) if t.name.startswith(o)))


def build_name(quarn):
    try:
        commit = subprocess.run(["git", "-C", str(HERE), "describe", "--always", "--dirty"],
                                capture_output=True, text=True, timeout=10).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        commit = ""
    return f"{quarn} of the tree at commit {commit or 'unknown'}"


def watchdog(seconds):
    """The whole run is bounded: past the budget every child is killed."""
    def expire():
        print(f"stress: over the budget of {seconds} s; killing every visit", flush=True)
        caller.kill_all()
        os._exit(2)

    timer = threading.Timer(seconds, expire)
    timer.daemon = True
    timer.start()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quarn", default=str(HERE / "../../build/quarn"))
    parser.add_argument("--work", default=str(HERE / "../../build/stress-run"))
    parser.add_argument("--budget", type=int, default=600, help="seconds for the whole run")
    args = parser.parse_args()
    seed = int(os.environ.get("SEED") or random.SystemRandom().randrange(1, 10**6))
    print(f"stress: seed {seed} (SEED={seed} repeats it); {build_name(args.quarn)}", flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    watchdog(args.budget)
    began = time.monotonic()
    try:
        tallies = run_all(Run(args.quarn, args.work, seed))
    finally:
        caller.kill_all()
    took = time.monotonic() - began
    print(f"\nmeasured {datetime.date.today().isoformat()} in {took:.0f} s, seed {seed}, "
          f"{build_name(args.quarn)}\n")
    print("| case | tries | what held | what was lost |\n|---|---|---|---|")
    for tally in tallies:
        print(tally.row())
    return 1 if any(t.failed() for t in tallies) else 0


if __name__ == "__main__":
    sys.exit(main())
