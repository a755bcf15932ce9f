// DOS paths as they stand in command lines and host files, taken apart the same
// way for the real file system and the in-memory one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::platform {

struct DosPath {
  bool absolute = false;           // began with a separator or a drive prefix
  std::vector<std::string> parts;  // components, empty ones and "." left out
};

// "\" and "/" both separate; a leading drive prefix ("C:") is dropped and makes
// the rest absolute. Blanks at the end of a component are not part of it (DOS
// names hold none). ".." is kept as a component.
DosPath ParseDosPath(std::string_view path);

// The component cut to what DOS allowed, eight characters before the first dot
// and three after it ("BRAINWAVES.ZOR" gives "BRAINWAV.ZOR"); "" when it is no
// longer than that already.
std::string CutTo83(std::string_view name);

// A..Z folded to a..z, every other byte unchanged (DOS names ignore case).
std::string FoldName(std::string_view name);

}  // namespace quarn::platform
