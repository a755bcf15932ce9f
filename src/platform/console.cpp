#include "platform/console.h"

#include <algorithm>

namespace quarn::platform {

ScreenModel::ScreenModel() { Clear(); }

void ScreenModel::SetForeground(int fg) { fg_ = fg & 31; }

void ScreenModel::SetBackground(int bg) { bg_ = bg & 7; }

Cell ScreenModel::Blank() const {
  return Cell{' ', static_cast<uint8_t>(fg_ & 15), static_cast<uint8_t>(bg_), fg_ >= 16};
}

namespace {

constexpr auto kColumns = static_cast<size_t>(kScreenColumns);

// The bytes Write does not show as glyphs (the first test passes most glyphs).
bool IsControl(char c) {
  return static_cast<uint8_t>(c) <= '\r' && (c == '\n' || c == '\r' || c == '\b');
}

}  // namespace

void ScreenModel::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  dirty = true;
  // The colours cannot change during one write: every glyph gets this cell.
  const Cell pen = Blank();
  size_t at = 0;
  while (at < bytes.size()) {
    switch (bytes[at]) {
      case '\n':
        ++at;
        break;
      case '\r':
        NewLine();
        ++at;
        break;
      case '\b':
        BackSpace();
        ++at;
        break;
      default:
        at += PutGlyphs(bytes.substr(at), pen);
    }
  }
}

// Writes the glyphs at the front of `bytes` that go on the cursor's row; how
// many it took (at least one).
size_t ScreenModel::PutGlyphs(std::string_view bytes, Cell pen) {
  if (wrapPending_) NewLine();
  Row& cells = RowCells(row_);
  const auto first = static_cast<size_t>(col_ - 1);
  const size_t most = std::min(bytes.size(), kColumns - first);
  size_t taken = 0;
  while (taken < most && !IsControl(bytes[taken])) {
    pen.ch = static_cast<uint8_t>(bytes[taken]);
    cells[first + taken] = pen;
    ++taken;
  }
  if (first + taken < kColumns) {
    col_ += static_cast<int>(taken);
    return taken;
  }
  col_ = kScreenColumns;
  if (row_ <= kScrollRows) {
    wrapPending_ = true;
    return taken;
  }
  // Row 25 never wraps: each further glyph takes column 80 again.
  while (taken < bytes.size() && !IsControl(bytes[taken])) {
    pen.ch = static_cast<uint8_t>(bytes[taken++]);
    cells[kColumns - 1] = pen;
  }
  return taken;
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
  RowCells(kScrollRows).fill(Blank());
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
  for (Row& row : rows_) row.fill(Blank());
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
