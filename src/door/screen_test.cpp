#include "door/screen.h"

#include <gtest/gtest.h>

#include <string>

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
  rig.session.homeDirectory = "C:\\DOORS\\";
  rig.files.Put("C:\\DOORS\\QUARN1.ANS", "`4AB\r\nCD\nEF");
  ShowScreenFile(rig.session, "QUARN1.ANS");
  EXPECT_EQ(rig.screen().RowText(1).substr(0, 7), "ABCDEF ");
  EXPECT_EQ(rig.screen().At(1, 6).fg, 4);
  EXPECT_EQ(rig.TakeSent(), "\x1b[0;31;40mABCDEF");
}

TEST(ShowScreenFile, ALineLongerThanAPieceShowsAsIfWhole) {
  // A colour code across the first cut, a cursor sequence across the second.
  std::string line = std::string(kScreenPiece - 1, 'a') + "`4" + std::string(10, 'b');
  line += std::string(2 * kScreenPiece - 2 - line.size(), 'c') + "\x1b[2;5H" + "dd";
  Rig pieces, whole;
  pieces.session.homeDirectory = whole.session.homeDirectory = "";
  pieces.files.Put("WIDE.ANS", line + "\r\n");
  ShowScreenFile(pieces.session, "WIDE.ANS");
  ColourOut(whole.session, line);
  EXPECT_EQ(pieces.TakeSent(), whole.TakeSent());
  EXPECT_EQ(pieces.ScreenText(), whole.ScreenText());
  EXPECT_EQ(pieces.screen().CursorCol(), whole.screen().CursorCol());
  EXPECT_EQ(pieces.screen().At(2, 5).ch, 'd');
}

TEST(ShowScreenFile, EmptyFileSendsNothingAndMissingFileIsAFault) {
  Rig rig;
  rig.session.homeDirectory.clear();
  rig.files.Put("EMPTY.ANS", "");
  ShowScreenFile(rig.session, "EMPTY.ANS");
  EXPECT_EQ(rig.TakeSent(), "");
  EXPECT_THROW(ShowScreenFile(rig.session, "QUARN2.ANS"), Fault);
}

}  // namespace
}  // namespace quarn::door
