/*
 * Splits DOS paths into components and gives the 8.3 and case-folded forms of a name, working on
 * the bytes alone without touching a file system.
 */
#include "platform/dospath.h"

namespace quarn::platform {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

DosPath ParseDosPath(std::string_view path) {
  DosPath result;
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
    path.remove_prefix(2);
    result.absolute = true;
  }
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) result.absolute = true;
  std::string part;
  auto flush = [&] {
    while (!part.empty() && part.back() == ' ') part.pop_back();
    // Doubled separators and "." vanish here while ".." stays: "C:\A\\.\..\b" gives A, .., b.
    if (!part.empty() && part != ".") result.parts.push_back(part);
    part.clear();
  };
  for (char c : path) {
    if (c == '/' || c == '\\') {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  return result;
}

std::string CutTo83(std::string_view name) {
  constexpr size_t kBase = 8, kExtension = 3;
  if (name == "..") return "";
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.size() <= kBase && extension.size() <= kExtension) return "";
  std::string cut(base.substr(0, kBase));
  // The extension starts at the first dot, so later dots count among its three characters:
  // "A.B.LONG" has the extension "B.LONG" and becomes "A.B.L".
  if (dot != std::string_view::npos) cut += "." + std::string(extension.substr(0, kExtension));
  return cut;
}

std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace quarn::platform
