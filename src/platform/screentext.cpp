/*
 * Walks the model row by row, drops what would not be seen, and writes a colour sequence only
 * where the look changes from one cell to the next.
 */
#include "platform/screentext.h"

#include <array>

#include "platform/cp437.h"

namespace quarn::platform {

namespace {

// PC colour (low three bits) to its ANSI colour number.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

bool Invisible(const Cell& cell) { return cell.ch == ' ' && cell.bg == 0; }

// The number of cells of the row up to its last visible one.
int RowLength(const ScreenModel& model, int row) {
  int length = kScreenColumns;
  while (length > 0 && Invisible(model.At(row, length))) --length;
  return length;
}

// Each sequence begins with a reset, so it does not depend on the cell before. With fg 12 and bg
// 1, 16 colours give 0;91;44 and 8 colours give 0;1;31;44.
std::string Sgr(const Cell& cell, int colours) {
  const bool bright = cell.fg >= 8;
  const int fg = kAnsiColour[cell.fg & 7];
  std::string sgr = "\x1b[0";
  if (bright && colours < 16) sgr += ";1";
  sgr += ';' + std::to_string((bright && colours >= 16 ? 90 : 30) + fg);
  sgr += ';' + std::to_string(40 + kAnsiColour[cell.bg & 7]);
  if (cell.blink) sgr += ";5";
  return sgr + 'm';
}

}  // namespace

std::string ScreenAsText(const ScreenModel& model, int colours) {
  int rows = kScreenRows;
  while (rows > 0 && RowLength(model, rows) == 0) --rows;
  std::string text;
  for (int row = 1; row <= rows; ++row) {
    // Empty at the start of each row, because the row before ended with a reset: the first cell
    // must set its colours again.
    std::string lastSgr;
    const int length = RowLength(model, row);
    for (int col = 1; col <= length; ++col) {
      const Cell& cell = model.At(row, col);
      if (colours > 0) {
        std::string sgr = Sgr(cell, colours);
        if (sgr != lastSgr) text += sgr;
        lastSgr = std::move(sgr);
      }
      text += Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(&cell.ch), 1));
    }
    // Reset before the line break, so that a background colour does not run on into the next line.
    if (!lastSgr.empty()) text += "\x1b[0m";
    text += "\r\n";
  }
  return text;
}

}  // namespace quarn::platform
