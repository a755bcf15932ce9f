#include "cli/recording.h"

#include <gtest/gtest.h>

#include <string>

namespace quarn::cli {
namespace {

Recording Sample() {
  Recording r;
  r.folder = "my igms";
  r.seed = -80226.123456789012;
  r.remote = "\x1b[2JHello \\ there\r\nChoose 1\xde\x08\r\nbye\r\n";
  RecordedEvent start;
  start.kind = RecordedEvent::Kind::kClock;
  start.clock = {"12-30-2026", 80226.123456789};
  RecordedEvent key;
  key.at = 26;
  key.key = "1";
  RecordedEvent arrow;
  arrow.at = 26;
  arrow.key = std::string("\0H", 2);
  r.events = {start, key, arrow};
  return r;
}

TEST(Recording, WritesReadableLinesAndReadsThemBackTheSame) {
  const Recording r = Sample();
  const std::string text = WriteRecording(r);
  EXPECT_NE(text.find("\nout \\e[2JHello \\\\ there\\r\\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nkey 1\nkey \\x00H\n"), std::string::npos) << text;
  // A blank that ends a line is escaped, so no editor can trim it away.
  EXPECT_NE(text.find("\nout Choose\\x20\nkey 1\n"), std::string::npos) << text;
  const ParsedRecording parsed = ParseRecording(text);
  ASSERT_TRUE(parsed.recording) << parsed.error;
  EXPECT_EQ(parsed.recording->remote, r.remote);
  EXPECT_EQ(parsed.recording->seed, r.seed);
  ASSERT_EQ(parsed.recording->events.size(), 3u);
  EXPECT_EQ(parsed.recording->events[1].at, 26u);
  EXPECT_EQ(parsed.recording->events[2].key, std::string("\0H", 2));
  // The time of day comes back as the same double the clock made.
  EXPECT_EQ(parsed.recording->events[0].clock.timeOfDay, 80226.123456789);
  EXPECT_EQ(WriteRecording(*parsed.recording), text);
}

TEST(Recording, TextThatIsNoRecordingSaysWhy) {
  const std::string good = WriteRecording(Sample());
  const struct {
    std::string text, error;
  } cases[] = {
      {"", "empty"},
      {"hello\n", "line 1: no \"quarn-recording 1\" first"},
      {good.substr(0, good.size() - 4), "no \"end\" line: the recording was cut short"},
      {good + "out more\n", "lines after \"end\""},
      {"quarn-recording 1\nseed x\nend\n", "line 2: a bad seed"},
      {"quarn-recording 1\nseed 1\nout \\q\nend\n", "line 3: a bad escape"},
      {"quarn-recording 1\nseed 1\nclock 13-01-2026 00:00:00.000000000\nend\n",
       "line 3: a bad clock value"},
      {"quarn-recording 1\nseed 1\nkey \nend\n", "line 3: a bad key"},
      {"quarn-recording 1\nseed 1\nwait 4\nend\n", "line 3: an unknown line"},
      {"quarn-recording 1\nout x\nend\n", "no seed line"},
  };
  for (const auto& c : cases) {
    const ParsedRecording parsed = ParseRecording(c.text);
    EXPECT_FALSE(parsed.recording) << c.text;
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error << " / " << c.text;
  }
}

TEST(ScreenLine, ShowsTheRowATerminalWouldShow) {
  EXPECT_EQ(ScreenLine("\x1b[1;32mGold: \xdb\r\n"), "Gold: \xe2\x96\x88");
  // A prompt rubbed out with backspaces and blanks, then the next text.
  EXPECT_EQ(
      ScreenLine(
          "Press: \xde\x08 \x08\x08\x08\x08\x08\x08\x08\x08       \x08\x08\x08\x08\x08\x08\x08"
          "Next\r\n"),
      "Next");
  EXPECT_EQ(ScreenLine("ab\x1b[3Cc\x1b[2Dd"), "ab  dc");
}

TEST(FirstDifference, ShowsTheLinesAsScreenTextAndTheScriptLine) {
  const std::string was = "\x1b[1;32mHello\r\nYou have 10 gold.\r\nBye\r\n";
  EXPECT_EQ(FirstDifference(was, was, {}), "");
  const std::string now = "\x1b[1;32mHello\r\nYou have 12 gold.\r\nBye\r\n";
  const std::string text = FirstDifference(was, now, {{0, "SHOP.IGM:2"}, {16, "SHOP.IGM:3"}});
  EXPECT_NE(text.find("line 2 of"), std::string::npos) << text;
  EXPECT_NE(text.find("recorded: You have 10 gold.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("now:      You have 12 gold.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("made by:  SHOP.IGM:3\n"), std::string::npos) << text;

  // Same text in another colour: the bytes are shown too.
  const std::string recoloured = FirstDifference(was, "\x1b[1;31mHello\r\n", {});
  EXPECT_NE(recoloured.find("recorded bytes: \\e[1;32mHello\\r\\n"), std::string::npos)
      << recoloured;
  // A visit that ends early.
  EXPECT_NE(FirstDifference(was, "", {}).find("now:      (nothing more: the visit ended)"),
            std::string::npos);
}

}  // namespace
}  // namespace quarn::cli
