// The real platform services on Linux. main owns one of each.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/serialkit.h"

namespace quarn::platform {

// Who owns the program's standard input and output: the node's terminal (the
// local screen and keyboard) or, in the stdio channel, the caller.
// Which of standard input and output were open when the program started
// (NoteStandardStreams): a closed one is no keyboard, no screen and no channel.
struct StdioRole {
  bool callerChannel = false;
  bool inputOpen = true;
  bool outputOpen = true;
};

// Notes which of descriptors 0-2 are open and puts /dev/null on the closed
// ones, so that nothing the program opens later lands there. Run first.
struct StandardStreams {
  bool open[3] = {true, true, true};
};
StandardStreams NoteStandardStreams();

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
  // Each file is written in full beside its target first and then renamed over
  // it; a failure before the renames removes what was written and leaves every
  // target as it was. A target that exists and is no regular file fails first.
  void WriteTextsWhole(std::span<const TextFile> set) override;

  // Resolve, from the root: the directory part without "." and ".." where it exists.
  std::string FullPath(const std::string& path) override;
  std::string DirectoryProblem(const std::string& path) override;
  // The Linux path a DOS path names: an existing entry's spelling where one
  // matches without regard to case, else the spelling given.
  // Directories are scanned for a spelling once while they stay unchanged.
  std::string Resolve(const std::string& dosPath) const;
  bool Unchanged(const std::string& path, const FileStamp& stamp) override;
  std::string ReadBytes(const std::string& path) override;
  std::vector<std::string> FileNames(const std::string& folder) override;
  // mkdtemp(3) in the resolved parent.
  std::string MakeNewFolder(const std::string& parent, const std::string& prefix) override;
  void MakeFolder(const std::string& path) override;
  bool RemoveTree(const std::string& path) override;

 private:
  // What a scan of a directory found for a name, and the directory then.
  struct Scan {
    FileStamp dir;
    std::string entry;  // "" for no match
  };
  std::string MatchEntry(const std::string& dir, const std::string& name) const;
  std::string base_;
  mutable std::map<std::string, Scan> scans_;
};

// The monotonic clock as the kernel's last tick saw it (LinuxClock's
// MonotonicCoarse): for checks after every line of output of whether a
// deadline of some hundredths of a second has passed.
double CoarseMonotonicNow();

class LinuxClock : public Clock {
 public:
  double TimeOfDay() override;
  std::string DateText() override;
  std::string TimeText() override;
  double Monotonic() override;
  double MonotonicCoarse() override;
  void Sleep(double seconds) override;
  void WaitForInput(double seconds, std::span<const int> fds) override;
  void WaitForRoom(double seconds, int fd) override;
};

// Draws the screen model on the terminal of standard output with ncursesw
// (CP437 as Unicode, 16 colours, or 8 and bold for bright; blink). Starts on the
// first Show, unless the standard streams turned out to be the caller's channel,
// stdout is no terminal or the terminal cannot be used (then headless: Show does
// nothing; a terminal type that cannot place the cursor also says so in one line
// on standard error). Draws only cells that changed. A terminal of another size shows the
// model from its top-left corner; one of fewer than 25 rows shows row 25 on its
// last row and cuts rows off the top. Restores the terminal when destroyed (to
// the modes it had when the display was constructed); a terminal whose drawing
// ran on its alternate screen then gets the last screen shown as text
// (ScreenAsText), so the sysop still sees it after the program has gone. Not
// when the streams turned out to be the caller's.
// False when the terminal database knows the terminal type of standard output
// and it cannot place the cursor (TERM=dumb); true otherwise.
bool TerminalCanPlaceCursor();

// What the terminal database says of the terminal on standard output: the
// capability strings the local screen is drawn with ("" where it lacks one)
// and its number of colours.
struct TerminalCaps {
  std::string cup, smcup, rmcup, clear, sgr0, setaf, setab, bold, blink, cnorm;
  int colours = 0;
  bool lastCellSafe = true;  // a glyph in the bottom-right corner scrolls nothing
};
// Fills caps for TERM, or the first of xterm, ansi and vt100 that the database
// knows when it does not know TERM; false when none is known or the terminal
// cannot place the cursor.
bool LoadTerminalCaps(TerminalCaps& caps);
// The capability with its parameters filled in and any padding left out.
std::string ExpandCapability(const std::string& capability, int first, int second = 0);
// The capability without parameters, any padding left out.
std::string PlainCapability(const std::string& capability);

class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(const StdioRole& role);
  ~TerminalDisplay() override;
  void Show(const ScreenModel& model) override;
  // True when 40 ms passed since the last Show.
  bool Due() override;

 private:
  struct Impl;
  const StdioRole& role_;
  bool started_ = false;
  bool failed_ = false;
  std::unique_ptr<Impl> impl_;
};

// Keys from standard input: a terminal in raw mode (escape sequences of arrow
// and function keys become 0 + PC scan code, DEL becomes 8; the modes are put
// back when destroyed), or each byte of a pipe or file as a key (PollFd -1 after
// its end); none, and PollFd -1, when standard input was closed at start or
// while role.callerChannel is true (checked at every call).
class LinuxKeyboard : public Keyboard {
 public:
  explicit LinuxKeyboard(const StdioRole& role);
  ~LinuxKeyboard() override;
  std::string ReadKey() override;
  int PollFd() const override;
  // True once standard input was read to its end (or hung up) and every key
  // read is taken, or it was closed at start; never while it is the caller's.
  bool Ended() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The channels the modem file selects:
//   port 0 (or below): the local session; irq is left alone.
//   useFossil not 0, port above 0: standard input and output, the board's
//     connection; role.callerChannel becomes true; irq 6484 when both are open,
//     else 0. Telnet when standard input is a TCP socket, else raw bytes; a
//     terminal there is put in raw mode with the line settings for the visit.
//   useFossil 0, port 1-4 or a COM base address (1016, 760, 1000, 744): the
//     serial device devicePrefix + 0..3 (/dev/ttyS0 to /dev/ttyS3), raw bytes,
//     in raw mode with the line settings, carrier from its DCD line; irq 6484.
//     A device that cannot be opened reaches no caller (irq left alone).
//   useFossil 0, any other port: the open descriptor of that number, as the
//     board handed it over (close-on-exec ones are our own and no channel;
//     closed by Close); irq 6484. A TCP socket speaks telnet (TelnetCodec);
//     any other socket or pipe carries raw bytes; a terminal (a
//     pseudo-terminal or a serial device) raw bytes in raw mode with the line
//     settings, and carrier from DCD when it has modem lines. A descriptor that is not open reaches
//     no caller and the carrier stays up.
// Line settings: see CallerLineModes (baud 0 leaves speed and framing alone);
// the modes found are put back by Close. The descriptors are non-blocking while
// open. The carrier is lost when the peer closes, hangs up or a read or write
// fails, when a watched DCD line drops, and on a hang-up signal. Once it is
// lost no send blocks or sends, in every watch mode. TCP channels send
// without delay (TCP_NODELAY, put back by Close): the queue already joins
// what belongs together.
class LinuxSerialKit : public SerialKit {
 public:
  // devicePrefix + "0".."3" are the serial devices of COM1 to COM4.
  explicit LinuxSerialKit(StdioRole& role, std::string devicePrefix = "/dev/ttyS");
  ~LinuxSerialKit() override;
  // The caller's terminal speaks UTF-8 (see utf8.h): from the next Open on,
  // every channel carries UTF-8 instead of CP437, in both directions. Off by default.
  void SetUtf8(bool on);
  // Raw bytes on every channel, TCP included (a board that speaks telnet to
  // the caller itself): no greeting, 255 sent once and read as a key. From
  // the next Open on; off by default.
  void SetRaw(bool on);
  // The caller is on this connected socket (ConnectTo), whatever the modem
  // file says: every Open serves it (telnet unless SetRaw, without delay),
  // and FixedPort names it. The kit closes it when destroyed.
  void UseConnection(int fd);
  int16_t FixedPort() const override;
  void Open(const ModemSettings& settings, int16_t& irq) override;
  void SetWatch(int mode) override;
  bool CarrierLost() override;
  void Send(std::string_view bytes) override;
  size_t Push() override;
  size_t Pending() const override;
  int OutputFd() const override;
  void Abandon() override;
  bool CharReady() override;
  int ReadChar() override;
  void FlushInput() override;
  // Releases the channel; what is still queued is dropped (the door pushes
  // it out first).
  void Close() override;
  int PollFd() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The modem-file port that names the handed-over descriptor fd (one the program
// inherited, not close-on-exec) as a descriptor channel: fd itself when no other
// channel claims that number (5 to 32767 and no COM base address), else a copy
// of fd, inherited like it, on the lowest free number that is such a port.
// -1 when fd is not a handed-over open descriptor or no copy can be made.
int HandedOverPort(int fd);
// True when a modem-file port of this number names a serial device in direct
// mode: 1 to 4, or a COM chip's base address.
bool NamesSerialDevice(int port);

// A TCP connection to host and port (a name, an IPv4 address or an IPv6
// one without brackets), each address tried in turn until one answers or
// timeoutSeconds have passed in all. The connected socket is on a descriptor
// from 5 up that no modem-file port reads as a serial device, close-on-exec,
// blocking; error "" then. Otherwise fd -1 and why, in a few words.
struct Connection {
  int fd = -1;
  std::string error;
};
Connection ConnectTo(const std::string& host, uint16_t port, double timeoutSeconds);

// SIGHUP, SIGTERM, SIGINT, SIGQUIT and the stray ones whose default would end
// the process without a fault (SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
// SIGXCPU, SIGPWR, SIGSTKFLT) set a flag (read by HangupSignalled) and wake
// any wait; SIGPIPE and SIGXFSZ are ignored (the write fails instead); SIGIO
// is counted (ChannelStirs). Safe to call more than once.
void InstallSignalHandlers();
// Counts SIGIO in ChannelStirs; a channel installs it before it asks the
// kernel to signal its descriptors. Safe to call more than once.
void InstallStirHandler();
// True once one of the hang-up signals arrived (it stays true).
bool HangupSignalled();
// How many times the kernel said a watched channel descriptor changed (input,
// end of file, hang-up, error, room): a carrier unchanged since a check shows
// no new stir.
unsigned ChannelStirs();
// A descriptor that becomes readable, and stays so, when a hang-up signal
// arrived; every wait polls it. -1 before InstallSignalHandlers.
int HangupSignalFd();

}  // namespace quarn::platform
