"""A caller whose terminal shows UTF-8 (--utf8 or QUARN_CHARSET=utf-8): the
channel carries UTF-8 both ways, while everything inside stays CP437."""
import time

import pytest

from quarnkit import CALLER, DEFAULT_ARGS

# Each way a board can select UTF-8: the option, or the environment.
SELECTED_BY = {"option": (("--utf8", *DEFAULT_ARGS), None),
               "environment": (DEFAULT_ARGS, {"QUARN_CHARSET": "utf-8"})}
BOX_RULE = "\u2550".encode() * 66  # the elevator plate's rule, CP437 205 x 66
CURSOR = "\u2590".encode()         # the block cursor, CP437 222
FLOOR = ("/LABEL", "/INPUT:Your name", "/NEWS:|N signed the book..", "Thank you, |N.")


def wait_caller(visit, data, timeout=8.0):
    visit.expect(caller=data, timeout=timeout)


@pytest.mark.parametrize("args, env", SELECTED_BY.values(), ids=SELECTED_BY.keys())
def test_utf8_caller_sees_box_characters_and_cursor_and_types_e_acute(run, demo, args, env):
    demo.modem(port=9)
    demo.script(*FLOOR, name="quarn/MOSSGAT1.IGM")
    news_before = demo.read("data/NEWS.TXT")
    visit = run(demo, args=args, caller=True, env=env)
    wait_caller(visit, b"to exit: " + CURSOR)
    assert BOX_RULE in visit.caller_bytes
    assert b"\x1b[" in visit.caller_bytes  # the colour sequences go out as they are
    visit.caller_send(b"1\r")
    wait_caller(visit, b"Your name")
    # A typed "\u00e9" arrives split, as a slow line may deliver it.
    visit.caller_send(b"\xc3")
    time.sleep(0.05)
    visit.caller_send(b"\xa9\r")
    wait_caller(visit, "Thank you, \u00e9.".encode())
    assert visit.finish(timeout=10) == 0
    # Every byte the caller got is UTF-8: no CP437 byte went out untranslated.
    bytes(visit.caller_bytes).decode("utf-8")
    # Inside, the answer was the one CP437 byte 130.
    assert demo.read("data/NEWS.TXT") == news_before + b"\x82 SIGNED THE BOOK.\r\n"
    assert demo.record(CALLER)[48:49] == b" "
