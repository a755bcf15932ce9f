// The one implementation of TextReader: a reader over the bytes of a whole text
// file, used by LinuxFiles and MemFiles alike so both parse text the same way.
#pragma once

#include <memory>
#include <string>

#include "platform/files.h"

namespace quarn::platform {

// A reader over the bytes (cut at the first Ctrl-Z). Never fails.
std::unique_ptr<TextReader> MakeTextReader(std::string bytes);

}  // namespace quarn::platform
