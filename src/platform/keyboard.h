// The node's local keyboard. Abstract so that tests can queue keys (FakeKeyboard);
// the real one (LinuxKeyboard) reads the terminal in raw mode, or the bytes of a
// pipe or file on standard input, or nothing.
#pragma once

#include <string>

namespace quarn::platform {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Non-blocking read of at most one key: "" when none waits, one byte for a
  // normal key (the Backspace key gives 8), two bytes (0 and the PC scan code)
  // for an extended key such as an arrow or function key.
  virtual std::string ReadKey() = 0;
  // Descriptor to poll for key arrival, or -1 when keys never arrive by one.
  virtual int PollFd() const = 0;
  // True once no key can come any more (a pipe or file on standard input read
  // to its end, with every key taken); false for a keyboard that may yet type.
  virtual bool Ended() const { return false; }
};

}  // namespace quarn::platform
