/*
 * Checks the screen helpers, partly against tables of expected results and partly by comparison.
 * For the long-file tests two rigs get the same text, one through ShowScreenFile and one through
 * plain ColourOut calls, and everything sent or visible must be equal. That comparison guards both
 * the cutting of long lines into pieces and the delayed drawing by LocalCatchUp, neither of which
 * may be noticeable in the result.
 */
#include "door/screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "door/colourout.h"
#include "door/state.h"
#include "session/fault.h"
#include "support/rig.h"

namespace quarn::door {
namespace {

using support::Line;
using support::Rig;
using support::RunToEnd;

TEST(StripColourCodes, RemovesCodesAndAsterisksAndAppendsABlank) {
  const struct {
    std::string text, stripped;
  } cases[] = {
      {"`2Hello", "Hello "},
      {"two*words", "twowords "},
      {"abc`", "abc"},
      {"``x", " "},
      {"", " "},
      {"a```b", "a "},
      {"`", ""},
  };
  // In "a```b" each backtick removes the byte after it, even when that is a backtick too, so the b
  // goes as well and "a " is left. In "abc`" the byte removed is the appended blank itself.
  for (const auto& c : cases) EXPECT_EQ(StripColourCodes(c.text), c.stripped) << c.text;
}

TEST(PlaceCursor, SendsOnlyPositionsOnTheScreen) {
  const struct {
    int row, col;
    std::string sent;
  } cases[] = {
      {24, 80, "\x1b[24;80H"},
      {1, 1, "\x1b[1;1H"},
      {24, 81, ""},
      {25, 80, ""},
      {5, 0, ""},
      {0, 5, ""},
  };
  // An empty expectation means that the position was refused before anything was written. Row 25
  // is refused although the screen has it, since it holds the status line.
  for (const auto& c : cases) {
    Rig rig;
    PlaceCursor(rig.session, c.row, c.col);
    EXPECT_EQ(rig.TakeSent(), c.sent) << c.row << "," << c.col;
    if (!c.sent.empty()) {
      EXPECT_EQ(rig.screen().CursorRow(), c.row);
      EXPECT_EQ(rig.screen().CursorCol(), c.col);
    }
  }
}

TEST(ClearScreen, ClearsBothSidesAndRedrawsTheStatusLine) {
  Rig rig;
  rig.session.time.statusEnabled = true;
  ColourOut(rig.session, "old text");
  rig.TakeSent();
  ClearScreen(rig.session);
  EXPECT_EQ(rig.screen().RowText(1), std::string(80, ' '));
  EXPECT_EQ(rig.screen().RowText(25).substr(0, 5), "\xdb\xb2\xb1\xb0 ");
  // The first home sequence comes from the redraw nested in the clear, the last from the redraw
  // that ClearScreen makes itself.
  EXPECT_EQ(rig.TakeSent(), "\x1b[1;1H\x1b[2J\x1b[1;1H");
}

TEST(ClearScreen, LostCarrierEndsTheSessionWithoutSending) {
  Rig rig;
  rig.serial.DropCarrier();
  EXPECT_TRUE(RunToEnd([&] { ClearScreen(rig.session); }).has_value());
  EXPECT_EQ(rig.TakeSent(), "");
}

TEST(ShowScreenFile, ShowsLinesRunTogetherFromTheHomeDirectory) {
  Rig rig;
  // The name is appended as it is, so the directory has to end with its separator.
  rig.session.homeDirectory = "C:\\DOORS\\";
  rig.files.Put("C:\\DOORS\\QUARN1.ANS", "`4AB\r\nCD\nEF");
  ShowScreenFile(rig.session, "QUARN1.ANS");
  EXPECT_EQ(rig.screen().RowText(1).substr(0, 7), "ABCDEF ");
  // F is on the third line of the file and still red: a foreground lasts across lines.
  EXPECT_EQ(rig.screen().At(1, 6).fg, 4);
  EXPECT_EQ(rig.TakeSent(), "\x1b[0;31;40mABCDEF");
}

TEST(ShowScreenFile, ALineLongerThanAPieceShowsAsIfWhole) {
  // A colour code across the first cut, a cursor sequence across the second.
  std::string line = std::string(kScreenPiece - 1, 'a') + "`4" + std::string(10, 'b');
  // The padding ends at offset 131070, so the escape byte and its bracket are the last two bytes
  // before 2 * kScreenPiece = 131072, and the rest of the sequence comes after them.
  line += std::string(2 * kScreenPiece - 2 - line.size(), 'c') + "\x1b[2;5H" + "dd";
  Rig pieces, whole;
  pieces.session.homeDirectory = whole.session.homeDirectory = "";
  pieces.files.Put("WIDE.ANS", line + "\r\n");
  ShowScreenFile(pieces.session, "WIDE.ANS");
  ColourOut(whole.session, line);
  EXPECT_EQ(pieces.TakeSent(), whole.TakeSent());
  EXPECT_EQ(pieces.ScreenText(), whole.ScreenText());
  EXPECT_EQ(pieces.screen().CursorCol(), whole.screen().CursorCol());
  // Proves that the sequence moved the cursor, where a cut one would have left its tail as glyphs.
  EXPECT_EQ(pieces.screen().At(2, 5).ch, 'd');
}

// Screen files of many lines: glyphs, foreground, background and blink codes,
// codes the local screen ignores, now and then a random colour, a cursor
// sequence or a glyph below 32, so that the local screen's catching up is
// taken and left in every way.
std::vector<std::string> ScreenLines(unsigned seed, size_t count) {
  static const char* const kPieces[] = {"`1", "`9", "`@", "`^", "`}",   "`a",   "`h",
                                        "``", "`(", "`A", "`Z", "\x10", "text", "\xdb\xb2"};
  // (A CR or LF would end the line for the file's reader.)
  static const char* const kRare[] = {"`&", "`i", "\x1b[2;5H", "\x1b[K", "\b", "`"};
  // The generator's numbers are fixed by the C++ standard, and taking remainders instead of using
  // a distribution keeps the lines the same with every library.
  std::mt19937 random(seed);
  std::vector<std::string> lines;
  for (size_t n = 0; n < count; ++n) {
    std::string line;
    const size_t pieces = random() % 24;
    for (size_t k = 0; k < pieces; ++k) {
      // Mostly glyphs and the codes a long listing uses.
      const size_t pick = random() % 40;
      // Of 40 picks, 14 choose one entry of kPieces, 16 a run of letters and 10 the code "`7". The
      // bound 14 is the size of kPieces and must change with it.
      line += pick < 14 ? kPieces[pick] : pick < 30 ? "abcdefgh" : "`7";
    }
    // About one line in 60 only, because such a line can force the local screen to catch up; with
    // many of them few texts would ever wait.
    if (random() % 60 == 0) line += kRare[random() % 6];
    lines.push_back(line);
  }
  return lines;
}

TEST(ShowScreenFile, ALongFileLeavesTheScreenAsEveryLineShownInTurnWould) {
  const struct {
    unsigned seed;
    size_t lines;
    int row;           // where the cursor stands before
    // 40 lines of 60 glyphs make 2400, more than the 24 * 80 = 1920 cells that scroll, so the line
    // before them is no longer visible and only its colours can still have an effect.
    size_t plainTail;  // lines without codes at the end: the colours come from far back
    int16_t blinkOffset;
    const char* last;  // the line before them
  } cases[] = {
      {1, 40, 1, 0, 0, ""},      {2, 400, 1, 0, 0, ""},         {3, 400, 24, 0, 0, ""},
      {4, 3000, 12, 0, 0, ""},   {5, 3000, 25, 0, 0, ""},       {6, 9, 3, 0, 0, ""},
      {7, 300, 5, 40, 0, ""},    {8, 300, 5, 40, 16, "`4x`(y"}, {9, 0, 5, 60, 16, "`(x`4y"},
      {10, 0, 5, 60, 16, "`4x"}, {11, 0, 5, 60, 0, "`4x`by"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    std::vector<std::string> lines = ScreenLines(c.seed, c.lines);
    // Added even when it is empty, so both rigs get one more line without glyphs.
    lines.emplace_back(c.last);
    lines.insert(lines.end(), c.plainTail, std::string(60, 'p'));
    std::string file;
    for (const std::string& line : lines) file += line + "\r\n";
    Rig shown, turn;
    for (Rig* rig : {&shown, &turn}) {
      rig->session.homeDirectory.clear();
      // Column 7 makes the first text start in the middle of a row, which shifts where later rows
      // wrap.
      rig->screen().MoveCursor(c.row, 7);
      rig->session.colour.blinkOffset = c.blinkOffset;
    }
    shown.files.Put("LONG.ANS", file);
    ShowScreenFile(shown.session, "LONG.ANS");
    // One call for each line, not one for the whole text: a background or blinking is reset at the
    // end of a call, so joined lines would be coloured differently. The lines are far shorter than
    // kScreenPiece, so the file's lines are not cut either.
    for (const std::string& line : lines) ColourOut(turn.session, line);
    EXPECT_EQ(shown.TakeSent(), turn.TakeSent());
    for (int row = 1; row <= platform::kScreenRows; ++row) {
      for (int col = 1; col <= platform::kScreenColumns; ++col) {
        // Stops at the first differing cell and names it, instead of reporting every cell after a
        // shift.
        ASSERT_EQ(shown.screen().At(row, col), turn.screen().At(row, col)) << row << "," << col;
      }
    }
    EXPECT_EQ(shown.screen().CursorRow(), turn.screen().CursorRow());
    EXPECT_EQ(shown.screen().CursorCol(), turn.screen().CursorCol());
    // Equal cells are not enough: later output continues from the cursor, the screen's colours and
    // the session's record, so these must agree too.
    EXPECT_EQ(shown.screen().Foreground(), turn.screen().Foreground());
    EXPECT_EQ(shown.screen().Background(), turn.screen().Background());
    const ColourState &a = shown.session.colour, &b = turn.session.colour;
    EXPECT_EQ(std::tie(a.fg, a.bg, a.blinkOffset), std::tie(b.fg, b.bg, b.blinkOffset));
  }
}

TEST(ShowScreenFile, EmptyFileSendsNothingAndMissingFileIsAFault) {
  Rig rig;
  rig.session.homeDirectory.clear();
  rig.files.Put("EMPTY.ANS", "");
  ShowScreenFile(rig.session, "EMPTY.ANS");
  EXPECT_EQ(rig.TakeSent(), "");
  // The fault comes from opening the file, before any output has been made.
  EXPECT_THROW(ShowScreenFile(rig.session, "QUARN2.ANS"), Fault);
}

}  // namespace
}  // namespace quarn::door
