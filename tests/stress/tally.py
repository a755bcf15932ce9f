"""What one case saw over its tries: each check that held (and how often),
each loss (and how often), and the judgement of one finished visit against
PLAYERS.DAT."""
import threading
from collections import Counter

import checks
from quarnkit.players import records


class Tally:
    def __init__(self, name):
        self.name = name
        self.tries = 0
        self.held = Counter()
        self.asked = Counter()
        self.lost = Counter()
        self.expected = set()  # losses the case itself causes (SIGKILL)
        self.notes = []
        self.examples = {}
        self._lock = threading.Lock()

    def try_started(self):
        with self._lock:
            self.tries += 1

    def check(self, what, ok, loss=None):
        """One check of one try; a failure is counted as `loss` (or `what`)."""
        with self._lock:
            self.asked[what] += 1
            if ok:
                self.held[what] += 1
            else:
                self.lost[loss or f"not {what}"] += 1

    def lose(self, what, expected=False):
        with self._lock:
            self.lost[what] += 1
            if expected:
                self.expected.add(what)

    def example(self, loss, text):
        """The first case of a loss, shown beside its count."""
        with self._lock:
            self.examples.setdefault(loss, text)

    def note(self, text):
        with self._lock:
            self.notes.append(text)

    def failed(self):
        return any(n for what, n in self.lost.items() if what not in self.expected)

    def held_text(self):
        parts = [f"{what} {self.held[what]}/{n}" for what, n in self.asked.items()
                 if self.held[what]]
        return ", ".join(parts + self.notes) or "nothing"

    def lost_text(self):
        parts = [f"{what} x{n}" + (" (expected)" if what in self.expected else "")
                 + (f" (first: {self.examples[what]})" if what in self.examples else "")
                 for what, n in self.lost.items()]
        return ", ".join(parts) or "nothing"

    def line(self):
        return f"{self.name}: tries {self.tries}; held: {self.held_text()}; lost: {self.lost_text()}"

    def row(self):
        return f"| {self.name} | {self.tries} | {self.held_text()} | {self.lost_text()} |"


def judge_status(tally, status, timeout_s, wanted=(0,), what="ended as it should"):
    """The way the program ended: in time and as `wanted` (exit codes, or
    minus the signal that was meant to end it)."""
    if status is None:
        tally.lose(f"still running after {timeout_s:.0f} s (killed)")
        return False
    if status in wanted:
        tally.check(what, True)
        return True
    tally.check(what, False, f"died of signal {-status}" if status < 0 else f"exit {status}")
    return False


def judge_record(tally, before, after, session_end_ran):
    """One player's record after the visit. session_end_ran: the program
    ended by itself (exit 0), so a record it took must be saved, unmarked."""
    faults = checks.record_faults(before, after)
    tally.check("record whole", not faults, "torn record (" + "; ".join(faults) + ")")
    if after == before:
        return "untouched"
    if session_end_ran:
        tally.check("marker cleared", not checks.marked(after), "marker left set")
        change = checks.number_changes(before, after) or (0, 0)
        kept = min(change) >= 0
        tally.check("money and experience kept", kept,
                    "money or experience lost in the save")
        if kept:
            tally.check("reward saved", sum(change) > 0, "reward not saved")
        else:
            tally.example("money or experience lost in the save",
                          f"{checks.numbers_text(before)} became {checks.numbers_text(after)}")
    return "saved"


def judge_neighbours(tally, original, current, mine):
    """Records of players this case did not use are byte for byte the fixture's."""
    bad = checks.foreign_changes(original, current, mine)
    tally.check("neighbours unchanged", not bad,
                f"other records changed ({', '.join(str(i + 1) for i in bad[:5])})")


def record_of(data, player):
    return records(data)[player]
