/*
 * Hands news commands to a rig whose news file already holds a line, then compares the exact bytes
 * added behind it. Failure cases check that the Fault gets out and that the old text is untouched.
 */
#include "script/news.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostdata/state.h"
#include "session/fault.h"
#include "support/familykit.h"

namespace quarn::script {
namespace {

using familykit::Hand;
using support::Rig;

constexpr const char* kNewsFile = "C:\\DATA\\NEWS.TXT";
constexpr const char* kOldNews = "Yesterday's news\r\n";

// Starts with old news in the file, so that overwriting instead of appending would show.
struct NewsRig : Rig {
  NewsRig() {
    session.host.newsFilePath = kNewsFile;
    files.Put(kNewsFile, kOldNews);
  }
  // Skips the old text by its length alone; it does not check that the text is still the same.
  std::string Appended() const { return files.Get(kNewsFile).substr(std::string(kOldNews).size()); }
};

TEST(News, LinesAppended) {
  // Spelled out here rather than taken from NewsSeparator, so that a change there is noticed.
  const std::string separator = std::string(29, ' ') + "`8" + std::string(15, '\xc4') + "\r\n";
  const struct {
    std::vector<std::string> lines;
    std::string appended;
  } cases[] = {
      {{"/NEWS:`2Bob slew the dragon!"}, "`2BOB SLEW THE DRAGON\r\n"},
      {{"/news:a b "}, "A B\r\n"},  // the last character is never written
      {{"/NEWS:X"}, ""},
      {{"/NEWSLINE"}, separator},
      {{"/NEWSLINE and then some", "/NEWSLINE"}, separator + separator},
      {{"/NOTIFY anything at all"}, ""},
      {{"/NEWS:one.", "/NEWS:two."}, "ONE\r\nTWO\r\n"},
  };
  for (const auto& c : cases) {
    NewsRig rig;
    for (const std::string& line : c.lines) ASSERT_FALSE(Hand(rig, line)) << line;
    EXPECT_EQ(rig.Appended(), c.appended) << c.lines[0];
    // News commands, /NOTIFY included, must show the caller nothing.
    EXPECT_EQ(rig.serial.sent, "") << c.lines[0];
  }
  EXPECT_EQ(NewsSeparator(), separator);
}

TEST(News, MissingNewsFileIsCreated) {
  NewsRig rig;
  // Points to a file that the rig has not put there.
  rig.session.host.newsFilePath = "C:\\DATA\\FRESH.TXT";
  ASSERT_FALSE(Hand(rig, "/NEWS:first!"));
  EXPECT_EQ(rig.files.Get("C:\\DATA\\FRESH.TXT"), "FIRST\r\n");
}

TEST(News, UnwritableNewsFileIsAFault) {
  for (const char* line : {"/NEWS:Hello.", "/NEWSLINE"}) {
    NewsRig rig;
    rig.files.FailWrites(kNewsFile);
    EXPECT_THROW(Hand(rig, line), Fault) << line;
    EXPECT_EQ(rig.files.Get(kNewsFile), kOldNews) << line;
  }
}

}  // namespace
}  // namespace quarn::script
