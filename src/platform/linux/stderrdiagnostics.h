// The sysop's diagnostics on standard error, where Linux boards keep their door
// logs. Only when the local screen is headless (the standard streams are the
// caller's channel, or standard output is no terminal): a drawn screen shows
// the sysop the report already. Never when standard error is the same file as
// standard input, standard output or the caller's open channel: the caller
// must not see it.
#pragma once

#include <string_view>

#include "platform/diagnostics.h"
#include "platform/linux/linux.h"

namespace quarn::platform {

class StderrDiagnostics : public Diagnostics {
 public:
  StderrDiagnostics(const StdioRole& role, const SerialKit& serial)
      : role_(role), serial_(serial) {}
  // The text and a line feed in one write, when the rules above allow.
  void Line(std::string_view text) override;
  // True when a line held back while the screen was drawn is to be written
  // once the screen has been given back: the screen was drawn on a terminal
  // and standard error is not the caller's channel.
  bool SayAfterScreen() const;

 private:
  bool Headless() const;
  bool Allowed() const;
  const StdioRole& role_;
  const SerialKit& serial_;
};

}  // namespace quarn::platform
