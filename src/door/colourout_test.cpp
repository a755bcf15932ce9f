/*
 * Checks coloured output by writing texts through ColourOut or RawOut on a simulated rig. A test
 * builds a fresh Rig, writes, and then looks at up to three results: the cells of the local
 * screen, the bytes sent to the caller and the colours recorded in the session. TakeSent hands
 * over the bytes sent so far and empties the record, so a call in mid-test separates the set-up
 * from what is measured. Calls that may end the session run inside RunToEnd, because EndSession
 * does not return.
 */
#include "door/colourout.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "door/state.h"
#include "support/rig.h"

namespace quarn::door {
namespace {

using support::Line;
using support::Rig;
using support::RunToEnd;

// Where the last "X" of a text lands on the local screen, and in what colours.
struct GlyphCase {
  // Shown by SCOPED_TRACE when a check of this case fails.
  const char* name;
  std::string text;
  // Counted from 1, as the screen and the cursor sequences count them.
  int row, col;
  // Console colours, not ANSI ones: ANSI 33 with bold is index 10 + 3 = 13, and kColourMap[13] is
  // 14.
  int fg, bg;
  bool blink;
};

// A wrong glyph is reported but does not stop the test, so the colour checks of the same case
// still run on the returned copy.
platform::Cell FindX(platform::ScreenModel& screen, int row, int col) {
  const platform::Cell& cell = screen.At(row, col);
  EXPECT_EQ(cell.ch, 'X');
  return cell;
}

TEST(LocalOut, CodesAndSequencesPlaceAndColourText) {
  // Limits and left-overs are the point of many rows. In "`7```4X" the first two backticks after
  // the 7 switch blinking on and the third pairs with the 4, so X is red and blinks. In
  // "\x1b[0;61mX" the background would be index 61 - 40 = 21, one past the last entry of the 21 in
  // kColourMap, and black stays.
  const GlyphCase cases[] = {
      {"red foreground", "`4X", 1, 1, 4, 0, false},
      {"background code", "`7`bX", 1, 1, 7, 2, false},
      {"black background h shows black", "`e`hX", 1, 1, 7, 0, false},
      {"upper-case background is remote only", "`7`AX", 1, 1, 7, 0, false},
      {"no code: both bytes vanish", "`7`zX", 1, 1, 7, 0, false},
      {"two backticks blink", "`4``X", 1, 1, 4, 0, true},
      {"three backticks leave one pending", "`7```4X", 1, 1, 4, 0, true},
      {"blink off", "`4```(X", 1, 1, 4, 0, false},
      {"line feed between backtick and code", "`\n4X", 1, 1, 4, 0, false},
      {"backspace between backtick and code", "ab`\b4X", 1, 2, 4, 0, false},
      {"backspace inside a sequence", "ab\x1b[\bmX", 1, 2, 7, 0, false},
      {"no code above 127", "`4`\xe9X", 1, 1, 4, 0, false},
      {"escape between backtick and code", "`\x1b[3;3H4X", 3, 3, 4, 0, false},
      {"reset, bold, yellow", "\x1b[0;1;33mX", 1, 1, 14, 0, false},
      {"ansi blink and background", "\x1b[0;34;5;47mX", 1, 1, 1, 7, true},
      {"foreground before any intensity is left out", "`2\x1b[33mX", 1, 1, 2, 0, false},
      {"background past the table is left out", "\x1b[0;61mX", 1, 1, 7, 0, false},
      {"cursor position", "\x1b[5;10HX", 5, 10, 7, 0, false},
      {"row held to 24, column to 80", "\x1b[30;99fX", 24, 80, 7, 0, false},
      {"row only", "\x1b[7HX", 7, 1, 7, 0, false},
      {"home", "ab\x1b[HX", 1, 1, 7, 0, false},
      {"question mark form", "\x1b[?25hX", 24, 1, 7, 0, false},
      {"up", "\x1b[5;10H\x1b[2AX", 3, 10, 7, 0, false},
      {"up without count moves one", "\x1b[5;10H\x1b[AX", 4, 10, 7, 0, false},
      {"up stops at row 1", "\x1b[2;10H\x1b[9AX", 1, 10, 7, 0, false},
      {"down stops at row 24", "\x1b[20;1H\x1b[9BX", 24, 1, 7, 0, false},
      {"right stops at column 80", "\x1b[5;75H\x1b[20CX", 5, 80, 7, 0, false},
      {"left stops at column 1", "\x1b[5;10H\x1b[20DX", 5, 1, 7, 0, false},
      {"lower-case move letters are ignored", "\x1b[5;10H\x1b[2aX", 5, 10, 7, 0, false},
      {"save and restore", "\x1b[5;10H\x1b[s\x1b[1;1Hab\x1b[uX", 5, 10, 7, 0, false},
      {"restore before any save stays put", "\x1b[5;10H\x1b[uX", 5, 10, 7, 0, false},
      {"unknown final letter", "\x1b[5;10H\x1b[3qX", 5, 10, 7, 0, false},
      {"backspace", "ab\bX", 1, 2, 7, 0, false},
      {"backspace stops at column 1", "\b\bX", 1, 1, 7, 0, false},
      {"CR LF is one new line", "ab\r\nX", 2, 1, 7, 0, false},
      {"escape restarts a sequence", "\x1b[9;9\x1b[4;4HX", 4, 4, 7, 0, false},
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // Set on the screen itself, so that a text without a foreground code is expected to show 7.
    rig.screen().SetForeground(7);
    ColourOut(rig.session, c.text);
    const platform::Cell cell = FindX(rig.screen(), c.row, c.col);
    EXPECT_EQ(cell.fg, c.fg);
    EXPECT_EQ(cell.bg, c.bg);
    EXPECT_EQ(cell.blink, c.blink);
  }
}

// A text that used a background or blinking must not leak it into the next one: both sides end on
// cyan on black, and the following Y shows it.
TEST(LocalOut, BackgroundOrBlinkReturnsBothSidesToCyanOnBlack) {
  for (const std::string& text : {std::string("`aX"), std::string("`4``X"), std::string("`i")}) {
    SCOPED_TRACE(text);
    Rig rig;
    ColourOut(rig.session, text);
    EXPECT_EQ(rig.session.colour.fg, 3);
    EXPECT_EQ(rig.session.colour.bg, 0);
    EXPECT_EQ(rig.session.colour.blinkOffset, 0);
    // ANSI 36 is colour index 6, and kColourMap[6] is 3, so this is the same cyan as the recorded
    // foreground above.
    EXPECT_TRUE(rig.TakeSent().ends_with("\x1b[0;36;40m"));
    ColourOut(rig.session, "Y");
    // "`i" draws no glyph, so Y lands in column 1; the other texts have put X there.
    const platform::Cell& after = rig.screen().At(1, text == "`i" ? 1 : 2);
    EXPECT_EQ(after.ch, 'Y');
    EXPECT_EQ(after.fg, 3);
    EXPECT_EQ(after.bg, 0);
    EXPECT_FALSE(after.blink);
  }
}

TEST(LocalOut, ColoursLastAcrossCallsAndAnsiMemoryCarriesOn) {
  Rig rig;
  ColourOut(rig.session, "`4Hello");
  ColourOut(rig.session, " there");
  EXPECT_EQ(rig.screen().RowText(1).substr(0, 11), "Hello there");
  EXPECT_EQ(rig.screen().At(1, 8).fg, 4);
  // The second text adds no sequence: the colour is still in force on the caller's side.
  EXPECT_EQ(rig.TakeSent(), "\x1b[0;31;40mHello there");

  // A foreground left out for want of an intensity is still remembered.
  ColourOut(rig.session, "\r\x1b[33mA\x1b[1mB");
  // The CR alone has already moved the local screen to row 2. A stays red, then bold turns the
  // remembered 33 into index 13, which kColourMap makes 14 for B.
  EXPECT_EQ(rig.screen().At(2, 1).fg, 4);
  EXPECT_EQ(rig.screen().At(2, 2).fg, 14);
  EXPECT_EQ(rig.session.colour.fg, 14);
}

// Erasing from column 3 blanks columns 3 to 79, which is 77 cells: 2 letters + 77 blanks + Z fill
// the 80 columns. The cursor does not move.
TEST(LocalOut, EraseLineLeavesTheLastColumn) {
  Rig rig;
  ColourOut(rig.session, "\x1b[1;80HZ\x1b[1;1HABCDE\x1b[1;3H\x1b[K");
  EXPECT_EQ(rig.screen().RowText(1), "AB" + std::string(77, ' ') + "Z");
  EXPECT_EQ(rig.screen().CursorRow(), 1);
  EXPECT_EQ(rig.screen().CursorCol(), 3);
}

// Neither a started sequence nor a lone backtick waits for the next call, so the 4 is an ordinary
// glyph. Code that cuts a text in two must therefore keep a code together with its rest, as
// ShowableLength does. The caller does receive the bytes of the started sequence, but not the
// backtick.
TEST(LocalOut, UnfinishedSequenceAndTrailingBacktickAreDropped) {
  Rig rig;
  ColourOut(rig.session, "X\x1b[7");
  ColourOut(rig.session, "Y`");
  ColourOut(rig.session, "4Z");
  EXPECT_EQ(rig.screen().RowText(1).substr(0, 4), "XY4Z");
  EXPECT_EQ(rig.TakeSent(), "X\x1b[7Y4Z");
}

TEST(LocalOut, ClearScreenSequenceRedrawsTheStatusLineFirst) {
  Rig rig;
  rig.session.time.statusEnabled = true;
  ColourOut(rig.session, "`4junk");
  // Discards the bytes of the set-up text, so that the last check sees the clear alone.
  rig.TakeSent();
  ColourOut(rig.session, "\x1b[2J");
  EXPECT_EQ(rig.screen().RowText(1), std::string(80, ' '));
  EXPECT_EQ(rig.screen().RowText(25).substr(0, 5), "\xdb\xb2\xb1\xb0 ");
  EXPECT_EQ(rig.screen().CursorRow(), 1);
  EXPECT_EQ(rig.screen().CursorCol(), 1);
  // The screen now draws in 7 while the session still records 4, so the two may differ after a
  // clear.
  EXPECT_EQ(rig.screen().Foreground(), 7);
  EXPECT_EQ(rig.session.colour.fg, 4);  // the clear's colours are not recorded
  // The nested home sequence of the redraw goes out before the clear itself.
  EXPECT_EQ(rig.TakeSent(), "\x1b[1;1H\x1b[2J");
}

TEST(ColourOut, SendsTheTranslationOfEveryText) {
  Rig rig;
  ColourOut(rig.session, "");
  EXPECT_EQ(rig.TakeSent(), "");
  ColourOut(rig.session, "`aX");
  // A colour code goes out as a whole state of reset, foreground and background; the return to
  // cyan follows because a background was used.
  EXPECT_EQ(rig.TakeSent(), "\x1b[0;30;44mX\x1b[0;36;40m");
}

TEST(ColourOut, LostCarrierEndsTheSessionBeforeAnythingIsWritten) {
  // The empty text is a case of its own: the carrier is tested even when there is nothing to
  // write.
  for (const char* text : {"", "Hello"}) {
    Rig rig;
    rig.serial.DropCarrier();
    const auto over = RunToEnd([&] { ColourOut(rig.session, text); });
    // Must be an ASSERT, since the next line reads through the optional.
    ASSERT_TRUE(over.has_value());
    EXPECT_TRUE(over->sessionEnded);
    EXPECT_EQ(rig.screen().RowText(1), std::string(80, ' '));
    EXPECT_TRUE(rig.serial.closed);
  }
}

TEST(ColourOut, LocalSessionIgnoresTheLine) {
  Rig rig(Line::kLocal);
  rig.serial.DropCarrier();
  // No value means that the call returned normally, although the carrier is gone.
  EXPECT_FALSE(RunToEnd([&] { ColourOut(rig.session, "`4Hi"); }).has_value());
  EXPECT_EQ(rig.screen().RowText(1).substr(0, 2), "Hi");
}

TEST(RawOut, WritesBytesWithoutInterpretation) {
  Rig rig;
  RawOut(rig.session, "`4\x1b[2J");
  // Six bytes fill six cells: even the escape byte takes a cell instead of starting a sequence.
  EXPECT_EQ(rig.screen().RowText(1).substr(0, 6), "`4\x1b[2J");
  EXPECT_EQ(rig.TakeSent(), "`4\x1b[2J");
}

TEST(ColourMap, TableInOrder) {
  // Written out again on purpose of comparison: a change to the table has to be made in both
  // places. Indexes 8, 9 and 18 to 20 belong to no colour and hold 0.
  const std::array<int16_t, 21> expected = {0,  4,  2,  6, 1,  5,  3,  7, 0, 0, 8,
                                            12, 10, 14, 9, 13, 11, 15, 0, 0, 0};
  EXPECT_EQ(kColourMap, expected);
}

}  // namespace
}  // namespace quarn::door
