/*
 * Checks the escape-sequence decoder on plain byte strings, then LinuxKeyboard on a real pipe and
 * a pseudo-terminal. The keyboard tests put their descriptor in place of standard input before
 * they construct the keyboard, which reads from there. Declaration order matters: locals are
 * destroyed in reverse, so the keyboard goes first, then its role, and the original standard input
 * comes back last.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keydecoder.h"
#include "platform/linux/linux.h"

namespace quarn::platform {
namespace {

// Built from a character list because a C string would end at the leading zero byte.
std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

TEST(DecodeTerminalKey, KeysAndSequences) {
  struct Case {
    std::string bytes;
    size_t consumed;
    std::string key;
  } cases[] = {
      {"a", 1, "a"},
      {"\r\n", 1, "\r"},
      {"\x7f", 1, "\b"},
      {std::string(1, '\0'), 1, std::string(1, '\0')},
      {"\x1b[A", 3, Ext(kScanUp)},
      {"\x1b[B", 3, Ext(kScanDown)},
      {"\x1b[C", 3, Ext(kScanRight)},
      {"\x1b[D", 3, Ext(kScanLeft)},
      {"\x1bOA", 3, Ext(kScanUp)},  // application cursor keys
      {"\x1b[H", 3, Ext(kScanHome)},
      {"\x1bOF", 3, Ext(kScanEnd)},
      {"\x1b[1~", 4, Ext(kScanHome)},
      {"\x1b[2~", 4, Ext(kScanIns)},
      {"\x1b[3~", 4, Ext(kScanDel)},
      {"\x1b[4~", 4, Ext(kScanEnd)},
      {"\x1b[5~", 4, Ext(kScanPgUp)},
      {"\x1b[6~", 4, Ext(kScanPgDn)},
      {"\x1bOP", 3, Ext(59)},
      {"\x1bOS", 3, Ext(62)},
      {"\x1b[[A", 4, Ext(59)},  // Linux console F1
      {"\x1b[[E", 4, Ext(63)},
      {"\x1b[15~", 5, Ext(63)},
      {"\x1b[17~", 5, Ext(64)},
      {"\x1b[21~", 5, Ext(68)},
      {"\x1b[23~", 5, Ext(133)},
      {"\x1b[24~", 5, Ext(134)},
      {"\x1b[1;5A", 6, Ext(kScanUp)},  // modifiers ignored
      {"\x1b[15;2~", 7, Ext(63)},
      {"\x1b[1;2P", 6, Ext(59)},
      {"\x1b[99~x", 5, ""},  // unknown: dropped, the x stays
      {"\x1b[E", 3, ""},
      {"\x1b[?1;2c", 7, ""},   // a terminal report is no key
      {"\x1b[12\x03", 4, ""},  // broken off by a control byte
      {"\x1bx", 1, "\x1b"},    // Escape, then x on its own
      {"\x1b\x1b[A", 1, "\x1b"},
  };
  // With `complete` false, each case must be decided from its bytes alone. For "ESC [ 1 5 ; 2 ~"
  // the final byte is at index 6, so 7 bytes are consumed; the first number, 15, maps to F5, 59 +
  // 4 = 63.
  for (const Case& c : cases) {
    const DecodedKey got = DecodeTerminalKey(c.bytes, false);
    EXPECT_EQ(got.consumed, c.consumed) << testing::PrintToString(c.bytes);
    EXPECT_EQ(got.key, c.key) << testing::PrintToString(c.bytes);
  }
}

TEST(DecodeTerminalKey, UnfinishedSequencesWaitUnlessComplete) {
  for (const std::string bytes : {"\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[15;", "\x1b[["}) {
    EXPECT_EQ(DecodeTerminalKey(bytes, false).consumed, 0u) << testing::PrintToString(bytes);
    const DecodedKey done = DecodeTerminalKey(bytes, true);
    EXPECT_EQ(done.consumed, bytes.size()) << testing::PrintToString(bytes);
    // Only a lone ESC turns into a key; the longer prefixes are consumed whole and give none.
    EXPECT_EQ(done.key, bytes == "\x1b" ? "\x1b" : "") << testing::PrintToString(bytes);
  }
  // A runaway sequence is cut off rather than waited for.
  const std::string runaway = "\x1b[" + std::string(40, '1');
  // The input has 42 bytes and no final byte. The decoder gives up at index 32 even though
  // `complete` is false, and the ten digits left over would decode as ordinary keys.
  EXPECT_EQ(DecodeTerminalKey(runaway, false).consumed, 32u);
}

// Puts a descriptor in the place of standard input for the life of the object.
class StdinReplaced {
 public:
  // The original is duplicated before dup2 closes descriptor 0. Standard input then holds its own
  // duplicate of `fd`, so the caller may close `fd` at once.
  explicit StdinReplaced(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
  ~StdinReplaced() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// Collects the keys that have already arrived. An empty string means only that none waits now, so
// a test must write its bytes first.
std::vector<std::string> AllKeys(Keyboard& keyboard) {
  std::vector<std::string> keys;
  for (std::string key = keyboard.ReadKey(); !key.empty(); key = keyboard.ReadKey()) {
    keys.push_back(key);
  }
  return keys;
}

TEST(LinuxKeyboard, APipeGivesEachByteAsAKeyUntilItsEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  StdinReplaced replaced(fds[0]);
  close(fds[0]);
  StdioRole role;
  LinuxKeyboard keyboard(role);
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_EQ(keyboard.PollFd(), STDIN_FILENO);

  const std::string typed = "1\r\x1b[A\x7f";
  ASSERT_EQ(write(fds[1], typed.data(), typed.size()), 6);
  // Bytes from a pipe are not decoded: the arrow sequence stays three keys and 127 does not become
  // 8.
  EXPECT_EQ(AllKeys(keyboard), (std::vector<std::string>{"1", "\r", "\x1b", "[", "A", "\x7f"}));
  EXPECT_EQ(keyboard.PollFd(), STDIN_FILENO);
  // This is the only write end, so closing it turns "nothing waiting" into end of file.
  close(fds[1]);
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_EQ(keyboard.PollFd(), -1);  // a wait must not wake on a dead pipe forever
}

TEST(LinuxKeyboard, NothingWhileStandardInputIsTheCallersChannel) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  StdinReplaced replaced(fds[0]);
  close(fds[0]);
  StdioRole role;
  LinuxKeyboard keyboard(role);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  // Passes only if the keyboard looks at the live `role`, not at a copy made in its constructor.
  role.callerChannel = true;  // the serial kit took the streams after construction
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_EQ(keyboard.PollFd(), -1);
  char byte = 0;
  // The write end is still open, so if the keyboard had taken the byte, a blocking read would hang
  // here rather than return 0.
  EXPECT_EQ(read(STDIN_FILENO, &byte, 1), 1);  // the byte was left for the channel
  EXPECT_EQ(byte, 'x');
  close(fds[1]);
}

TEST(LinuxKeyboard, ATerminalInRawModeGivesScanCodesAndIsRestored) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  struct termios before;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  {
    StdinReplaced replaced(slave);
    StdioRole role;
    LinuxKeyboard keyboard(role);
    struct termios raw;
    tcgetattr(slave, &raw);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // With ICRNL set the terminal would turn the typed "\r" into "\n", and the key list below
    // would not match.
    EXPECT_EQ(raw.c_iflag & ICRNL, 0u);

    const std::string typed = "x\r\x1b[A\x1bOP\x1b[15~\x1b[99~\x7f\x1b";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // Reads do not wait for keys, so the bytes written to the master need time to reach the slave
    // side.
    usleep(50000);
    // The unknown "ESC [ 99 ~" must be skipped inside ReadKey: an empty result for it would end
    // AllKeys before the Backspace.
    EXPECT_EQ(AllKeys(keyboard),
              (std::vector<std::string>{"x", "\r", Ext(kScanUp), Ext(59), Ext(63), "\b", "\x1b"}));
  }
  // Read after the block above, once the keyboard is destroyed, through the test's own slave
  // descriptor, which is still open.
  struct termios after;
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace quarn::platform
