#include "platform/console.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/bytescan.h"

namespace quarn::platform {

ScreenModel::ScreenModel() { Clear(); }

namespace {

constexpr auto kColumns = static_cast<size_t>(kScreenColumns);

// The bytes Write does not show as glyphs.
constexpr StopSet kControls = StopAt('\b', '\n', '\r');

// The glyphs in cells from `cells` on, in the pen's colours.
void Fill(Cell* cells, std::string_view glyphs, Cell pen) {
  pen.ch = 0;
  const auto colours = std::bit_cast<uint32_t>(pen);
  const char* from = glyphs.data();
  const char* const end = from + glyphs.size();
  for (; end - from >= 8; from += 8, cells += 8) {
    uint64_t eight;
    std::memcpy(&eight, from, 8);
    PutEightCells(cells, eight, colours);
  }
  for (; from < end; ++from, ++cells) PutCell(cells, *from, colours);
}

}  // namespace

void ScreenModel::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  dirty = true;
  // The colours cannot change during one write: every glyph gets this cell.
  const Cell pen = pen_;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t glyphs = LengthBeforeStop(bytes.substr(at), kControls);
    if (glyphs > 0) {
      PutGlyphs(bytes.substr(at, glyphs), pen);
      at += glyphs;
      continue;
    }
    if (bytes[at] == '\r') NewLine();
    if (bytes[at] == '\b') BackSpace();
    ++at;
  }
}

void ScreenModel::WriteGlyphs(std::string_view glyphs) {
  if (glyphs.empty()) return;
  dirty = true;
  // Most runs end on the cursor's row.
  const auto first = static_cast<size_t>(col_ - 1);
  if (!wrapPending_ && first + glyphs.size() < kColumns) {
    Fill(RowCells(row_).data() + first, glyphs, pen_);
    col_ += static_cast<int>(glyphs.size());
    return;
  }
  PutGlyphs(glyphs, pen_);
}

void ScreenModel::PutGlyphs(std::string_view glyphs, Cell pen) {
  while (!glyphs.empty()) {
    if (wrapPending_) NewLine();
    Row& cells = RowCells(row_);
    const auto first = static_cast<size_t>(col_ - 1);
    const size_t fit = std::min(glyphs.size(), kColumns - first);
    Fill(cells.data() + first, glyphs.substr(0, fit), pen);
    if (first + fit < kColumns) {
      col_ += static_cast<int>(fit);
      return;
    }
    col_ = kScreenColumns;
    if (row_ > kScrollRows) {
      // Row 25 never wraps: each further glyph takes column 80 again.
      if (glyphs.size() > fit) Fill(&cells[kColumns - 1], glyphs.substr(glyphs.size() - 1), pen);
      return;
    }
    wrapPending_ = true;
    glyphs.remove_prefix(fit);
  }
}

void ScreenModel::SkipGlyphs(size_t count) {
  if (count == 0) return;
  dirty = true;
  // The cells of the first and the last glyph, counted from this row's first.
  const size_t first = wrapPending_ ? kColumns : static_cast<size_t>(col_ - 1);
  const size_t last = first + count - 1;
  // The rows the glyphs reach: moving down first, then scrolling; of more than
  // a screenful of scrolls only the last screenful leaves a trace (every row
  // blank in the colours then current).
  size_t lines = last / kColumns;
  for (; lines > 0 && row_ < kScrollRows; --lines) ++row_;
  for (lines = std::min(lines, static_cast<size_t>(kScrollRows)); lines > 0; --lines) ScrollUp();
  const size_t column = last % kColumns;
  wrapPending_ = column + 1 == kColumns;
  col_ = wrapPending_ ? kScreenColumns : static_cast<int>(column) + 2;
}

void ScreenModel::BackSpace() {
  if (wrapPending_) {
    wrapPending_ = false;
  } else if (col_ > 1) {
    --col_;
  }
}

void ScreenModel::NewLine() {
  wrapPending_ = false;
  col_ = 1;
  if (row_ < kScrollRows) {
    ++row_;
  } else if (row_ == kScrollRows) {
    ScrollUp();
  }
  // On row 25 a new line only returns to column 1: the status line never scrolls.
}

void ScreenModel::ScrollUp() {
  top_ = (top_ + 1) % kScrollRows;
  const Cell blank = pen_;  // a copy: the fill must not read the member again per cell
  RowCells(kScrollRows).fill(blank);
}

void ScreenModel::MoveCursor(int row, int col) {
  const int newRow = std::clamp(row, 1, kScreenRows);
  const int newCol = std::clamp(col, 1, kScreenColumns);
  if (newRow != row_ || newCol != col_ || wrapPending_) dirty = true;
  row_ = newRow;
  col_ = newCol;
  wrapPending_ = false;
}

void ScreenModel::RestoreCursor(const CursorPlace& place) {
  MoveCursor(place.row, place.col);
  wrapPending_ = place.wrapPending && row_ <= kScrollRows && col_ == kScreenColumns;
}

void ScreenModel::Clear() {
  const Cell blank = pen_;
  for (Row& row : rows_) row.fill(blank);
  top_ = 0;
  row_ = 1;
  col_ = 1;
  wrapPending_ = false;
  dirty = true;
}

std::string ScreenModel::RowText(int row) const {
  std::string text;
  text.reserve(kScreenColumns);
  for (const Cell& cell : RowCells(row)) text += static_cast<char>(cell.ch);
  return text;
}

std::string ScreenModel::Text() const {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string line = RowText(row);
    line.erase(line.find_last_not_of(' ') + 1);
    if (row > 1) text += '\n';
    text += line;
  }
  return text;
}

void Console::Refresh() {
  if (display_ == nullptr || !model_.dirty) return;
  display_->Show(model_);
  model_.dirty = false;
}

void Console::RefreshIfDue() {
  if (display_ == nullptr || !model_.dirty || !display_->Due()) return;
  display_->Show(model_);
  model_.dirty = false;
}

}  // namespace quarn::platform
