// The one implementation of TextReader: a reader that takes its bytes a block
// at a time from a ByteSource (a file for LinuxFiles, a text for MemFiles), so
// both parse text the same way and neither holds more than a block and a kept
// line of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"

namespace quarn::platform {

// The bytes a reader takes at a time.
inline constexpr size_t kReadBlock = 65536;

// Where a reader's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes from the offset on into `into`; 0 at the end. Throws
  // Fault when the bytes cannot be read.
  virtual size_t ReadAt(uint64_t offset, char* into, size_t size) = 0;
};

// A reader over the source, which stands for the file of the stamp.
std::unique_ptr<TextReader> MakeTextReader(std::unique_ptr<ByteSource> source, FileStamp stamp);
// A reader over bytes held in memory (cut at the first Ctrl-Z). Never fails.
std::unique_ptr<TextReader> MakeTextReader(std::string bytes);

}  // namespace quarn::platform
