// For the tests of the fault reports: finding a report on the local screen.
#pragma once

#include <string>
#include <vector>

namespace quarn::fault {

inline bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// True when consecutive rows show the lines; the first may follow earlier text
// on its row, since a report starts wherever the cursor stood. The screen is
// anything whose Row(n) gives row n's text without trailing blanks.
template <typename Screen>
bool ShowsLines(const Screen& screen, const std::vector<std::string>& lines) {
  for (int row = 1; row + static_cast<int>(lines.size()) - 1 <= 25; ++row) {
    bool all = EndsWith(screen.Row(row), lines[0]);
    for (size_t i = 1; i < lines.size() && all; ++i) {
      all = screen.Row(row + static_cast<int>(i)) == lines[i];
    }
    if (all) return true;
  }
  return false;
}

}  // namespace quarn::fault
