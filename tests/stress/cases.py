"""The cases of the stress run. Each case has its own copy of the installation
(a Bench) and its own players, so cases run side by side; every try of a case
ends with its player's record, and the records no try of the case touched,
checked against the fixture."""
import random
import signal
import statistics
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from itertools import count

import checks
from caller import CURSOR, Visit
from fixture import FLOOR_NUMBER, PLAYERS, copy_installation, make_node
from quarnkit.players import record_at, records
from tally import Tally, judge_neighbours, judge_record, judge_status

FLOOR_PROMPT = b"to exit: "
MB = 1 << 20


class Bench:
    def __init__(self, run, name, rng):
        self.run = run
        self.rng = rng
        self.root = copy_installation(run.master, run.work / name)
        self.players_path = self.root / "data/PLAYERS.DAT"
        self.original = run.players
        self._free = list(range(PLAYERS))
        rng.shuffle(self._free)
        self.used = set()
        self._lock = threading.Lock()
        self._visits = count()

    def take(self):
        with self._lock:
            player = self._free.pop()
            self.used.add(player)
            return player

    def visit(self, player, minutes=30, seconds=0):
        # A node number has two digits at most; each visit has its own
        # directory, so numbers repeat only between visits far apart.
        n = next(self._visits)
        node = n % 99 + 1
        node_dir = make_node(self.root, n, node, player, minutes, seconds)
        return Visit(self.run.quarn, node_dir, node, node_dir / "quarn.out")

    def before(self, player):
        return records(self.original)[player]

    def now(self, player=None):
        data = self.players_path.read_bytes()
        return data if player is None else record_at(data, player)

    def finish(self, tally, v, player, wait=10.0, wanted=(0,)):
        """Judges a visit that is ending: its status, its record, the rest."""
        status = v.status if v.status is not None else v.wait_end(wait, read=False)
        if status is None:
            v.kill()
        judge_status(tally, status, wait, wanted)
        data = self.now()
        after = record_at(data, player)
        kind = judge_record(tally, self.before(player), after, session_end_ran=status == 0)
        judge_neighbours(tally, self.original, data, self.used)
        v.close()
        return status, kind, after


def start(bench, tally, player, counted=True, **node):
    if counted:
        tally.try_started()
    v = bench.visit(player, **node)
    if not v.wait_exec():
        tally.lose("did not start")
    return v


def at_floor(v, floor=None, marker=None, timeout=15.0):
    """To the floor menu's prompt, or into a floor up to its first prompt."""
    if not v.expect(FLOOR_PROMPT, CURSOR, timeout=timeout):
        return False
    if floor is None:
        return True
    return v.send(b"%d\r" % FLOOR_NUMBER[floor]) and v.expect(marker, CURSOR, timeout=timeout)


def walk(v, timeout=15.0, gate=None):
    """A whole visit: floor 1, its /PAUSE, /INPUT: and /CHOICE:, its end.
    gate, when given, is called at the floor menu before the floor is taken."""
    steps = [((b"to continue: ", CURSOR), b"\r"), ((b"Speak", CURSOR), b"hello\r"),
             ((b"12?", CURSOR), b"2\r")]
    if not at_floor(v, timeout=timeout):
        return False
    if gate is not None:
        gate()
    if not v.send(b"1\r"):
        return False
    for parts, answer in steps:
        if not v.expect(*parts, timeout=timeout) or not v.send(answer):
            return False
    return v.expect(b"Script completed", timeout=timeout)


def case_concurrent(run):
    t = Tally("50 players at once, and 10 players on two nodes each")
    b = Bench(run, "concurrent", random.Random(run.seed))
    jobs = [(b.take(), 1) for _ in range(50)]
    jobs += [(p, 2) for p in (b.take() for _ in range(10)) for _ in range(2)]
    durations, statuses = [], {}

    def all_inside():
        now = b.now()
        t.check("all 60 players marked inside at once",
                all(checks.marked(record_at(now, p)) for p, _ in jobs))

    # Every visit waits at the floor menu until all are there.
    barrier = threading.Barrier(len(jobs), action=all_inside, timeout=60)

    def gate():
        try:
            barrier.wait()
        except threading.BrokenBarrierError:
            t.lose("not all at the floor menu within 60 s")

    def one(job):
        v = start(b, t, job[0])
        t.check("walk completed", walk(v, timeout=30, gate=gate))
        status = v.wait_end(30)
        if status is None:
            v.kill()
        judge_status(t, status, 30)
        durations.append(time.monotonic() - v.started)
        statuses.setdefault(job[0], []).append(status)
        v.close()

    with ThreadPoolExecutor(len(jobs)) as pool:
        list(pool.map(one, jobs))
    _judge_shared(b, t, dict(jobs), statuses)
    t.note(f"median visit {statistics.median(durations):.2f} s")
    return t


def _judge_shared(b, t, shares, statuses):
    """After visits side by side: each record, with one or two trips in it."""
    data = b.now()
    for player, share in shares.items():
        after = record_at(data, player)
        judge_record(t, b.before(player), after, all(s == 0 for s in statuses[player]))
        grew = checks.trips(after) - checks.trips(b.before(player))
        t.check("trips counted", 1 <= grew <= share, f"trips went up by {grew}")
    judge_neighbours(t, b.original, data, b.used)


def case_signal(run, sig, tries=100, parallel=16):
    """A moment is a delay of up to 2 ms after start (start-up, record
    marking) or the arrival of a random byte of the visit's output (the
    menus, the prompts, the floor, the session end after the last byte)."""
    name = signal.Signals(sig).name
    t = Tally(f"{name} at {tries} random moments")
    b = Bench(run, name.lower(), random.Random(run.seed + sig))
    size = _walk_size(b)
    moments = [("after", b.rng.uniform(0.0, 0.002)) if b.rng.random() < 0.2 else
               ("byte", b.rng.randint(1, size)) for _ in range(tries)]
    landed = {"in start-up": 0, "inside the visit": 0, "after the end": 0}

    lock = threading.Lock()

    def one(moment):
        where = _signal_try(b, t, sig, moment)
        with lock:
            landed[where] += 1

    # The start-up moments one at a time: side by side, the timers slip.
    for moment in moments:
        if moment[0] == "after":
            one(moment)
    with ThreadPoolExecutor(parallel) as pool:
        list(pool.map(one, [m for m in moments if m[0] == "byte"]))
    t.note("landed " + ", ".join(f"{n} {where}" for where, n in landed.items()))
    return t


def _signal_try(b, t, sig, moment):
    """One visit with `sig` at `moment`; where the signal landed."""
    player = b.take()
    v = start(b, t, player)
    fired = threading.Event()

    def fire():
        if v.proc.poll() is None:
            fired.set()
            v.signal(sig)

    timer = threading.Timer(moment[1] if moment[0] == "after" else 3600.0, fire)
    timer.start()
    if moment[0] == "byte":
        v.trigger = (moment[1], fire)
    walk(v)
    v.wait_end(15)
    timer.cancel()
    timer.join()
    wanted = (0, -sig) if sig == signal.SIGKILL else (0,)
    if v.status == -sig and b.now(player) == b.before(player):
        wanted = (-sig,)  # before the handlers: nothing was taken yet
    status, kind, after = b.finish(t, v, player, wanted=wanted)
    if status == -signal.SIGKILL and checks.marked(after):
        t.lose("marker left set, visit's reward lost (no session end after SIGKILL)",
               expected=True)
    if not fired.is_set():
        return "after the end"
    return "in start-up" if kind == "untouched" else "inside the visit"


def _walk_size(b):
    """Bytes a whole visit sends the caller (a visit that is not a try)."""
    scratch = Tally("calibration")
    player = b.take()
    v = start(b, scratch, player)
    walk(v)
    v.wait_end(15)
    b.finish(scratch, v, player)
    return max(len(v.got), 1)


def case_hangups(run, tries=20, parallel=10):
    t = Tally(f"hang-up at {tries} random moments of output")
    b = Bench(run, "hangup", random.Random(run.seed + 100))
    total = _long_output_size(b)
    t.note(f"output of {total // 1024} KiB cut at random bytes")
    cuts = [b.rng.randint(1, total) for _ in range(tries)]

    def one(cut):
        player = b.take()
        v = start(b, t, player)
        if at_floor(v) and v.send(b"%d\r" % FLOOR_NUMBER["LONGROAD"]):
            begin, deadline = len(v.got), time.monotonic() + 30
            while len(v.got) - begin < cut and not v.eof and time.monotonic() < deadline:
                v.pump(0.05)
        v.hang_up()
        status, kind, after = b.finish(t, v, player, wait=20)
        if status == 0 and kind == "saved":
            t.check("trip counted", checks.trips(after) == checks.trips(b.before(player)) + 1)

    with ThreadPoolExecutor(parallel) as pool:
        list(pool.map(one, cuts))
    return t


def _long_output_size(b):
    """Bytes the long floor sends when the caller reads it all (not a try)."""
    scratch = Tally("calibration")
    player = b.take()
    v = start(b, scratch, player)
    if at_floor(v) and v.send(b"%d\r" % FLOOR_NUMBER["LONGROAD"]):
        begin = len(v.got)
        v.expect(b"Script completed", timeout=60)
        size = len(v.got) - begin
    else:
        size = 100_000
    v.close()
    return max(size, 1)


def case_non_reader(run, limit=100.0):
    t = Tally("a caller who never reads")
    b = Bench(run, "nonreader", random.Random(run.seed + 200))
    t.note(f"time limit 1:10 left, {limit:.0f} s allowed")

    def one(how):
        player = b.take()
        v = start(b, t, player, minutes=1, seconds=10)
        if at_floor(v):
            if how == "long floor":
                v.send(b"%d\r" % FLOOR_NUMBER["LONGROAD"])
            else:
                _stuff(v, b"?\r", limit / 4)
        status, kind, after = b.finish(t, v, player, wait=limit)
        if checks.marked(after):
            t.lose("marker left set")

    with ThreadPoolExecutor(2) as pool:
        list(pool.map(one, ["'?' at the floor menu", "long floor"]))
    return t


def _stuff(v, data, seconds):
    """Sends `data` over and over without reading, until nothing more goes in
    for two seconds (the program stopped reading) or the time is up."""
    v.sock.setblocking(False)
    deadline, stuck_since = time.monotonic() + seconds, None
    while time.monotonic() < deadline and v.proc.poll() is None:
        try:
            v.sock.send(data)
            stuck_since = None
        except BlockingIOError:
            stuck_since = stuck_since or time.monotonic()
            if time.monotonic() - stuck_since > 2.0:
                break
            time.sleep(0.01)
        except OSError:
            break
    v.sock.setblocking(True)
