// The node's local screen: an 80x25 cell model of a PC colour text screen
// (character, colour, blink), kept apart from the code that shows it. The model
// holds every rule of the screen: plain output scrolls rows 1 to 24 only, row 25
// (the status line) is written only after an explicit placement, a carriage
// return moves to column 1 of the next row. A Display, when one is attached, is
// told to show the model; drawing is coalesced (Refresh when output pauses).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quarn::platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScrollRows = 24;

struct Cell {
  uint8_t ch = ' ';
  uint8_t fg = 7;  // 0..15
  uint8_t bg = 0;  // 0..7
  bool blink = false;
  bool operator==(const Cell&) const = default;
};

static_assert(sizeof(Cell) == 4 && std::endian::native == std::endian::little,
              "a cell is built as one word, its glyph in the low byte");

// Eight glyphs (the bytes of `glyphs`, the first in the low byte) as the eight
// cells at `out`, in the colours of `colours` (a cell's word with a zero
// glyph): each byte widened to the low byte of its cell's word by two
// interleavings with zeros (what every x86-64 and ARM vector unit does in one
// step each). The glyphs come in a register: a vector load of bytes just
// stored would wait for the store.
inline void PutEightCells(Cell* out, uint64_t glyphs, uint32_t colours) {
  using Bytes16 = uint8_t __attribute__((vector_size(16)));
  using Halves8 = uint16_t __attribute__((vector_size(16)));
  using Words4 = uint32_t __attribute__((vector_size(16)));
  using Longs2 = uint64_t __attribute__((vector_size(16)));
  const auto eight = reinterpret_cast<Bytes16>(Longs2{glyphs, 0});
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
  std::memcpy(static_cast<void*>(out), &low, sizeof low);
  std::memcpy(static_cast<void*>(out + 4), &high, sizeof high);
}

// One glyph as the cell at `out`.
inline void PutCell(Cell* out, char glyph, uint32_t colours) {
  const uint32_t cell = colours | static_cast<uint8_t>(glyph);
  std::memcpy(static_cast<void*>(out), &cell, sizeof cell);
}

class ScreenModel;

// Shows the model somewhere (a terminal through ncursesw). Abstract so that the
// headless and test consoles need none.
class Display {
 public:
  virtual ~Display() = default;
  // Shows the model now.
  virtual void Show(const ScreenModel& model) = 0;
  // True when enough time passed since the last Show that output should be
  // shown even though it has not paused (about 40 ms).
  virtual bool Due() { return true; }
};

class ScreenModel {
 public:
  ScreenModel();
  // Console colours: a foreground of 16..31 is colour minus 16, blinking; only
  // the low three bits of a background colour the cell.
  void SetForeground(int fg) {
    fg_ = fg & 31;
    pen_ = Cell{' ', static_cast<uint8_t>(fg_ & 15), static_cast<uint8_t>(bg_), fg_ >= 16};
  }
  void SetBackground(int bg) {
    bg_ = bg & 7;
    pen_.bg = static_cast<uint8_t>(bg_);
  }
  int Foreground() const { return fg_; }
  int Background() const { return bg_; }

  // Writes bytes at the cursor in the current colours: 13 moves to column 1 of
  // the next row (scrolling rows 1-24 on row 24), 10 is ignored, 8 moves one
  // column left (not past column 1), every other byte is a glyph. Writing past
  // column 80 continues at column 1 of the next row: a glyph in column 80 leaves
  // the cursor there with the wrap pending, so a following 13 makes one new row
  // and an 8 only cancels the wrap. Row 25 never wraps or scrolls: past column
  // 80 the cursor stays on column 80.
  void Write(std::string_view bytes);
  // Write of bytes known to hold no 8, 10 or 13: every byte a glyph.
  void WriteGlyphs(std::string_view glyphs);
  // For a writer that puts glyphs in cells itself: the cursor's cell and how
  // many glyphs fit from there on the cursor's row without a wrap (none while a
  // wrap is pending, or on row 25). Advance then moves past those written.
  struct GlyphRoom {
    Cell* cells;
    size_t room;
  };
  GlyphRoom RoomAtCursor() {
    const auto first = static_cast<size_t>(col_ - 1);
    const size_t room =
        wrapPending_ || row_ > kScrollRows ? 0 : static_cast<size_t>(kScreenColumns) - 1 - first;
    return {RowCells(row_).data() + first, room};
  }
  void Advance(size_t glyphs) {
    if (glyphs == 0) return;
    col_ += static_cast<int>(glyphs);
    dirty = true;
  }
  // The current colours as a cell's word with a zero glyph (see PutEightCells).
  uint32_t PenColours() const {
    // From the whole numbers, not the pen's bytes just stored one by one.
    return static_cast<uint32_t>(fg_ & 15) << 8 | static_cast<uint32_t>(bg_) << 16 |
           static_cast<uint32_t>(fg_ >= 16) << 24;
  }
  // Moves the cursor as Write of `count` glyphs would, scrolling as it would,
  // but puts no glyph in a cell: for glyphs that scroll away before anything
  // looks at the screen. Rows 1-24 only (row 25 gets real glyphs).
  void SkipGlyphs(size_t count);
  // Moves the cursor, held to 1..80 and 1..25.
  void MoveCursor(int row, int col);
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }
  // The cursor as a drawing elsewhere must put it back: its place and whether a
  // wrap is pending there.
  struct CursorPlace {
    int row = 1, col = 1;
    bool wrapPending = false;
  };
  CursorPlace SaveCursor() const { return {row_, col_, wrapPending_}; }
  void RestoreCursor(const CursorPlace& place);
  // Blank cells in the current colours everywhere, cursor to row 1, column 1.
  void Clear();

  const Cell& At(int row, int col) const { return RowCells(row)[col - 1]; }
  // The 80 characters of a row (CP437 bytes).
  std::string RowText(int row) const;
  // Every row's text joined by "\n", trailing blanks of each row removed.
  std::string Text() const;

  // Set by every change; Console clears it when it has shown the model.
  bool dirty = true;

 private:
  using Row = std::array<Cell, kScreenColumns>;
  // Rows 1-24 are a ring that starts at top_, so a scroll moves no cells;
  // row 25 stays in the last slot.
  Row& RowCells(int row) { return rows_[Slot(row)]; }
  const Row& RowCells(int row) const { return rows_[Slot(row)]; }
  size_t Slot(int row) const {
    return row > kScrollRows ? kScrollRows : (top_ + static_cast<size_t>(row) - 1) % kScrollRows;
  }
  void PutGlyphs(std::string_view glyphs, Cell pen);
  void BackSpace();
  void NewLine();
  void ScrollUp();
  std::array<Row, kScreenRows> rows_;
  size_t top_ = 0;
  int row_ = 1, col_ = 1;
  int fg_ = 7, bg_ = 0;
  Cell pen_;  // a blank in the current colours
  bool wrapPending_ = false;
};

// The console the rest of the program talks to: the model plus an optional
// display. Refresh shows pending changes; it is cheap when nothing changed.
class Console {
 public:
  explicit Console(Display* display = nullptr) : display_(display) {}
  ScreenModel& model() { return model_; }
  const ScreenModel& model() const { return model_; }
  void SetDisplay(Display* display) { display_ = display; }
  // Shows the model when it changed since the last refresh: before every wait
  // and at the end of the program.
  void Refresh();
  // The same, but only when the display says a show is due: after each output,
  // so that long output is seen while it runs without a redraw per byte.
  void RefreshIfDue();
  // Whether RefreshIfDue would show the model now, were it changed.
  bool ShowDue() { return display_ != nullptr && display_->Due(); }

 private:
  ScreenModel model_;
  Display* display_;
};

}  // namespace quarn::platform
