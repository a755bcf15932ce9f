"""The stress installation: a board with 1,000 players in the host game's own
file formats, the lift's home directory with one floor per kind of prompt, and
one node directory per visit.

Layout under the root:
  data/    NAMELIST.DAT, PLAYERS.DAT (1,000 records), Stuff.Dat, NEWS.TXT
  quarn/   QuarnIgm.Cfg, IGMLIST.DAT, igmlist.txt, the floors, QUARN?.ANS
  nodes/<v>/  ZORVANE.<n>, MODEM.<n>, TimeLeft.<n> for visit v as node n

Every record is built so that a save which changes nothing writes back the
same bytes apart from the columns the door owns (see RecordCheck).
"""
import datetime
import random
import shutil
from pathlib import Path

from quarnkit import DEMO, modem_line, node_files, players, time_left

PLAYERS = 1000

# Floors, in IGMLIST.DAT order: (control-file stem, first script, lines).
WALK = ("/CLEAR", "`2   The walk of |A begins under a grey sky.",
        *(f"`7   Milestone {i}: the road runs on past hedges and ditches." for i in range(1, 25)),
        "/PAUSE", "/LABEL", "/INPUT:Speak", "`7   you said |N", "/LABEL",
        "`3   1 left   2 right", "/CHOICE:2", "/1CHOICE", "`7   Left, into the wood.",
        "/GOTO:;END", "/2CHOICE", "`7   Right, along the river.", ";END",
        "`8   The walk is over.")
LONG_OUTPUT = ("/LABEL", "/VAL1+1",
               "`7   line |! `8of the long road `3............................................",
               "/IFVAL1<1500", "/LOOP", "/ENDVAL1", "`8   The long road ends.")


def _loop(*prompt):
    return ("/LABEL", "/VAL1+1", "`7[step |!]", *prompt, "/LOOP")


FLOORS = [
    ("WALK", WALK),
    ("LONGROAD", LONG_OUTPUT),
    ("PAUSES", _loop("/PAUSE")),
    ("ANYQUIT", _loop("/ANYQUIT")),
    ("INPUTS", _loop("/INPUT:Speak", "`7you said |N")),
    ("CHOICES", ("/LABEL", "/VAL1+1", "`7[step |!]", "/CHOICE:3", "/1CHOICE", "`7one",
                 "/LOOP", "/2CHOICE", "`7two", "/LOOP", "/3CHOICE", "`7three", "/LOOP")),
]
FLOOR_NUMBER = {stem: n for n, (stem, _) in enumerate(FLOORS, start=1)}


def crlf(*lines):
    return b"".join(line.encode("latin-1") + b"\r\n" for line in lines)


def player_name(i):
    return f"Rover {i:04d}"


def board_name(i):
    return f"Caller {i:04d}"


def pad(text, width):
    return text[:width].ljust(width).encode("latin-1")


def build_record(i, rng, today):
    """Record i (0-based) as the host game would have left it: every number
    in its canonical text, so that a round trip changes only what the door
    owns."""
    marker = "".join(rng.choice("YN") for _ in range(12)) + " " + "NYN" + "NYN"[:3]
    extension = f"Kin:{player_name((i + 1) % PLAYERS)};Deed:{rng.randrange(10**6)};"
    extension = extension.ljust(99) + "  " + f"{today:02d}"
    return players.build({
        "name": player_name(i), "money": str(rng.randrange(10**6)),
        "bank": str(rng.randrange(10**6)), "sex": rng.choice("MF"),
        "host_data_33": f"{rng.randrange(100)}", "marker_field": marker.ljust(19) + "|",
        "letter_i": rng.choice("ABCDEFGHIJKL"), "letter_j": rng.choice("ABCDEFGHIJKL"),
        "hit_points": str(rng.randint(1, 9999)), "experience": str(rng.randrange(10**6)),
        "level": str(rng.randint(1, 12)), "host_data_77": f"{rng.randrange(10**10):010d}",
        "fights": str(rng.randint(1, 20)), "host_data_89": str(rng.randint(1, 9)),
        "host_data_90": str(rng.randrange(1000)),
        "record_text_d": rng.choice(["Tanner", "Herbalist", "Reeve"]),
        "host_data_103": f"{rng.randrange(16**8):08X}", "extension": extension})


def build_master(root, seed):
    """Writes the shared parts of an installation; returns its PLAYERS.DAT."""
    rng = random.Random(seed)
    root = Path(root)
    today = datetime.date.today().day
    (root / "data").mkdir(parents=True)
    (root / "quarn").mkdir()
    (root / "nodes").mkdir()
    players = b"".join(build_record(i, rng, today) for i in range(PLAYERS))
    (root / "data/PLAYERS.DAT").write_bytes(players)
    (root / "data/NAMELIST.DAT").write_bytes(
        crlf(*(f"{board_name(i)}~{player_name(i)}" for i in range(PLAYERS))))
    (root / "data/NEWS.TXT").write_bytes(crlf("The road is open."))
    shutil.copy(DEMO / "data/Stuff.Dat", root / "data/Stuff.Dat")
    home = root / "quarn"
    for screen in ("QUARN1.ANS", "QUARN2.ANS", "QUARN4.ANS"):
        shutil.copy(DEMO / "quarn" / screen, home / screen)
    (home / "QuarnIgm.Cfg").write_bytes(crlf("Stress lift", "trips per day on line three", "99"))
    (home / "IGMLIST.DAT").write_bytes(crlf(*(stem for stem, _ in FLOORS)))
    (home / "igmlist.txt").write_bytes(crlf(
        "ZORVANE IGM SCRIPT: Lift", "/CLEAR", "`7   The stress lift. Floors:",
        *(f"`3   {n} {stem}" for n, (stem, _) in enumerate(FLOORS, start=1))))
    for stem, lines in FLOORS:
        script = stem[:7] + "1.IGM"
        (home / f"{stem}.ZOR").write_bytes(crlf("Zorvane IGM Script", f"`2{stem}", script))
        (home / script).write_bytes(crlf(f"ZORVANE IGM SCRIPT: {stem}", *lines))
    return players


def copy_installation(master, dest):
    shutil.copytree(master, dest)
    return Path(dest)


def make_node(root, name, node, player, minutes=30, seconds=0):
    """Directory `name` for a visit of player `player` (0-based) as node
    `node`; the channel is the handed-over descriptor 9. Returns the directory."""
    d = Path(root) / "nodes" / str(name)
    d.mkdir()
    config = [pad("Stress board node", 80), pad("..\\..\\data\\NEWS.TXT", 80), pad("", 80),
              pad("", 80), pad("", 80), pad("..\\..\\data\\", 80)]
    drop, modem, left = node_files(node)
    (d / drop).write_bytes(b"".join(config))
    (d / modem).write_bytes(modem_line(board_name(player)))
    (d / left).write_bytes(time_left(minutes, seconds))
    return d
