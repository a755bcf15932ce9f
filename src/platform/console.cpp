#include "platform/console.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/bytescan.h"

namespace quarn::platform {

ScreenModel::ScreenModel() { Clear(); }

void ScreenModel::SetForeground(int fg) {
  fg_ = fg & 31;
  pen_ = Cell{' ', static_cast<uint8_t>(fg_ & 15), static_cast<uint8_t>(bg_), fg_ >= 16};
}

void ScreenModel::SetBackground(int bg) {
  bg_ = bg & 7;
  pen_.bg = static_cast<uint8_t>(bg_);
}

namespace {

constexpr auto kColumns = static_cast<size_t>(kScreenColumns);

// The bytes Write does not show as glyphs.
constexpr StopSet kControls = StopAt('\b', '\n', '\r');

static_assert(sizeof(Cell) == 4 && std::endian::native == std::endian::little,
              "a cell is built as one word, its glyph in the low byte");

// The glyphs in cells from `cells` on, in the pen's colours: eight at a time,
// each byte widened to the low byte of its cell's word by two interleavings
// with zeros (what every x86-64 and ARM vector unit does in one step each).
void Fill(Cell* cells, std::string_view glyphs, Cell pen) {
  using Bytes16 = uint8_t __attribute__((vector_size(16)));
  using Halves8 = uint16_t __attribute__((vector_size(16)));
  using Words4 = uint32_t __attribute__((vector_size(16)));
  pen.ch = 0;
  const auto colours = std::bit_cast<uint32_t>(pen);
  auto* out = reinterpret_cast<unsigned char*>(cells);
  const char* from = glyphs.data();
  const char* const end = from + glyphs.size();
  for (; end - from >= 8; from += 8, out += 8 * sizeof colours) {
    Bytes16 eight{};
    std::memcpy(&eight, from, 8);
    const Bytes16 noBytes{};
    const auto halves = reinterpret_cast<Halves8>(__builtin_shufflevector(
        eight, noBytes, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    const Halves8 noHalves{};
    const Words4 low = reinterpret_cast<Words4>(
                           __builtin_shufflevector(halves, noHalves, 0, 8, 1, 9, 2, 10, 3, 11)) |
                       colours;
    const Words4 high = reinterpret_cast<Words4>(
                            __builtin_shufflevector(halves, noHalves, 4, 12, 5, 13, 6, 14, 7, 15)) |
                        colours;
    std::memcpy(out, &low, sizeof low);
    std::memcpy(out + sizeof low, &high, sizeof high);
  }
  for (; from < end; ++from, out += sizeof colours) {
    const uint32_t cell = colours | static_cast<uint8_t>(*from);
    std::memcpy(out, &cell, sizeof cell);
  }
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
