// TerminalDisplay on a real pseudo-terminal: a child process draws with its
// standard streams on the terminal, the test reads what reached the other side.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/linux.h"

namespace quarn::platform {
namespace {

constexpr const char* kMark = "@@MARK@@";

// A run with n marks gives n + 1 chunks, the last being what came after the final mark, such as
// the display's clean-up. When no terminal could be set up, chunks stays empty and the callers'
// size checks fail.
struct PtyRun {
  std::vector<std::string> chunks;  // output between marks
  int status = -1;
};

// Runs draw in a child whose stdin and stdout are a terminal of the given size;
// the child writes kMark to stdout after each step (draw calls mark()).
PtyRun RunOnTerminal(int rows, int cols, const char* term,
                     const std::function<void(std::function<void()> mark)>& draw) {
  PtyRun run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  // ptsname may return a static buffer, so the name is copied before the fork.
  const std::string slaveName = ptsname(master);
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int slave = open(slaveName.c_str(), O_RDWR);
    // Set before draw runs, so that the display finds the wanted size when it starts.
    ioctl(slave, TIOCSWINSZ, &size);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(slave);
    close(master);
    setenv("TERM", term, 1);
    // Written straight to the descriptor, so a mark splits the output correctly only when the
    // display has flushed what it drew before.
    draw([] { [[maybe_unused]] auto n = write(STDOUT_FILENO, kMark, strlen(kMark)); });
    // _exit keeps the forked copy of the test program from running exit handlers; draw's own
    // objects are already destroyed by now.
    _exit(0);
  }
  std::string all;
  // Drains the terminal while the child runs: its buffer is limited, and a child that was waited
  // for first could block in a write for ever. Five seconds of silence also end the loop.
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child closed the terminal
    all.append(buffer, static_cast<size_t>(n));
  }
  waitpid(pid, &run.status, 0);
  close(master);
  for (size_t at = 0;;) {
    const size_t mark = all.find(kMark, at);
    run.chunks.push_back(all.substr(at, mark == std::string::npos ? std::string::npos : mark - at));
    if (mark == std::string::npos) break;
    at = mark + strlen(kMark);
  }
  return run;
}

bool Has(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(TerminalDisplay, DrawsCp437InColourAndThenOnlyWhatChanged) {
  const PtyRun run = RunOnTerminal(25, 80, "xterm-256color", [](auto mark) {
    StdioRole role;
    TerminalDisplay display(role);
    ScreenModel model;
    model.SetForeground(12);
    model.Write("Hi\x01\xdb\xb0");
    model.SetForeground(30);
    model.Write("blinking\r");
    model.SetForeground(7);
    for (int row = 2; row <= 23; ++row) model.Write(std::string(79, 'a' + row) + "\r");
    display.Show(model);
    mark();
    display.Show(model);
    mark();
    model.MoveCursor(10, 10);
    model.Write("Z");
    display.Show(model);
    mark();
  });
  ASSERT_TRUE(WIFEXITED(run.status));
  ASSERT_EQ(run.chunks.size(), 4u);
  EXPECT_TRUE(Has(run.chunks[0], Cp437ToUtf8("Hi\x01\xdb\xb0"))) << run.chunks[0];
  // PC colour 12 is 8 + 4, bright plus red; terminals number red 1, so it becomes 8 + 1 = 9, sent
  // as 91.
  EXPECT_TRUE(Has(run.chunks[0], "\x1b[91m")) << "bright red";  // xterm-256color's setaf 9
  EXPECT_TRUE(Has(run.chunks[0], "5m")) << "blink";
  // 22 rows of 79 letters are 1738 bytes, and the first row adds 19 as UTF-8; control sequences
  // make up the rest.
  EXPECT_GT(run.chunks[0].size(), 1800u);
  EXPECT_LT(run.chunks[1].size(), 16u) << "nothing changed, yet redrawn";
  EXPECT_TRUE(Has(run.chunks[2], "Z"));
  EXPECT_LT(run.chunks[2].size(), 100u) << "one cell changed: " << run.chunks[2].size();
}

TEST(TerminalDisplay, AShortTerminalKeepsTheStatusLineOnItsLastRow) {
  const PtyRun run = RunOnTerminal(10, 80, "xterm", [](auto mark) {
    StdioRole role;
    TerminalDisplay display(role);
    ScreenModel model;
    model.Write("TOPROW");
    model.MoveCursor(24, 1);
    model.Write("BOTTOM");
    model.MoveCursor(25, 1);
    model.SetForeground(14);
    model.Write("STATUS");
    display.Show(model);
    mark();
  });
  ASSERT_EQ(run.chunks.size(), 2u);
  // The model has 25 rows for 10 on the terminal, so upper rows are left out. The checks cover
  // which text was drawn, not where.
  EXPECT_FALSE(Has(run.chunks[0], "TOPROW"));
  EXPECT_TRUE(Has(run.chunks[0], "BOTTOM"));
  EXPECT_TRUE(Has(run.chunks[0], "STATUS"));
  EXPECT_FALSE(Has(run.chunks[0], "\x1b[93m")) << "an 8-colour terminal got a 16-colour code";
}

TEST(TerminalDisplay, HeadlessWhenTheStreamsAreTheCallersOrTheTerminalIsUnknown) {
  for (const char* term : {"xterm", "no-such-terminal"}) {
    // Each case has just one reason to stay silent: a known terminal that belongs to the caller,
    // or streams that are not the caller's on an unknown one.
    const bool callerOwnsStreams = std::string(term) == "xterm";
    const PtyRun run = RunOnTerminal(25, 80, term, [&](auto mark) {
      struct termios before;
      tcgetattr(STDOUT_FILENO, &before);
      {
        StdioRole role;
        role.callerChannel = callerOwnsStreams;
        TerminalDisplay display(role);
        ScreenModel model;
        model.Write("SECRET");
        display.Show(model);
        display.Show(model);
      }
      struct termios after;
      tcgetattr(STDOUT_FILENO, &after);
      // A gtest failure in the child would be lost with it, so the result travels as exit code 3.
      if (after.c_lflag != before.c_lflag) _exit(3);
      mark();
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << term;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << term;
    ASSERT_EQ(run.chunks.size(), 2u) << term;
    EXPECT_EQ(run.chunks[0], "") << term;
  }
}

// The keyboard puts the terminal in raw mode and the display may start on top
// of it; in either order of construction the terminal ends as it was found.
TEST(TerminalDisplay, RestoresTheTerminalModesItFound) {
  for (const bool displayFirst : {true, false}) {
    const PtyRun run = RunOnTerminal(25, 80, "xterm", [&](auto mark) {
      struct termios before;
      tcgetattr(STDOUT_FILENO, &before);
      {
        StdioRole role;
        std::unique_ptr<TerminalDisplay> display;
        if (displayFirst) display = std::make_unique<TerminalDisplay>(role);
        auto keyboard = std::make_unique<LinuxKeyboard>(role);
        if (!displayFirst) display = std::make_unique<TerminalDisplay>(role);
        display->Show(ScreenModel());
        // The one built second may have found the modes the first had set, so it has to put them
        // back first. When the display came first, the keyboard goes here and its reset below does
        // nothing.
        if (displayFirst) keyboard.reset();  // destroyed in reverse order
        display.reset();
        keyboard.reset();
      }
      struct termios after;
      tcgetattr(STDOUT_FILENO, &after);
      if (after.c_lflag != before.c_lflag || after.c_iflag != before.c_iflag) _exit(3);
      mark();
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0)
        << "terminal modes not restored, display first " << displayFirst;
  }
}

TEST(Cp437, EveryByteHasItsOwnGlyph) {
  const struct {
    uint8_t byte;
    char32_t unicode;
  } known[] = {{0x00, 0x20},   {0x01, 0x263A}, {0x1F, 0x25BC}, {0x20, 0x20},   {'A', 'A'},
               {0x7E, 0x7E},   {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9F, 0x0192}, {0xB0, 0x2591},
               {0xC9, 0x2554}, {0xDB, 0x2588}, {0xDE, 0x2590}, {0xDF, 0x2580}, {0xE1, 0x00DF},
               {0xFE, 0x25A0}, {0xFF, 0x00A0}};
  for (const auto& k : known) EXPECT_EQ(Cp437ToUnicode(k.byte), k.unicode) << int{k.byte};
  std::vector<char32_t> seen;
  // Starts at 1 because 0x00 and 0x20 share the blank; sorting then puts equal code points side by
  // side for adjacent_find.
  for (int b = 1; b < 256; ++b) seen.push_back(Cp437ToUnicode(static_cast<uint8_t>(b)));
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "two bytes, one glyph";
  EXPECT_NE(seen.front(), 0u);
  // U+263A and U+2588 need three bytes each, E2 98 BA and E2 96 88, while the blank stays one
  // byte.
  EXPECT_EQ(Cp437ToUtf8("\x01 \xdb"), "\xe2\x98\xba \xe2\x96\x88");
}

}  // namespace
}  // namespace quarn::platform
