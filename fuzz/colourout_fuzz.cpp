// The colour output over arbitrary bytes, backtick codes and escape sequences
// included: ToAnsi on its own, and ColourOut writing the headless console model
// and a remote caller's channel, with the clock ticking between the pieces.
//
// Input: the first byte sets the length of the pieces (1 to 64); the rest is
// the text, written one piece per ColourOut call, a second apart. The caller
// has 30 minutes, so a long input also ends the visit at the time limit.
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "door/ansi.h"
#include "door/colourout.h"
#include "door/state.h"
#include "hostdata/state.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/random.h"
#include "support/rig.h"

namespace quarn::fuzz {
namespace {

constexpr char kEscape = 27;

// A remote caller with 30 minutes, the status line on and the clock ticking.
struct Screen : support::Rig {
  Screen() {
    session.player.playerName = "`4Johnny";
    StartClock(30, 0);
  }
};

// The text with each backtick code (a backtick and the byte after it, or a
// lone backtick at the end) removed.
std::string WithoutCodes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`') {
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The translation with its "ESC [ digits ; ... m" sequences removed.
std::string WithoutSgr(std::string_view ansi) {
  std::string out;
  for (size_t i = 0; i < ansi.size(); ++i) {
    if (ansi[i] == kEscape && i + 1 < ansi.size() && ansi[i + 1] == '[') {
      const size_t end = ansi.find_first_not_of("0123456789;", i + 2);
      if (end != std::string_view::npos && ansi[end] == 'm') {
        i = end;
        continue;
      }
    }
    out += ansi[i];
  }
  return out;
}

void CheckTranslation(std::string_view text, Random& random) {
  const std::string ansi = door::ToAnsi(text, random);
  Require(ansi.find('`') == std::string::npos, "no backtick reaches the caller");
  if (text.find('`') == std::string_view::npos) {
    Require(ansi == text, "a text without codes is sent unchanged");
  }
  if (text.find(kEscape) == std::string_view::npos) {
    Require(WithoutSgr(ansi) == WithoutCodes(text),
            "codes become colour sequences, all else is copied");
  }
}

void CheckCursorAndColour(const DoorSession& session) {
  const platform::ScreenModel& model = session.platform.console->model();
  Require(model.CursorRow() >= 1 && model.CursorRow() <= platform::kScreenRows &&
              model.CursorCol() >= 1 && model.CursorCol() <= platform::kScreenColumns,
          "the cursor stays on the screen");
  const door::ColourState& colour = session.colour;
  Require(
      colour.fg >= 0 && colour.fg <= 31 && (colour.blinkOffset == 0 || colour.blinkOffset == 16),
      "the recorded foreground is a console colour");
}

void CheckCells(const platform::ScreenModel& model) {
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int col = 1; col <= platform::kScreenColumns; ++col) {
      const platform::Cell& cell = model.At(row, col);
      Require(cell.fg <= 15 && cell.bg <= 7, "every cell holds a palette colour");
    }
  }
}

}  // namespace
}  // namespace quarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  using namespace quarn::fuzz;
  if (size == 0) return 0;
  const size_t piece = data[0] % 64 + 1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  Random random(1.0);
  Screen screen;
  for (size_t at = 0; at < text.size(); at += piece) {
    const std::string_view part = text.substr(at, piece);
    CheckTranslation(part, random);
    try {
      door::ColourOut(screen.session, part);
    } catch (const SessionOver&) {
      break;  // the caller's time ran out at a tick: the visit is over
    }
    CheckCursorAndColour(screen.session);
    screen.clock.Advance(1.0);  // the next output first runs a tick
  }
  CheckCells(screen.console.model());
  return 0;
}
