#include "door/screen.h"

#include <algorithm>
#include <memory>

#include "door/colourout.h"
#include "door/seriallink.h"
#include "door/statusline.h"
#include "platform/platform.h"
#include "session/doorsession.h"
#include "session/text.h"

namespace quarn::door {

namespace {

// An escape sequence longer than this is no sequence the colour output knows:
// a piece may end inside it.
constexpr size_t kLongestEscape = 64;

// How much of a piece that the line goes on after can be shown now: all but a
// colour code or an escape sequence that the rest of the line finishes.
size_t ShowableLength(std::string_view piece) {
  size_t length = piece.size();
  const size_t escape = piece.rfind('\x1b');
  if (escape != std::string_view::npos && length - escape <= kLongestEscape) {
    const auto letter = std::find_if(piece.begin() + static_cast<long>(escape), piece.end(),
                                     [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
    if (letter == piece.end()) length = escape;
  }
  size_t backticks = 0;
  while (backticks < length && piece[length - 1 - backticks] == '`') ++backticks;
  if (backticks % 2 == 1) --length;
  return length;
}

}  // namespace

void ShowScreenFile(DoorSession& session, const std::string& name) {
  const std::unique_ptr<platform::TextReader> reader =
      session.platform.files->OpenText(session.homeDirectory + name);
  std::string held, joined;
  // A long file's text scrolls past the local screen faster than it is shown.
  LocalCatchUp local(session);
  while (!reader->AtEnd()) {
    bool ended = false;
    // Most pieces are shown where they lie in the reader's block.
    std::string_view piece;
    if (held.empty()) {
      piece = reader->ReadLinePieceView(kScreenPiece, ended);
    } else {
      joined.assign(held);
      reader->AppendLinePiece(joined, kScreenPiece, ended);
      piece = joined;
    }
    held.clear();
    if (!ended) {
      const size_t showable = ShowableLength(piece);
      held.assign(piece.substr(showable));
      piece = piece.substr(0, showable);
    }
    local.ColourOut(piece);
    if (SerialCarrierLost(session)) {
      local.CatchUp();
      CheckCarrier(session);
    }
  }
}

void ClearScreen(DoorSession& session) {
  CheckCarrier(session);
  ColourOut(session, "\x1b[2J");
  DrawStatusLine(session);
}

void PlaceCursor(DoorSession& session, int row, int col) {
  if (col < 1 || col > platform::kScreenColumns || row < 1 || row > platform::kScrollRows) return;
  const std::string sequence = "\x1b[" + NumberText(row) + ";" + NumberText(col) + "H";
  CheckCarrier(session);
  ColourOut(session, sequence);
}

std::string StripColourCodes(std::string_view text) {
  std::string work(text);
  work += ' ';
  for (size_t p = 0; p < text.size(); ++p) {
    if (text[p] == '`') work[p] = work[p + 1] = '*';
  }
  std::string result;
  result.reserve(work.size());
  for (const char c : work) {
    if (c != '*') result += c;
  }
  return result;
}

}  // namespace quarn::door
