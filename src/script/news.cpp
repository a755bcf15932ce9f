/*
 * Cuts the news text out of the upper-cased matchLine, or builds the fixed separator, and appends
 * it to the file named in the session's host data; a failed append is passed on to the caller.
 */
#include "script/news.h"

#include <string>

#include "hostdata/state.h"
#include "platform/platform.h"
#include "script/state.h"
#include "session/doorsession.h"

namespace quarn::script {
namespace {

constexpr size_t kNewsTextAt = 6;  // 0-based: position 7
constexpr char kHorizontalLine = '\xc4';

void AppendNews(DoorSession& session, const std::string& bytes) {
  session.platform.files->AppendText(session.host.newsFilePath, bytes);
}

}  // namespace

// The line's last character never reaches the news.
void NewsTextCommand(DoorSession& session) {
  const std::string& line = session.runner->matchLine;
  // "/NEWS:X" has 7 characters and would leave nothing to write; the test also keeps the
  // subtraction below from wrapping under zero.
  if (line.size() <= kNewsTextAt + 1) return;
  AppendNews(session, line.substr(kNewsTextAt, line.size() - kNewsTextAt - 1) + kLineBreak);
}

void NewsLineCommand(DoorSession& session) { AppendNews(session, NewsSeparator()); }

void NotifyCommand(DoorSession&) {}

std::string NewsSeparator() {
  return std::string(29, ' ') + "`8" + std::string(15, kHorizontalLine) + kLineBreak;
}

}  // namespace quarn::script
