#include "platform/console.h"

#include "platform/bytescan.h"

#include <gtest/gtest.h>

#include <string>

namespace quarn::platform {
namespace {

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

TEST(ScreenModel, ScrollingMovesRowsOneTo24AndKeepsTheStatusLine) {
  ScreenModel screen;
  screen.MoveCursor(25, 1);
  screen.Write("STATUS");
  screen.MoveCursor(1, 1);
  for (int n = 1; n <= 30; ++n) screen.Write("L" + std::to_string(n) + "\r\n");
  // The first 23 line ends only move down to row 24; the other 7 scroll, so L1 to L7 are gone and
  // L8 is on top.
  EXPECT_EQ(screen.RowText(1).substr(0, 3), "L8 ");
  EXPECT_EQ(screen.RowText(23).substr(0, 4), "L30 ");
  EXPECT_EQ(screen.RowText(24), Repeat(' ', 80));
  EXPECT_EQ(screen.RowText(25).substr(0, 7), "STATUS ");
  EXPECT_EQ(screen.CursorRow(), 24);
  EXPECT_EQ(screen.CursorCol(), 1);
}

// Many more scrolls than rows: every row still shows what was written on it,
// wherever placement, clearing and the status line write next.
TEST(ScreenModel, RowsStayInPlaceAfterScrollingManyScreens) {
  ScreenModel screen;
  screen.MoveCursor(25, 1);
  screen.Write("STATUS");
  screen.MoveCursor(1, 1);
  for (int n = 1; n <= 100; ++n) screen.Write("L" + std::to_string(n) + "\r\n");
  // 100 lines mean 77 scrolls, 3 * 24 + 5, so the ring of rows has gone round three times and
  // starts mid-array; row 1 must then hold L78.
  for (int row = 1; row <= 23; ++row) {
    const std::string label = "L" + std::to_string(77 + row) + " ";
    EXPECT_EQ(screen.RowText(row).substr(0, label.size()), label) << row;
  }
  EXPECT_EQ(screen.RowText(24), Repeat(' ', 80));
  EXPECT_EQ(screen.RowText(25).substr(0, 7), "STATUS ");

  screen.MoveCursor(2, 4);
  screen.Write("ab");
  EXPECT_EQ(screen.RowText(2).substr(0, 6), "L79ab ");
  screen.Clear();
  // No placement first: the text lands on row 1 only because Clear also homes the cursor.
  screen.Write("top");
  EXPECT_EQ(screen.RowText(1).substr(0, 4), "top ");
  EXPECT_EQ(screen.RowText(25), Repeat(' ', 80));
}

TEST(ScreenModel, SkippedGlyphsMoveAndScrollAsWrittenOnesWould) {
  // Afterwards a screenful and more is written: every row on the screen then
  // is the same whether the glyphs before were written or skipped.
  const struct {
    int row, col;
    bool wrapPending;
    size_t count;
  } cases[] = {{1, 1, false, 1},     {1, 1, false, 79},    {1, 1, false, 80},
               {1, 1, false, 81},    {3, 40, false, 41},   {24, 80, true, 1},
               {24, 80, true, 160},  {23, 5, false, 2000}, {12, 7, false, 5000},
               {24, 1, false, 1919}, {24, 1, false, 1921}, {2, 80, false, 1}};
  std::string after;  // a letter a row, so that rows out of order would show
  for (size_t n = 0; n < 25 * kScreenColumns + 13; ++n)
    after += static_cast<char>('a' + n / 75 % 26);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col) + " +" +
                 std::to_string(c.count));
    ScreenModel written, skipped;
    for (ScreenModel* screen : {&written, &skipped}) {
      screen->SetBackground(4);
      screen->MoveCursor(c.row, c.col);
      if (c.wrapPending) screen->Write("w");
    }
    written.Write(std::string(c.count, 'g'));
    skipped.SkipGlyphs(c.count);
    EXPECT_EQ(skipped.CursorRow(), written.CursorRow());
    EXPECT_EQ(skipped.CursorCol(), written.CursorCol());
    for (ScreenModel* screen : {&written, &skipped}) {
      screen->SetBackground(2);
      screen->Write(after);
    }
    EXPECT_EQ(skipped.Text(), written.Text());
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int col = 1; col <= kScreenColumns; ++col) {
        ASSERT_EQ(skipped.At(row, col), written.At(row, col)) << row << "," << col;
      }
    }
  }
}

TEST(ScreenModel, ControlBytes) {
  struct Case {
    const char* bytes;
    const char* row1;
    int row, col;
  } cases[] = {
      {"ab\ncd", "abcd", 1, 5},   // LF ignored
      {"abc\b\bX", "aXc", 1, 3},  // BS moves left, erases nothing
      {"\b\bA", "A", 1, 2},       // BS stops at column 1
      {"ab\rcd", "ab", 2, 3},     // CR: column 1 of the next row
      {"\r\n\r\n", "", 3, 1},     // CR LF is one new row
  };
  for (const Case& c : cases) {
    ScreenModel screen;
    screen.Write(c.bytes);
    std::string row1 = screen.RowText(1);
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased and matches "".
    row1.erase(row1.find_last_not_of(' ') + 1);
    EXPECT_EQ(row1, c.row1) << c.bytes;
    EXPECT_EQ(screen.CursorRow(), c.row) << c.bytes;
    EXPECT_EQ(screen.CursorCol(), c.col) << c.bytes;
  }
}

TEST(ScreenModel, WritingPastColumn80Wraps) {
  ScreenModel screen;
  screen.Write(Repeat('a', 80));
  EXPECT_EQ(screen.CursorRow(), 1);  // wrap pending on column 80
  EXPECT_EQ(screen.CursorCol(), 80);
  screen.Write("b");
  EXPECT_EQ(screen.RowText(1), Repeat('a', 80));
  EXPECT_EQ(screen.At(2, 1).ch, 'b');
  EXPECT_EQ(screen.CursorCol(), 2);

  // A full row ended by CR gives no empty row.
  ScreenModel full;
  full.Write(Repeat('x', 80) + "\r\nnext");
  EXPECT_EQ(full.RowText(2).substr(0, 5), "next ");

  // The block cursor in column 80 (222, 8) leaves the cursor on the block.
  ScreenModel block;
  block.MoveCursor(5, 80);
  // The block fills column 80 and leaves a wrap pending; the 8 is used up cancelling it, so z
  // replaces the block instead of landing on column 79 or on row 6.
  block.Write("\xde\b");
  EXPECT_EQ(block.CursorRow(), 5);
  EXPECT_EQ(block.CursorCol(), 80);
  block.Write("z");
  EXPECT_EQ(block.At(5, 80).ch, 'z');
}

TEST(ScreenModel, WrapOnRow24ScrollsButRow25NeverDoes) {
  ScreenModel screen;
  screen.Write("top");
  screen.MoveCursor(24, 80);
  // A fills the last cell of row 24; B first completes the wrap, which scrolls A up to row 23, and
  // then stands in column 1.
  screen.Write("AB");
  EXPECT_EQ(screen.At(23, 80).ch, 'A');
  EXPECT_EQ(screen.At(24, 1).ch, 'B');
  EXPECT_EQ(screen.RowText(1), Repeat(' ', 80));  // "top" scrolled away

  ScreenModel status;
  status.Write("keep");
  status.MoveCursor(25, 1);
  // X fills column 80, then Y and Z each replace it there, and the carriage return does not leave
  // the row.
  status.Write(Repeat('s', 79) + "XYZ\r");
  EXPECT_EQ(status.RowText(25), Repeat('s', 79) + "Z");
  EXPECT_EQ(status.RowText(1).substr(0, 5), "keep ");
  EXPECT_EQ(status.CursorRow(), 25);
}

// Controls found at every place of an eight-byte word, among glyphs the word
// test may take for controls (low CP437 glyphs, high bytes, the backtick).
TEST(ScreenModel, ControlsAreFoundAmongGlyphsThatLookLikeThem) {
  const std::string glyphs = "\x01\x1f`\x7f\x80\xff ab\x1b\x0c";
  for (size_t at = 0; at <= 17; ++at) {
    std::string text = std::string(at, 'x') + glyphs + "\r" + glyphs;
    ScreenModel model;
    model.Write(text);
    EXPECT_EQ(model.RowText(1), std::string(at, 'x') + glyphs + std::string(80 - at - 11, ' '));
    EXPECT_EQ(model.RowText(2).substr(0, 11), glyphs);
    EXPECT_EQ(model.CursorRow(), 2);
    EXPECT_EQ(model.CursorCol(), 12);
    EXPECT_EQ(LengthBeforeStop(text, StopAt('`')), at + 2) << at;
    EXPECT_EQ(LengthBeforeStop(text, StopAt('\x1b', '\b')), at + 9) << at;
    EXPECT_EQ(LengthBeforeStop(text, StopAt('\b')), text.size()) << at;
  }
}

TEST(ScreenModel, ColoursOfCells) {
  ScreenModel screen;
  screen.SetForeground(20);  // 4 blinking
  screen.SetBackground(9);   // low three bits: 1
  screen.Write("x");
  EXPECT_EQ(screen.At(1, 1), (Cell{'x', 4, 1, true}));
  screen.SetForeground(14);
  screen.SetBackground(8);
  screen.Write("y");
  EXPECT_EQ(screen.At(1, 2), (Cell{'y', 14, 0, false}));
  // Clearing and scrolling blank in the current colours.
  screen.SetBackground(2);
  screen.Clear();
  EXPECT_EQ(screen.At(25, 80), (Cell{' ', 14, 2, false}));
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorCol(), 1);
}

TEST(ScreenModel, MoveCursorIsHeldToTheScreen) {
  ScreenModel screen;
  screen.MoveCursor(0, 99);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorCol(), 80);
  screen.MoveCursor(40, -3);
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorCol(), 1);
}

TEST(ScreenModel, ARestoredCursorKeepsAPendingWrap) {
  ScreenModel model;
  model.MoveCursor(3, 1);
  model.Write(std::string(80, 'x'));
  // Saved as row 3, column 80, wrap pending; without the flag the y would replace the x in column
  // 80.
  const ScreenModel::CursorPlace place = model.SaveCursor();
  model.MoveCursor(25, 55);
  model.Write("9:59");
  model.RestoreCursor(place);
  model.Write("y");
  EXPECT_EQ(model.At(3, 80).ch, 'x');
  EXPECT_EQ(model.At(4, 1).ch, 'y');
}

TEST(ScreenModel, TextDropsTrailingBlanks) {
  ScreenModel screen;
  screen.Write("one  \rtwo");
  const std::string text = screen.Text();
  EXPECT_EQ(text.substr(0, 8), "one\ntwo\n");
  EXPECT_EQ(text.size(), 6u + 24u);  // 25 rows, 24 separators
}

class CountingDisplay : public Display {
 public:
  void Show(const ScreenModel& model) override {
    ++shows;
    lastText = model.RowText(1);
  }
  bool Due() override { return due; }
  int shows = 0;
  bool due = false;
  std::string lastText;
};

TEST(Console, RefreshShowsOnlyChangesAndRefreshIfDueWaitsForTheDisplay) {
  CountingDisplay display;
  Console console(&display);
  // A new model starts dirty, so the first refresh shows even an untouched screen.
  console.Refresh();
  EXPECT_EQ(display.shows, 1);
  console.Refresh();
  EXPECT_EQ(display.shows, 1);  // nothing changed

  console.model().Write("hello");
  // The change stays pending here and is shown by the later call, once the display is due.
  console.RefreshIfDue();
  EXPECT_EQ(display.shows, 1);  // not due yet
  display.due = true;
  console.RefreshIfDue();
  EXPECT_EQ(display.shows, 2);
  EXPECT_EQ(display.lastText.substr(0, 5), "hello");
  // Still due, but the show before cleared the dirty flag.
  console.RefreshIfDue();
  EXPECT_EQ(display.shows, 2);

  Console headless;
  headless.model().Write("x");
  headless.Refresh();  // no display: nothing to do, nothing breaks
  EXPECT_TRUE(headless.model().dirty);
}

}  // namespace
}  // namespace quarn::platform
