#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/linux/linux.h"
#include "platform/screentext.h"

// Last: the curses header defines macros with common names.
#include <curses.h>

namespace quarn::platform {

namespace {

constexpr double kShowInterval = 0.040;

// PC colour (low three bits) to curses colour number.
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

double Now() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// ncursesw draws Unicode only under a UTF-8 character type.
void EnsureUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

void WriteTo(int fd, const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = write(fd, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return;  // a terminal that hung up
    }
  }
}

}  // namespace

struct TerminalDisplay::Impl {
  SCREEN* screen = nullptr;
  bool haveModes = false;
  struct termios modes = {};  // as found at construction, put back at the end
  bool colour = false;
  bool sixteen = false;                  // 16 colours; otherwise bright is 8 colours + bold
  std::array<short, 16 * 8> pairs = {};  // curses pair per fg * 8 + bg, 0 = none yet
  short nextPair = 1;
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> shown = {};
  bool redrawAll = true;
  double lastShow = -1;
  ScreenModel lastModel;  // the whole model last shown, rows cut off included
  bool haveLast = false;

  bool Start();
  // Gives the terminal back; with showLast, a terminal whose drawing ran on
  // its alternate screen gets the last screen as plain text.
  void Stop(bool showLast);
  void Draw(const ScreenModel& model);
  void DrawCell(int y, int x, const Cell& cell);
  short PairFor(short fg, short bg);
  // The model row shown on terminal line y (0-based), or 0 when none.
  static int RowOnLine(int y) {
    if (LINES >= kScreenRows) return y < kScreenRows ? y + 1 : 0;
    if (y == LINES - 1) return kScreenRows;
    return kScreenRows - LINES + y + 1;
  }
  static int LineOfRow(int row) {
    if (LINES >= kScreenRows) return row - 1;
    if (row == kScreenRows) return LINES - 1;
    return std::max(0, row - (kScreenRows - LINES) - 1);
  }
};

bool TerminalDisplay::Impl::Start() {
  EnsureUtf8Locale();
  if (!TerminalCanPlaceCursor()) {
    // The model would come out as noise there: the sysop learns why it is not.
    const char* type = std::getenv("TERM");
    WriteTo(STDERR_FILENO, std::string("quarn: terminal type \"") + (type ? type : "") +
                               "\" cannot place the cursor; no local screen is drawn\n");
    return false;
  }
  screen = newterm(nullptr, stdout, stdin);
  // A TERM the terminal database does not know should not leave the sysop with
  // a blank screen: fall back to the common ANSI terminal types.
  for (const char* fallback : {"xterm", "ansi", "vt100"}) {
    if (screen != nullptr) break;
    screen = newterm(fallback, stdout, stdin);
  }
  if (screen == nullptr) return false;
  set_term(screen);
  raw();
  noecho();
  nonl();
  // The keyboard reads stdin itself: pending keys must not hold back drawing.
  typeahead(-1);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  curs_set(1);
  if (has_colors() && start_color() == OK) {
    colour = true;
    sixteen = COLORS >= 16;
  }
  redrawAll = true;
  return true;
}

void TerminalDisplay::Impl::Stop(bool showLast) {
  // Leaving the alternate screen takes the last screen away with it (the note,
  // a fault report, the goodbye): the sysop gets it again as text.
  const char* exitAlternate = tigetstr(const_cast<char*>("rmcup"));
  const bool alternate = exitAlternate != nullptr && exitAlternate != reinterpret_cast<char*>(-1);
  endwin();
  if (showLast && haveLast && alternate) {
    WriteTo(STDOUT_FILENO, ScreenAsText(lastModel, !colour ? 0 : sixteen ? 16 : 8));
  }
  delscreen(screen);
  screen = nullptr;
  if (haveModes) tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
}

short TerminalDisplay::Impl::PairFor(short fg, short bg) {
  short& pair = pairs[static_cast<size_t>(fg * 8 + bg)];
  if (pair == 0 && nextPair < COLOR_PAIRS) {
    init_pair(nextPair, fg, bg);
    pair = nextPair++;
  }
  return pair;
}

void TerminalDisplay::Impl::DrawCell(int y, int x, const Cell& cell) {
  const wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
  attr_t attrs = cell.blink ? A_BLINK : A_NORMAL;
  short pair = 0;
  const bool bright = cell.fg >= 8;
  if (colour) {
    short fg = kCursesColour[cell.fg & 7];
    if (bright && sixteen) {
      fg = static_cast<short>(fg + 8);
    } else if (bright) {
      attrs |= A_BOLD;
    }
    pair = PairFor(fg, kCursesColour[cell.bg & 7]);
  } else if (bright) {
    attrs |= A_BOLD;
  }
  cchar_t drawn;
  setcchar(&drawn, text, attrs, pair, nullptr);
  mvadd_wch(y, x, &drawn);
}

void TerminalDisplay::Impl::Draw(const ScreenModel& model) {
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS)) {
    resize_term(size.ws_row, size.ws_col);
    redrawAll = true;
  }
  if (redrawAll) erase();
  const int columns = std::min(COLS, kScreenColumns);
  for (int y = 0; y < LINES; ++y) {
    const int row = RowOnLine(y);
    if (row == 0) continue;
    for (int x = 0; x < columns; ++x) {
      const Cell& cell = model.At(row, x + 1);
      Cell& last = shown[static_cast<size_t>(row - 1)][static_cast<size_t>(x)];
      if (!redrawAll && cell == last) continue;
      DrawCell(y, x, cell);
      last = cell;
    }
  }
  move(LineOfRow(model.CursorRow()), std::min(model.CursorCol(), columns) - 1);
  refresh();
  redrawAll = false;
  lastShow = Now();
  lastModel = model;
  haveLast = true;
}

TerminalDisplay::TerminalDisplay(const StdioRole& role)
    : role_(role), impl_(std::make_unique<Impl>()) {
  if (isatty(STDOUT_FILENO)) impl_->haveModes = tcgetattr(STDOUT_FILENO, &impl_->modes) == 0;
}

TerminalDisplay::~TerminalDisplay() {
  if (started_) impl_->Stop(true);
}

void TerminalDisplay::Show(const ScreenModel& model) {
  if (failed_) return;
  if (role_.callerChannel || (!started_ && !isatty(STDOUT_FILENO))) {
    // The caller owns the streams (or there is no terminal): stay headless.
    if (started_) impl_->Stop(false);  // the caller's bytes only, from now on
    started_ = false;
    failed_ = true;
    return;
  }
  if (!started_) {
    started_ = impl_->Start();
    failed_ = !started_;
    if (failed_) return;
  }
  impl_->Draw(model);
}

bool TerminalDisplay::Due() { return Now() - impl_->lastShow >= kShowInterval; }

}  // namespace quarn::platform
