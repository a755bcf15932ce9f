// The real platform services on Linux. main owns one of each.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/serialkit.h"

namespace quarn::platform {

// Who owns the program's standard input and output: the node's terminal (the
// local screen and keyboard) or, in the stdio channel, the caller.
struct StdioRole {
  bool callerChannel = false;
};

// Files on the Linux file system with DOS names (both separators, drive prefix
// dropped, case-insensitive components; relative paths from the current dir).
class LinuxFiles : public Files {
 public:
  // Relative paths are taken from baseDirectory ("" = the current directory).
  explicit LinuxFiles(std::string baseDirectory = "") : base_(std::move(baseDirectory)) {}
  std::unique_ptr<TextReader> OpenText(const std::string& path) override;
  std::unique_ptr<RecordFile> OpenRecords(const std::string& path, int recordLength,
                                          RecordAccess access) override;
  bool CanOpen(const std::string& path) override;
  void WriteText(const std::string& path, std::string_view bytes) override;
  void AppendText(const std::string& path, std::string_view bytes) override;
  // The Linux path a DOS path names: an existing entry's spelling where one
  // matches without regard to case, else the spelling given.
  std::string Resolve(const std::string& dosPath) const;

 private:
  std::string base_;
};

class LinuxClock : public Clock {
 public:
  double TimeOfDay() override;
  std::string DateText() override;
  std::string TimeText() override;
  double Monotonic() override;
  void Sleep(double seconds) override;
  void WaitForInput(double seconds, std::span<const int> fds) override;
};

// Draws the screen model on the terminal of standard output with ncursesw
// (CP437 as Unicode, 16 colours, blink). Starts on the first Show, unless the
// standard streams turned out to be the caller's channel or stdout is no
// terminal (headless). Restores the terminal when destroyed.
class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(const StdioRole& role) : role_(role) {}
  ~TerminalDisplay() override;
  void Show(const ScreenModel& model) override;

 private:
  const StdioRole& role_;
  bool started_ = false;
  bool failed_ = false;
};

// Keys from standard input: a terminal in raw mode (escape sequences of arrow
// and function keys become 0 + PC scan code, DEL becomes 8), or the bytes of a
// pipe or file; none when standard input is the caller's channel.
class LinuxKeyboard : public Keyboard {
 public:
  explicit LinuxKeyboard(const StdioRole& role);
  ~LinuxKeyboard() override;
  std::string ReadKey() override;
  int PollFd() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The channels the modem file selects (port 0: local session; a handed-over
// descriptor; and, as they are added, standard input/output and serial devices).
class LinuxSerialKit : public SerialKit {
 public:
  explicit LinuxSerialKit(StdioRole& role);
  ~LinuxSerialKit() override;
  void Open(const ModemSettings& settings, int16_t& irq) override;
  void SetWatch(int mode) override;
  bool CarrierLost() override;
  void Send(std::string_view bytes) override;
  bool CharReady() override;
  int ReadChar() override;
  void FlushInput() override;
  void Close() override;
  int PollFd() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// SIGHUP and SIGTERM set a flag (read by HangupSignalled) and wake any wait;
// SIGPIPE is ignored.
void InstallSignalHandlers();
bool HangupSignalled();

}  // namespace quarn::platform
