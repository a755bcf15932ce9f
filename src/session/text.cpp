/*
 * Pads, trims, folds ASCII case, formats numbers and cuts substrings. Mid returns a view into the
 * caller's text, which has to outlive the result; the other functions return strings of their own.
 */
#include "session/text.h"

namespace quarn {

std::string PadRight(std::string_view text, int w) {
  // A negative width cast to size_t would become a huge length.
  if (w <= 0) return std::string();
  std::string out(text.substr(0, static_cast<size_t>(w)));
  out.resize(static_cast<size_t>(w), ' ');
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string TrimRight(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string TrimLeft(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  // A text of nothing but blanks gives npos, and substr(npos) would throw.
  return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

std::string NumberText(int64_t value) { return std::to_string(value); }

std::string_view Mid(std::string_view text, size_t from, size_t count) {
  size_t start = from == 0 ? 0 : from - 1;
  // substr throws for a start beyond the size, so this test comes first.
  if (start >= text.size()) return std::string_view();
  return text.substr(start, count);
}

}  // namespace quarn
