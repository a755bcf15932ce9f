// Plain lines for the sysop, where a board keeps its door logs (standard error
// on Linux: StderrDiagnostics). Abstract so that tests can do without; a line
// must never reach the caller.
#pragma once

#include <string_view>

namespace quarn::platform {

class Diagnostics {
 public:
  virtual ~Diagnostics() = default;
  // Writes one line (a line feed is added), or nothing where it could be seen
  // by the caller or nobody would read it. Never throws.
  virtual void Line(std::string_view text) = 0;
  // How many lines were dropped so far because their reader could not take
  // them at once.
  virtual int Dropped() const { return 0; }
};

}  // namespace quarn::platform
