// A script line as the checker reads it, and what macros may make of it: the
// checker never expands a macro, so a line that holds one is judged only on
// what no expansion can change.
#pragma once

#include <string>
#include <string_view>

#include "script/commandtable.h"
#include "script/flow.h"
#include "session/text.h"

namespace quarn::checker {

struct Line {
  int number = 0;
  std::string raw;
  std::string match;               // MatchLine with the macros unexpanded
  size_t bar = std::string::npos;  // where the first macro starts in `match`
};

// True when the line's MatchLine begins with the text, or may once its macros
// are expanded. A "/" that a macro puts first makes text, never a command.
inline bool MayBegin(const Line& line, std::string_view text) {
  if (StartsWith(text, "/") && !StartsWith(line.match, "/")) return false;
  if (StartsWith(line.match, text)) return true;
  return line.bar != std::string::npos && StartsWith(text, line.match.substr(0, line.bar));
}

// True when no macro can change the positions the word's marker is read from.
inline bool MarkersKnown(const script::CommandWord& word, const Line& line) {
  const script::MarkerShape& shape = word.marker;
  if (shape.kind == script::MarkerKind::kEndWord || line.bar == std::string::npos) return true;
  const size_t count =
      shape.kind == script::MarkerKind::kLabel ? size_t{script::kLabelLength} : shape.count;
  return line.bar >= shape.at - 1 + count;
}

}  // namespace quarn::checker
