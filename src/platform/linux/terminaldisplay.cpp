#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/cp437.h"
#include "platform/linux/linux.h"
#include "platform/screentext.h"

// The model is drawn with the terminal database's capabilities alone: each
// Show sends the cells that changed since the last one, so no window copy of
// the screen is kept beyond the cells last shown.
namespace quarn::platform {

namespace {

constexpr double kShowInterval = 0.040;
// Unchanged cells between two changed ones on a line that are sent again
// instead of a cursor move ("\x1b[25;80H" is eight bytes).
constexpr int kRewriteGap = 8;
// The most of a frame's room kept from one Show to the next.
constexpr size_t kKeptFrameBytes = 512;

// PC colour (low three bits) to the terminal's colour number.
constexpr std::array<int, 8> kTermColour = {0, 4, 2, 6, 1, 5, 3, 7};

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

bool SamePen(const Cell& a, const Cell& b) {
  return a.fg == b.fg && a.bg == b.bg && a.blink == b.blink;
}

}  // namespace

struct TerminalDisplay::Impl {
  bool haveModes = false;
  struct termios modes = {};  // as found at construction, put back at the end
  TerminalCaps caps;
  bool colour = false;
  bool sixteen = false;  // 16 colours; otherwise bright is 8 colours + bold
  int lines = kScreenRows;
  int cols = kScreenColumns;
  bool redrawAll = true;
  double lastShow = -1;
  // The whole model last shown, rows cut off included: what the next Show
  // compares with. Made at the first Show, so a headless visit never has it.
  std::unique_ptr<ScreenModel> last;
  // While a frame is made: its bytes, where the terminal's cursor and pen
  // stand (-1 and penKnown false: not known).
  std::string out;
  int atLine = -1, atCol = -1;
  Cell pen;
  bool penKnown = false;
  int cursorLine = -1, cursorCol = -1;  // where the last frame left the cursor

  bool Start();
  // Gives the terminal back; with showLast, a terminal whose drawing ran on
  // its alternate screen gets the last screen as plain text.
  void Stop(bool showLast);
  void Draw(const ScreenModel& model);
  void PutCell(int y, int x, const Cell& cell);
  void SetPen(const Cell& cell);
  void MoveTo(int y, int x);
  // The model row shown on terminal line y (0-based), or 0 when none.
  int RowOnLine(int y) const {
    if (lines >= kScreenRows) return y < kScreenRows ? y + 1 : 0;
    if (y == lines - 1) return kScreenRows;
    return kScreenRows - lines + y + 1;
  }
  int LineOfRow(int row) const {
    if (lines >= kScreenRows) return row - 1;
    if (row == kScreenRows) return lines - 1;
    return std::max(0, row - (kScreenRows - lines) - 1);
  }
};

bool TerminalDisplay::Impl::Start() {
  if (!TerminalCanPlaceCursor()) {
    // The model would come out as noise there: the sysop learns why it is not.
    const char* type = std::getenv("TERM");
    WriteTo(STDERR_FILENO, std::string("quarn: terminal type \"") + (type ? type : "") +
                               "\" cannot place the cursor; no local screen is drawn\n");
    return false;
  }
  if (!LoadTerminalCaps(caps)) return false;
  colour = !caps.setaf.empty() && !caps.setab.empty() && caps.colours >= 8;
  sixteen = colour && caps.colours >= 16;
  WriteTo(STDOUT_FILENO, PlainCapability(caps.smcup) + PlainCapability(caps.cnorm));
  redrawAll = true;
  return true;
}

void TerminalDisplay::Impl::Stop(bool showLast) {
  // Leaving the alternate screen takes the last screen away with it (the note,
  // a fault report, the goodbye): the sysop gets it again as text.
  const bool alternate = !caps.rmcup.empty();
  std::string end = PlainCapability(caps.sgr0);
  // The screen stays: the shell's prompt comes on its last line, as the shell
  // would put it after any program that drew the whole screen.
  if (!alternate) end += ExpandCapability(caps.cup, lines - 1, 0);
  end += PlainCapability(caps.rmcup) + PlainCapability(caps.cnorm);
  WriteTo(STDOUT_FILENO, end);
  if (showLast && last != nullptr && alternate) {
    WriteTo(STDOUT_FILENO, ScreenAsText(*last, !colour ? 0 : sixteen ? 16 : 8));
  }
  if (haveModes) tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
}

void TerminalDisplay::Impl::MoveTo(int y, int x) {
  if (y == atLine && x == atCol) return;
  out += ExpandCapability(caps.cup, y, x);
  atLine = y;
  atCol = x;
}

void TerminalDisplay::Impl::SetPen(const Cell& cell) {
  if (penKnown && SamePen(pen, cell)) return;
  out += PlainCapability(caps.sgr0);
  const bool bright = cell.fg >= 8;
  if (colour) {
    out += ExpandCapability(caps.setaf, kTermColour[cell.fg & 7] + (bright && sixteen ? 8 : 0));
    out += ExpandCapability(caps.setab, kTermColour[cell.bg & 7]);
  }
  if (bright && !sixteen) out += PlainCapability(caps.bold);
  if (cell.blink) out += PlainCapability(caps.blink);
  pen = cell;
  penKnown = true;
}

void TerminalDisplay::Impl::PutCell(int y, int x, const Cell& cell) {
  MoveTo(y, x);
  SetPen(cell);
  out += Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(&cell.ch), 1));
  // At the right margin where the cursor goes next differs between terminals.
  atCol = x + 1 < cols ? x + 1 : -1;
}

void TerminalDisplay::Impl::Draw(const ScreenModel& model) {
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != lines || size.ws_col != cols)) {
    lines = size.ws_row;
    cols = size.ws_col;
    redrawAll = true;
  }
  out.clear();
  atLine = atCol = -1;
  penKnown = false;
  if (last == nullptr) {
    last = std::make_unique<ScreenModel>();
    redrawAll = true;
  }
  if (redrawAll) out += PlainCapability(caps.sgr0) + PlainCapability(caps.clear);
  const int columns = std::min(cols, kScreenColumns);
  for (int y = 0; y < lines; ++y) {
    const int row = RowOnLine(y);
    if (row == 0) continue;
    for (int x = 0; x < columns; ++x) {
      if (y == lines - 1 && x == cols - 1 && !caps.lastCellSafe) continue;
      const Cell& cell = model.At(row, x + 1);
      if (!redrawAll && cell == last->At(row, x + 1)) continue;
      // A few unchanged cells are written again rather than jumped over, as
      // that costs fewer bytes than a cursor move and keeps text in one piece.
      if (atLine == y && atCol >= 0 && x - atCol <= kRewriteGap) {
        for (int between = atCol; between < x; ++between) {
          PutCell(y, between, model.At(row, between + 1));
        }
      }
      PutCell(y, x, cell);
    }
  }
  const int line = LineOfRow(model.CursorRow());
  const int col = std::min(model.CursorCol(), columns) - 1;
  if (!out.empty() || line != cursorLine || col != cursorCol) {
    atLine = atCol = -1;
    MoveTo(line, col);
    cursorLine = line;
    cursorCol = col;
    WriteTo(STDOUT_FILENO, out);
  }
  // A whole-screen frame is tens of KB that a waiting node need not keep.
  if (out.capacity() > kKeptFrameBytes) std::string().swap(out);
  redrawAll = false;
  lastShow = CoarseMonotonicNow();
  *last = model;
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

// Asked after every line of output: a show a few milliseconds late is unseen.
bool TerminalDisplay::Due() { return CoarseMonotonicNow() - impl_->lastShow >= kShowInterval; }

}  // namespace quarn::platform
