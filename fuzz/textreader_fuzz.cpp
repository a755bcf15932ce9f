// The one text reader over arbitrary bytes: lines, comma-separated items and
// number texts, each read to the end, and all three taking turns.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "check.h"
#include "platform/textreader.h"

namespace quarn::fuzz {
namespace {

constexpr char kCtrlZ = 26;

using platform::TextReader;
using Read = std::string (TextReader::*)();

bool Has(const std::string& text, std::string_view bytes) {
  return text.find_first_of(bytes) != std::string::npos;
}

// The bytes up to the first Ctrl-Z with every line end (CR LF, LF, lone CR)
// written as one LF, and each line cut to what a reader keeps of it.
std::string NormalisedLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kCtrlZ));
  std::string text;
  size_t lineLength = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      text += '\n';
      lineLength = 0;
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (lineLength++ < platform::kLineKeep) {
      text += bytes[i];
    }
  }
  return text;
}

// Every read before the end consumes at least one byte, so a reader that has
// not reached its end after size + 1 reads is stuck.
void RequireProgress(int reads, size_t size) {
  Require(static_cast<size_t>(reads) <= size + 1, "each read before the end makes progress");
}

void CheckLines(std::string_view bytes) {
  const std::unique_ptr<TextReader> reader = platform::MakeTextReader(std::string(bytes));
  std::string joined;
  int reads = 0;
  while (!reader->AtEnd()) {
    RequireProgress(++reads, bytes.size());
    const std::string line = reader->ReadLine();
    Require(!Has(line, std::string_view("\r\n\x1a", 3)), "a line holds no line end or Ctrl-Z");
    joined += line + "\n";
  }
  Require(reader->ReadLine().empty(), "a line read at the end is empty");
  const std::string expected = NormalisedLines(bytes);
  // The last line needs no line end of its own.
  if (!expected.empty() && expected.back() != '\n') joined.pop_back();
  Require(joined == expected, "the lines are the file's text, line ends apart");
}

void CheckPieces(std::string_view bytes, Read read, std::string_view forbidden) {
  const std::unique_ptr<TextReader> reader = platform::MakeTextReader(std::string(bytes));
  int reads = 0;
  while (!reader->AtEnd()) {
    RequireProgress(++reads, bytes.size());
    Require(!Has(((*reader).*read)(), forbidden), "an item or number text stays within its field");
  }
  Require(((*reader).*read)().empty(), "a read at the end is empty");
}

// Readers do not mix in the program, but nothing may break when they do.
void CheckTakingTurns(std::string_view bytes) {
  const std::unique_ptr<TextReader> reader = platform::MakeTextReader(std::string(bytes));
  const Read reads[] = {&TextReader::ReadLine, &TextReader::ReadItem, &TextReader::ReadNumberText};
  for (int n = 0; !reader->AtEnd(); ++n) {
    RequireProgress(n + 1, bytes.size());
    ((*reader).*reads[(n + static_cast<unsigned char>(bytes[0])) % 3])();
  }
}

}  // namespace
}  // namespace quarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn::fuzz;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckLines(bytes);
  CheckPieces(bytes, &quarn::platform::TextReader::ReadItem, std::string_view("\r\n\x1a", 3));
  CheckPieces(bytes, &quarn::platform::TextReader::ReadNumberText,
              std::string_view(" \t,\r\n\x1a", 6));
  if (size > 0) CheckTakingTurns(bytes);
  return 0;
}
