#include "platform/console.h"

#include <algorithm>

namespace quarn::platform {

ScreenModel::ScreenModel() { Clear(); }

void ScreenModel::SetForeground(int fg) { fg_ = fg & 31; }

void ScreenModel::SetBackground(int bg) { bg_ = bg & 7; }

Cell ScreenModel::Blank() const {
  return Cell{' ', static_cast<uint8_t>(fg_ & 15), static_cast<uint8_t>(bg_), fg_ >= 16};
}

void ScreenModel::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  dirty = true;
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    switch (byte) {
      case 10:
        break;
      case 13:
        NewLine();
        break;
      case 8:
        if (wrapPending_) {
          wrapPending_ = false;
        } else if (col_ > 1) {
          --col_;
        }
        break;
      default:
        PutGlyph(byte);
    }
  }
}

void ScreenModel::PutGlyph(uint8_t ch) {
  if (wrapPending_) NewLine();
  Cell cell = Blank();
  cell.ch = ch;
  cells_[row_ - 1][col_ - 1] = cell;
  if (col_ < kScreenColumns) {
    ++col_;
  } else if (row_ <= kScrollRows) {
    wrapPending_ = true;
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
  std::move(cells_.begin() + 1, cells_.begin() + kScrollRows, cells_.begin());
  cells_[kScrollRows - 1].fill(Blank());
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
  for (auto& row : cells_) row.fill(Blank());
  row_ = 1;
  col_ = 1;
  wrapPending_ = false;
  dirty = true;
}

std::string ScreenModel::RowText(int row) const {
  std::string text;
  text.reserve(kScreenColumns);
  for (const Cell& cell : cells_[row - 1]) text += static_cast<char>(cell.ch);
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
