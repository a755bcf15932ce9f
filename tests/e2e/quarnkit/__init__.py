"""The one Python kit for running quarn: every e2e test, `make stress`, the
node-cost bench and the telnet demo use it.

  players   PLAYERS.DAT's layout and records (the C++ layout, once in Python)
  install   installations (a copy of the demo), node files, the environment
  channels  the caller's channel: socket pairs, handing over descriptor 9, telnet
  screens   what a terminal shows, rendered by pyte            (pyte)
  visit     a visit under a pseudo-terminal: Visit, Line       (pexpect, pyte)
  play      playing floors at the node's keyboard, clocks, faketime
  telnet    the demo's telnet listener and a telnet client     (pexpect, pyte)

The first three need only the standard library; the names of the modules that
need pexpect or pyte are taken from here on first use, so a script that only
imports quarnkit.players or quarnkit.channels never loads them.
"""
import importlib

from .channels import (CALLER_FD, IAC, PAIRS, SB, SE, TelnetStripper, hand_over, memory_kib,
                       tcp_pair, through_shell, unix_pair)
from .install import (BOARD_CALLER, CALLER, DEFAULT_ARGS, DEMO, KIT, QUARN, REPO, Installation,
                      copy_demo, crlf_lines, environment, folder_state, modem_line, node_files,
                      record, set_modem, time_left, wait_for_marker)
from .play import (CURSOR, LOCAL_TERM, NEWS_RULE, REWARD_EXPERIENCE, REWARD_MONEY, answer,
                   clock_texts_near_now, clocks_until_the_end, days_around_now, faketime_env,
                   play, reward_on_top, status_clock, wait_re)
from .players import (COLUMNS, FIELDS, MARKER_AT, RECORD_LENGTH, Field, column, in_program,
                     masked, number)

HERE = KIT.parent  # tests/e2e

_LAZY = {
    "screens": ("PC_COLOUR", "XTERM_TO_PC", "LEAVE_ALTERNATE", "PcScreen", "LocalTerminal",
                "ScreenShot", "pc_colour"),
    "visit": ("Visit", "ChannelVisit", "Line", "spawn_quarn", "try_visit"),
    "telnet": ("FLOOR_SCRIPT", "LISTENER", "Listener", "TelnetCaller", "small_floor"),
}
_HOME = {name: module for module, names in _LAZY.items() for name in names}


def __getattr__(name):
    if name not in _HOME:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    return getattr(importlib.import_module(f"{__name__}.{_HOME[name]}"), name)


def __dir__():
    return sorted([*globals(), *_HOME])
