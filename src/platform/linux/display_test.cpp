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
#include "platform/linux/linux.h"
#include "platform/screentext.h"

namespace quarn::platform {
namespace {

// Cuts the child's output into chunks, so it must not occur in anything a test draws.
constexpr const char* kMark = "@@MARK@@";

struct PtyRun {
  std::vector<std::string> chunks;  // output between marks
  // With -1 WIFEXITED is false, and chunks stays empty, so a run that got no terminal fails the
  // first assertion of its test.
  int status = -1;
};

// Runs draw in a child whose stdin and stdout are a terminal of the given size;
// the child writes kMark to stdout after each step (draw calls mark()).
PtyRun RunOnTerminal(int rows, int cols, const char* term,
                     const std::function<void(std::function<void()> mark)>& draw) {
  PtyRun run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  const std::string slaveName = ptsname(master);
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  const pid_t pid = fork();
  if (pid == 0) {
    // A new session has no controlling terminal; the open of the slave below can then make the
    // pseudo-terminal the child's own.
    setsid();
    const int slave = open(slaveName.c_str(), O_RDWR);
    ioctl(slave, TIOCSWINSZ, &size);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(slave);
    close(master);
    setenv("TERM", term, 1);
    // Written straight to the descriptor, so a mark follows only what the display has already
    // flushed; output still buffered would land in the next chunk.
    draw([] { [[maybe_unused]] auto n = write(STDOUT_FILENO, kMark, strlen(kMark)); });
    // By now draw has returned and its locals are destroyed, so their output is on its way. _exit
    // then skips the exit handlers and stdio buffers copied from the test process.
    _exit(0);
  }
  std::string all;
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    // Five seconds of silence also end the reading.
    if (poll(&p, 1, 5000) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child closed the terminal
    all.append(buffer, static_cast<size_t>(n));
  }
  waitpid(pid, &run.status, 0);
  close(master);
  // Splits at the marks: n marks give n + 1 chunks, the last holding what came after the final
  // mark, possibly nothing. "ab", mark, "c" gives "ab" and "c".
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
    // 12 is 8 (bright) + 4 (red). ANSI numbers red 1, so it goes out as colour 8 + 1 = 9.
    model.SetForeground(12);
    model.Write("Hi\x01\xdb\xb0");
    // 30 is 16 (blink) + 14 (bright yellow).
    model.SetForeground(30);
    model.Write("blinking\r");
    model.SetForeground(7);
    // Fills rows 2 to 23 with 79 letters each, 'c' on row 2 up to 'x' on row 23: 1738 characters,
    // so that a needless redraw far exceeds the 16 and 100 bytes allowed to the later calls of
    // Show.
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
  // Three marks; the fourth chunk is what the display's destructor writes.
  ASSERT_EQ(run.chunks.size(), 4u);
  EXPECT_TRUE(Has(run.chunks[0], Cp437ToUtf8("Hi\x01\xdb\xb0"))) << run.chunks[0];
  EXPECT_TRUE(Has(run.chunks[0], "\x1b[91m")) << "bright red";  // xterm-256color's setaf 9
  EXPECT_TRUE(Has(run.chunks[0], "5m")) << "blink";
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
    // Rows 1, 24 and 25 are written for a terminal of ten rows: the top one has to go, and the
    // last two must both be drawn.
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
  EXPECT_FALSE(Has(run.chunks[0], "TOPROW"));
  EXPECT_TRUE(Has(run.chunks[0], "BOTTOM"));
  EXPECT_TRUE(Has(run.chunks[0], "STATUS"));
  EXPECT_FALSE(Has(run.chunks[0], "\x1b[93m")) << "an 8-colour terminal got a 16-colour code";
}

// Streams that are the caller's are never drawn on; a terminal type the
// database does not know is drawn as a common ANSI terminal.
TEST(TerminalDisplay, HeadlessForTheCallersStreamsAndAFallbackForAnUnknownType) {
  struct Case {
    const char* term;
    bool callerOwnsStreams;
    bool drawn;
  };
  for (const Case& c : {Case{"xterm", true, false}, Case{"no-such-terminal", false, true}}) {
    const PtyRun run = RunOnTerminal(25, 80, c.term, [&](auto mark) {
      struct termios before;
      tcgetattr(STDOUT_FILENO, &before);
      {
        StdioRole role;
        role.callerChannel = c.callerOwnsStreams;
        TerminalDisplay display(role);
        ScreenModel model;
        model.Write("SECRET");
        display.Show(model);
        mark();
        display.Show(model);
      }
      // Read after the inner scope, when the destructor has already put the modes back.
      struct termios after;
      tcgetattr(STDOUT_FILENO, &after);
      // The parent sees nothing of the child but its output and its exit status, so the result
      // travels as exit code 3.
      if (after.c_lflag != before.c_lflag) _exit(3);
      mark();
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << c.term;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.term;
    ASSERT_EQ(run.chunks.size(), 3u) << c.term;
    EXPECT_EQ(run.chunks[0].find("SECRET") != std::string::npos, c.drawn) << c.term;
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
        // An empty model is enough: the first Show is what starts the drawing.
        display->Show(ScreenModel());
        // With displayFirst the drawing starts on top of raw mode but ends after the keyboard has
        // gone, so a display that put back just the modes it found at its start would leave the
        // terminal raw. The second keyboard.reset() then does nothing. In the other order the
        // display goes first and the keyboard last.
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

// Builds the screen two tests compare byte for byte, so a change here needs their expected texts
// changed too. A carriage return moves to the start of the next row: the two after the box corner
// leave row 2 empty and put the X on row 3.
ScreenModel FinalScreen() {
  ScreenModel model;
  model.SetForeground(12);
  model.Write("Hi");
  model.SetForeground(7);
  model.Write("\xc9\r\r");
  model.SetForeground(30);  // bright yellow, blinking
  model.SetBackground(1);
  model.Write("X  ");
  return model;
}

TEST(ScreenAsText, RowsInColourWithoutTheBlankEnd) {
  const ScreenModel model = FinalScreen();
  // The second argument is the number of colours. Each run of equal attributes starts with 0 and
  // so depends on nothing before it, and a row with text is reset before its line break.
  // Background 1 is blue, which ANSI numbers 4, hence 44.
  EXPECT_EQ(ScreenAsText(model, 16),
            "\x1b[0;91;40mHi\x1b[0;37;40m\xe2\x95\x94\x1b[0m\r\n"
            "\r\n"
            "\x1b[0;93;44;5mX  \x1b[0m\r\n");  // blanks on blue are seen, so kept
  // With eight colours brightness becomes bold: 91 turns into 1;31 and 93 into 1;33.
  EXPECT_EQ(ScreenAsText(model, 8),
            "\x1b[0;1;31;40mHi\x1b[0;37;40m\xe2\x95\x94\x1b[0m\r\n"
            "\r\n"
            "\x1b[0;1;33;44;5mX  \x1b[0m\r\n");
  // Without colours no escape sequences are written, yet the two blanks after the X stay.
  EXPECT_EQ(ScreenAsText(model, 0), "Hi\xe2\x95\x94\r\n\r\nX  \r\n");
  // A blank screen gives no text at all, not 25 empty lines.
  EXPECT_EQ(ScreenAsText(ScreenModel(), 16), "");
  ScreenModel status;
  status.MoveCursor(25, 1);
  status.Write("row 25");
  std::string above;
  for (int row = 1; row < 25; ++row) above += "\r\n";
  EXPECT_EQ(ScreenAsText(status, 0), above + "row 25\r\n") << "blank rows above are kept";
}

// Leaving the alternate screen would take the last screen away: the terminal
// gets it again as text after the drawing ends, unless it has no alternate
// screen or the streams went to the caller.
TEST(TerminalDisplay, TheLastScreenStaysOnTheTerminalAfterTheEnd) {
  struct Case {
    const char* term;
    bool callerTakesOver;
    bool shownAgain;
  } cases[] = {{"xterm-256color", false, true}, {"linux", false, false}, {"xterm", true, false}};
  for (const Case& c : cases) {
    const PtyRun run = RunOnTerminal(25, 80, c.term, [&](auto mark) {
      StdioRole role;
      {
        TerminalDisplay display(role);
        ScreenModel model = FinalScreen();
        // Row 5 leaves row 4 empty, which gives the two line breaks before GOODBYE in the expected
        // text.
        model.MoveCursor(5, 1);
        model.SetForeground(7);
        model.SetBackground(0);
        model.Write("GOODBYE");
        display.Show(model);
        mark();
        // The display keeps a reference to role, so it sees this change although its drawing has
        // already started.
        role.callerChannel = c.callerTakesOver;
        display.Show(model);
      }
      mark();
    });
    ASSERT_EQ(run.chunks.size(), 3u) << c.term;
    // Holds the output of the second Show and of the destructor, since the scope closes before the
    // second mark.
    const std::string& end = run.chunks[1];
    EXPECT_EQ(Has(end, "GOODBYE"), c.shownAgain) << c.term << ": " << end;
    if (!c.shownAgain) continue;
    // The search starts at the sequence that leaves the alternate screen, because text written
    // before it would vanish with that screen.
    const size_t left = end.find("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos) << end;
    // (the terminal's own output processing may add a CR before each LF)
    std::string after = end.substr(left);
    std::erase(after, '\r');
    EXPECT_TRUE(Has(after, "\x1b[0;91;40mHi\x1b[0;37;40m\xe2\x95\x94")) << after;
    EXPECT_TRUE(Has(after, "\n\n\x1b[0;93;44;5mX  \x1b[0m\n\n\x1b[0;37;40mGOODBYE")) << after;
    EXPECT_TRUE(after.ends_with("GOODBYE\x1b[0m\n")) << "rows 6-25 are blank";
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
  // Starts at 1 because byte 0 shows as a blank and shares U+0020 with byte 0x20. 0xFF has U+00A0
  // and so stays distinct.
  for (int b = 1; b < 256; ++b) seen.push_back(Cp437ToUnicode(static_cast<uint8_t>(b)));
  // Sorting brings equal code points together for adjacent_find, and puts the smallest in front
  // for the test against 0.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "two bytes, one glyph";
  EXPECT_NE(seen.front(), 0u);
  EXPECT_EQ(Cp437ToUtf8("\x01 \xdb"), "\xe2\x98\xba \xe2\x96\x88");
}

}  // namespace
}  // namespace quarn::platform
