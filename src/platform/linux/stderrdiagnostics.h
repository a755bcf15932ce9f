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
  // The text and a line feed, when the rules above allow, in writes of at most
  // PIPE_BUF bytes, each only once a zero-timeout poll finds room: a pipe that
  // nobody reads never holds the visit. What does not fit is dropped (and
  // counted); descriptor 2 stays blocking, as others sharing it expect.
  void Line(std::string_view text) override;
  int Dropped() const override { return dropped_; }
  // True when a line held back while the screen was drawn is to be written
  // once the screen has been given back: the screen was drawn on a terminal
  // and standard error is not the caller's channel.
  bool SayAfterScreen() const;

 private:
  bool Headless() const;
  bool Allowed() const;
  const StdioRole& role_;
  const SerialKit& serial_;
  int dropped_ = 0;
};

}  // namespace quarn::platform
