"""Cases of the player file under a visit's feet: the same player on two nodes
at once, and PLAYERS.DAT cut down or removed while a visit is inside. Each
checks what QUARN.LOG says of it: a record already marked inside at start-up,
a save that found no record (and a visit line that claims no save)."""
import random
import re
from concurrent.futures import ThreadPoolExecutor

import checks
from cases import Bench, at_floor, start, walk
from caller import CURSOR
from checks import RECORD
from fixture import player_name
from tally import Tally, judge_neighbours, judge_record, judge_status

LINE = re.compile(r'\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node=\d+ '
                  r'(visit board="[^"]*" player="[^"]*" floors=\S+ end=\S+.*'
                  r'|event=[a-z-]+ file="[^"]*"( step="[^"]*")?( detail="[^"]*")?)')


def log_lines(b):
    path = b.root / "quarn/QUARN.LOG"
    return path.read_bytes().decode("latin-1").splitlines() if path.exists() else []


def events_for(lines, what, player):
    """The event lines of that kind whose detail names the player."""
    name = player_name(player)
    return [line for line in lines if f" event={what} " in line and f"of {name}" in line]


def visits_of(lines, player):
    name = player_name(player)
    return [line for line in lines if " visit " in line and f'player="{name}"' in line]


def judge_log_lines(t, lines):
    """Every line of QUARN.LOG whole: nodes writing at once never mix them."""
    torn = [line for line in lines if not LINE.fullmatch(line)]
    t.check("log lines whole", not torn, "torn log line")
    if torn:
        t.example("torn log line", torn[0][:120])


def leave(v):
    """X at the floor prompt, Enter at the goodbye."""
    return v.send(b"X\r") and v.expect(b"[ENTER]", CURSOR, timeout=15) and v.send(b"\r")


def case_two_nodes(run, pairs=10):
    """The second visit starts while the first is inside: its start-up finds
    the marker and logs it; the marker is never read, so both visits run and
    the last to save wins."""
    t = Tally(f"one player on two nodes, {pairs} times")
    b = Bench(run, "twonodes", random.Random(run.seed + 400))

    def pair(_):
        player = b.take()
        first = start(b, t, player)
        inside = at_floor(first)
        t.check("first visit inside", inside and checks.marked(b.now(player)))
        second = start(b, t, player)
        t.check("second visit walked", walk(second, timeout=30))
        t.check("first visit left", leave(first))
        for v in (first, second):
            status = v.wait_end(30)
            if status is None:
                v.kill()
            judge_status(t, status, 30)
            v.close()
        after = b.now(player)
        judge_record(t, b.before(player), after, session_end_ran=True)
        grew = checks.trips(after) - checks.trips(b.before(player))
        t.check("trip kept by the last save", grew in (0, 1), f"trips went up by {grew}")
        return player

    with ThreadPoolExecutor(pairs) as pool:
        players = list(pool.map(pair, range(pairs)))
    lines = log_lines(b)
    judge_log_lines(t, lines)
    for player in players:
        found = events_for(lines, "marked-inside", player)
        t.check("marked-inside logged once", len(found) == 1,
                f"marked-inside logged {len(found)} times")
        t.check("both visits logged", len(visits_of(lines, player)) == 2)
    t.check("no save missed", not any(" event=record-not-saved " in line for line in lines))
    judge_neighbours(t, b.original, b.now(), b.used)
    return t


def _cut_at_record(b, player):
    with open(b.players_path, "r+b") as f:
        f.truncate(player * RECORD)


def _cut_to_nothing(b, player):
    with open(b.players_path, "r+b") as f:
        f.truncate(0)


def _remove(b, player):
    b.players_path.unlink()


# What is done to PLAYERS.DAT, what it holds afterwards (bytes), and whether
# the detail says the file was gone.
CUTS = [
    ("cut at the caller's record", _cut_at_record, lambda p: p * RECORD, False),
    ("cut to nothing", _cut_to_nothing, lambda p: 0, False),
    ("removed", _remove, lambda p: 0, True),
]
# Where the visit is when the file is cut: (label, the walk's prompt or None).
MOMENTS = [("at the floor menu", None), ("at the walk's /PAUSE", b"to continue: ")]


def case_players_cut(run, tries=12, parallel=6):
    """Each try has its own installation, since it cuts the one player file."""
    t = Tally(f"PLAYERS.DAT cut down or removed mid-visit, {tries} times")
    rng = random.Random(run.seed + 500)
    plan = [(i, rng.choice(CUTS), rng.choice(MOMENTS)) for i in range(tries)]

    def one(job):
        i, (_, cut, size_after, gone), (_, pause) = job
        b = Bench(run, f"cut{i}", random.Random(run.seed + 500 + i))
        player = b.take()
        v = start(b, t, player)
        there = at_floor(v)
        if pause is not None:
            there = there and v.send(b"1\r") and v.expect(pause, CURSOR, timeout=15)
        t.check("inside when cut", there)
        cut(b, player)
        if pause is not None:  # the walk's last saves still come after the cut
            walk_rest = v.send(b"\r") and v.expect(b"Speak", CURSOR, timeout=15) and \
                v.send(b"hi\r") and v.expect(b"12?", CURSOR, timeout=15) and v.send(b"2\r")
            t.check("walk went on", walk_rest and v.expect(b"Script completed", timeout=15))
        else:
            t.check("left", leave(v))
        status = v.wait_end(30)
        if status is None:
            v.kill()
        judge_status(t, status, 30)
        v.close()
        data = b.players_path.read_bytes() if b.players_path.exists() else None
        size = None if data is None else len(data)
        t.check("nothing written past the cut", size == size_after(player),
                f"PLAYERS.DAT of {size} bytes")
        lines = log_lines(b)
        judge_log_lines(t, lines)
        missed = events_for(lines, "record-not-saved", player)
        t.check("missed save logged", len(missed) >= 1, "a save that found no record not logged")
        t.check("log says the file was gone", all(("was gone" in line) == gone for line in missed))
        visit = visits_of(lines, player)
        t.check("visit line claims no save",
                len(visit) == 1 and visit[0].endswith(" record=not-saved"))

    with ThreadPoolExecutor(parallel) as pool:
        list(pool.map(one, plan))
    return t
