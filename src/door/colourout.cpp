#include "door/colourout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "door/ansi.h"
#include "door/codeindex.h"
#include "door/seriallink.h"
#include "door/state.h"
#include "door/statusline.h"
#include "platform/bytescan.h"
#include "platform/platform.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::door {
namespace {

constexpr char kEscape = 27;
constexpr char kBacktick = '`';

// Black has its own background kind because the number given to the model differs from the one
// recorded in the session.
enum class Local {
  kForeground,
  kRandomForeground,
  kBackground,
  kBlackBackground,
  kRandomBackground,
  kBlinkToggle,
  kBlinkOff
};

struct LocalCode {
  char byte;
  Local kind;
  int16_t value;
};

// The local meaning of each code byte; compared exactly, so upper-case
// background letters select nothing here.
constexpr std::array<LocalCode, 29> kLocalCodes = {{
    {'1', Local::kForeground, 1},       {'2', Local::kForeground, 2},
    {'3', Local::kForeground, 3},       {'4', Local::kForeground, 4},
    {'5', Local::kForeground, 5},       {'6', Local::kForeground, 6},
    {'7', Local::kForeground, 7},       {'8', Local::kForeground, 8},
    {'9', Local::kForeground, 9},       {'0', Local::kForeground, 10},
    {'!', Local::kForeground, 11},      {'@', Local::kForeground, 12},
    {'#', Local::kForeground, 13},      {'$', Local::kForeground, 14},
    {'%', Local::kForeground, 15},      {'^', Local::kForeground, 15},
    {'}', Local::kForeground, 0},       {'&', Local::kRandomForeground, 0},
    {'a', Local::kBackground, 1},       {'b', Local::kBackground, 2},
    {'c', Local::kBackground, 3},       {'d', Local::kBackground, 4},
    {'e', Local::kBackground, 5},       {'f', Local::kBackground, 6},
    {'g', Local::kBackground, 7},       {'h', Local::kBlackBackground, 0},
    {'i', Local::kRandomBackground, 0}, {'`', Local::kBlinkToggle, 0},
    {'(', Local::kBlinkOff, 0},
}};
constexpr CodeIndex kLocalIndex(kLocalCodes);

// The state of one LocalOut call; nested calls (the status line redraw of a
// clear-screen sequence) get their own.
struct LocalOutState {
  bool inEscape = false;
  // Holds the sequence from the escape byte up to, but without, the letter that ends it.
  std::string escape;
  bool afterBacktick = false;
  // Also set by the blink toggle. It makes LocalOut return to the default colours at the end of
  // the text.
  bool backgroundChanged = false;
  // Set and cleared by ANSI sequences only, and separate from the blinkOffset that the backtick
  // codes use.
  bool ansiBlink = false;
};

platform::ScreenModel& Model(DoorSession& session) { return session.platform.console->model(); }

// Takes the number for the model and the one for the session apart, since for black they are 8 and
// 0.
void SetBackground(DoorSession& session, LocalOutState& state, int16_t shown, int16_t recorded) {
  Model(session).SetBackground(shown);
  session.colour.bg = recorded;
  state.backgroundChanged = true;
}

void ApplyLocalCode(DoorSession& session, LocalOutState& state, char byte) {
  ColourState& colour = session.colour;
  platform::ScreenModel& model = Model(session);
  const LocalCode* code = kLocalIndex.Find(byte);
  // The backtick and this byte are both used up by now, so an unknown code leaves no trace on the
  // screen.
  if (code == nullptr) return;
  switch (code->kind) {
    case Local::kForeground:
    case Local::kRandomForeground:
      colour.fg = code->kind == Local::kForeground
                      ? code->value
                      : static_cast<int16_t>(session.random.Pick(15, 1));
      // The model takes blinking as 16 added to the colour: colour 14 goes out as 30 while
      // blinkOffset is 16.
      model.SetForeground(colour.fg + colour.blinkOffset);
      return;
    case Local::kBackground:
      return SetBackground(session, state, code->value, code->value);
    case Local::kBlackBackground:
      return SetBackground(session, state, 8, 0);
    case Local::kRandomBackground: {
      const auto k = static_cast<int16_t>(session.random.Pick(8));
      return SetBackground(session, state, k, k);
    }
    case Local::kBlinkToggle:
      // Switches between 0 and 16: 16 - 0 = 16 and 16 - 16 = 0.
      colour.blinkOffset = static_cast<int16_t>(16 - colour.blinkOffset);
      model.SetForeground(colour.blinkOffset + colour.fg);
      state.backgroundChanged = true;
      return;
    case Local::kBlinkOff:
      colour.blinkOffset = 0;
      model.SetForeground(colour.fg);
      return;
  }
}

// The number read from at most two characters at a 1-based position.
int NumberAt(const std::string& escape, size_t position) {
  return RoundToInt16(LeadingNumber(Mid(escape, position, 2)));
}

// The number just after the first `what` found from a 1-based position, or
// `missing` when there is none.
int NumberAfter(const std::string& escape, char what, size_t from, int missing) {
  // Positions count from 1 and find counts from 0. In ESC [ 5 ; 1 0 the semicolon has index 3, so
  // the number is read from position 5, the character after it.
  const size_t at = escape.find(what, from - 1);
  return at == std::string::npos ? missing : NumberAt(escape, at + 2);
}

// Parameter 1 stands just after the bracket; 2 to 4 just after the first three
// semicolons, -1 where the semicolon is missing.
std::array<int, 4> GraphicsParameters(const std::string& escape) {
  // Position 3 is the first character after the escape byte and the bracket.
  std::array<int, 4> params = {NumberAt(escape, 3), -1, -1, -1};
  size_t semicolon = 0;
  for (size_t i = 1; i < params.size(); ++i) {
    semicolon = escape.find(';', semicolon);
    if (semicolon == std::string::npos) break;
    // The increment moves past the semicolon, which is also where the next search starts; adding 1
    // turns that index into a position. For ESC [ 1 ; 3 3 the semicolon at index 3 leads to
    // position 5. A fifth parameter is never read.
    params[i] = NumberAt(escape, ++semicolon + 1);
  }
  return params;
}

// Applies a 0 first wherever it stands, then a 5, then the colours, so 0;5 and 5;0 both end up
// blinking. Parts not named keep the values of the last sequence. These colours do not set
// backgroundChanged, so on their own they outlast the text.
void SelectGraphics(DoorSession& session, LocalOutState& state, const std::string& escape) {
  ColourState& colour = session.colour;
  const std::array<int, 4> params = GraphicsParameters(escape);
  const auto has = [&params](int v) {
    return std::find(params.begin(), params.end(), v) != params.end();
  };
  if (has(0)) {
    colour.ansiIntensity = 0;
    colour.ansiFg = 37;
    colour.ansiBg = 40;
    state.ansiBlink = false;
  }
  if (has(5)) state.ansiBlink = true;
  // -1 marks a part this sequence does not name. Of several values for one part the last wins, and
  // the -1 of a missing parameter matches no branch.
  int intensity = -1, fg = -1, bg = -1;
  for (int p : params) {
    if (p == 1)
      intensity = 1;
    else if (p >= 30 && p <= 39)
      fg = p;
    else if (p >= 40)
      bg = p;
  }
  if (intensity < 0) intensity = colour.ansiIntensity;
  if (fg < 0) fg = colour.ansiFg;
  if (bg < 0) bg = colour.ansiBg;
  // A colour part with no table entry (a foreground before any intensity, a
  // background of 61 and above) is left out.
  const int fgIndex = fg - 30 + 10 * intensity, bgIndex = bg - 40;
  const auto inTable = [](int index) {
    return index >= 0 && index < static_cast<int>(kColourMap.size());
  };
  if (fg >= 0 && inTable(fgIndex)) {
    colour.fg = static_cast<int16_t>(kColourMap[fgIndex] + (state.ansiBlink ? 16 : 0));
    Model(session).SetForeground(colour.fg);
  }
  if (bg >= 0 && inTable(bgIndex)) {
    colour.bg = kColourMap[bgIndex];
    Model(session).SetBackground(colour.bg);
  }
  // Stored even when a part was left out for want of a table entry, so that a later sequence can
  // complete it: an intensity arriving afterwards is combined with the foreground kept here.
  colour.ansiIntensity = static_cast<int16_t>(intensity);
  colour.ansiFg = static_cast<int16_t>(fg);
  colour.ansiBg = static_cast<int16_t>(bg);
}

void PlaceFromEscape(DoorSession& session, const std::string& escape) {
  int row = 1, col = 1;
  if (escape == "\x1b[") {
    row = 1;
  } else if (escape.find('?', 1) != std::string::npos) {
    row = NumberAfter(escape, '?', 2, 0);
  } else if (escape.find(';') == std::string::npos) {
    row = NumberAt(escape, 3);
  } else {
    row = NumberAt(escape, 3);
    col = NumberAfter(escape, ';', 4, 0);
  }
  // A row or column of 0 becomes 1, and rows end at kScrollRows, so no escape places the cursor
  // below the scrolling area.
  Model(session).MoveCursor(std::clamp(row, 1, platform::kScrollRows),
                            std::clamp(col, 1, platform::kScreenColumns));
}

void MoveFromEscape(DoorSession& session, const std::string& escape, char letter) {
  platform::ScreenModel& model = Model(session);
  // A count that is missing or 0 moves by one. Movement stops at the edges: 5 to the left from
  // column 3 ends in column 1.
  const int count = std::max(1, NumberAfter(escape, '[', 1, 0));
  int row = model.CursorRow(), col = model.CursorCol();
  if (letter == 'A') row = std::max(1, row - count);
  if (letter == 'B') row = std::min(platform::kScrollRows, row + count);
  if (letter == 'C') col = std::min(platform::kScreenColumns, col + count);
  if (letter == 'D') col = std::max(1, col - count);
  model.MoveCursor(row, col);
}

void EraseToEnd(DoorSession& session) {
  platform::ScreenModel& model = Model(session);
  const int row = model.CursorRow(), col = model.CursorCol();
  model.Write(std::string(platform::kScreenColumns - col, ' '));
  // Writing the blanks moves the cursor, so it is put back where the erase began.
  model.MoveCursor(row, col);
}

// Runs for every J sequence whatever its number. Only the model's colours are set here;
// session.colour keeps its values.
void ClearFromEscape(DoorSession& session) {
  platform::ScreenModel& model = Model(session);
  model.SetForeground(7);
  model.SetBackground(0);
  model.Clear();
  // Clearing takes the status line off the screen too, so it is drawn again at once.
  DrawStatusLine(session);
}

void ExecuteEscape(DoorSession& session, LocalOutState& state, char letter) {
  const std::string& escape = state.escape;
  ColourState& colour = session.colour;
  platform::ScreenModel& model = Model(session);
  switch (letter) {
    case 'm':
      return SelectGraphics(session, state, escape);
    case 'H':
    case 'h':
    case 'F':
    case 'f':
      return PlaceFromEscape(session, escape);
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      return MoveFromEscape(session, escape, letter);
    case 'K':
      return EraseToEnd(session);
    case 'J':
      return ClearFromEscape(session);
    case 's':
      colour.savedRow = static_cast<int16_t>(model.CursorRow());
      colour.savedCol = static_cast<int16_t>(model.CursorCol());
      return;
    case 'u':
      // Rows count from 1, so a saved row of 0 means that no position was saved and the cursor
      // stays.
      if (colour.savedRow > 0) model.MoveCursor(colour.savedRow, colour.savedCol);
      return;
    default:
      return;
  }
}

// Tests ASCII ranges only, so digits, semicolons, the bracket and bytes above 127 are collected as
// part of an escape.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One byte of a LocalOut text that is not plain text, by the first rule that
// applies: line feeds and backspaces act alike in every state.
void LocalByte(DoorSession& session, LocalOutState& state, char byte) {
  if (byte == '\n') return;
  if (byte == '\b') {
    Model(session).Write("\b");
  } else if (byte == kEscape) {
    // An escape byte starts afresh even inside an unfinished sequence. A pending backtick is not
    // cancelled: its code byte is then the first one after the escape has ended.
    state.inEscape = true;
    state.escape.assign(1, kEscape);
  } else if (state.inEscape) {
    if (!IsLetter(byte)) {
      state.escape += byte;
      return;
    }
    state.inEscape = false;
    ExecuteEscape(session, state, byte);
    // Cleared only after the call, because ExecuteEscape reads the parameters from this same
    // string.
    state.escape.clear();
  } else if (state.afterBacktick) {
    // This comes before the test for a backtick, so the second one of a pair is read as the blink
    // toggle and does not open another code.
    state.afterBacktick = false;
    ApplyLocalCode(session, state, byte);
  } else if (byte == kBacktick) {
    state.afterBacktick = true;
  } else {
    Model(session).Write(std::string_view(&byte, 1));
  }
}

// The bytes that end a run of plain text: the model would read the controls
// among them one by one anyway.
constexpr platform::StopSet kEndsPlainText = platform::StopAt(kEscape, kBacktick, '\n', '\r', '\b');

// The bytes LocalByte acts on before it looks at the state.
constexpr std::array<bool, 256> kActsInEveryState = [] {
  std::array<bool, 256> acts{};
  acts['\n'] = acts['\b'] = acts[kEscape] = true;
  return acts;
}();

// The foreground each plain foreground code byte sets, -1 for every other byte.
constexpr std::array<int8_t, 256> kPlainForeground = [] {
  std::array<int8_t, 256> foreground{};
  foreground.fill(-1);
  for (const LocalCode& code : kLocalCodes) {
    if (code.kind == Local::kForeground && kLocalIndex.Find(code.byte) == &code) {
      foreground[static_cast<uint8_t>(code.byte)] = static_cast<int8_t>(code.value);
    }
  }
  return foreground;
}();

// Glyphs and plain foreground codes from `at` on, put straight into the cursor's
// row, the model itself taking only the glyphs that wrap: the text of most
// lines. Where it stops: the end, or a byte that takes the general way
// (another code, a control).
size_t PutPlainRun(ColourState& colour, platform::ScreenModel& model, std::string_view text,
                   size_t at) {
  platform::ScreenModel::GlyphRoom row = model.RoomAtCursor();
  uint32_t colours = model.PenColours();
  const char* from = text.data() + at;
  const char* const end = text.data() + text.size();
  size_t put = 0;
  while (from < end) {
    if constexpr (std::endian::native == std::endian::little) {
      uint64_t word;
      if (end - from >= 8 && row.room - put >= 8 &&
          (std::memcpy(&word, from, 8), platform::scan::MayStopBits(word) == 0)) {
        platform::PutEightCells(row.cells + put, word, colours);
        from += 8;
        put += 8;
        continue;
      }
    }
    const auto byte = static_cast<uint8_t>(*from);
    if (!kEndsPlainText[byte]) {
      if (put < row.room) {
        platform::PutCell(row.cells + put++, *from++, colours);
        continue;
      }
      model.Advance(put);
      model.WriteGlyphs(std::string_view(from++, 1));
      row = model.RoomAtCursor();
      put = 0;
      continue;
    }
    if (byte != kBacktick || end - from < 2) break;
    const int8_t foreground = kPlainForeground[static_cast<uint8_t>(from[1])];
    if (foreground < 0) break;
    colour.fg = foreground;
    model.SetForeground(colour.fg + colour.blinkOffset);
    colours = model.PenColours();
    from += 2;
  }
  model.Advance(put);
  return static_cast<size_t>(from - text.data());
}

}  // namespace

void LocalOut(DoorSession& session, std::string_view text) {
  LocalOutState state;
  platform::ScreenModel& model = Model(session);
  size_t at = 0;
  while (at < text.size()) {
    if (!state.inEscape && !state.afterBacktick) {
      at = PutPlainRun(session.colour, model, text, at);
      if (at == text.size()) break;
      // Other colour codes go whole, as LocalByte would take their two bytes.
      if (text[at] == kBacktick && at + 1 < text.size() &&
          !kActsInEveryState[static_cast<uint8_t>(text[at + 1])]) {
        ApplyLocalCode(session, state, text[at + 1]);
        at += 2;
        continue;
      }
    }
    LocalByte(session, state, text[at++]);
  }
  if (state.backgroundChanged) {
    model.SetForeground(3);
    model.SetBackground(0);
    session.colour.fg = 3;
    session.colour.bg = 0;
    session.colour.blinkOffset = 0;
  }
}

void RemoteOut(DoorSession& session, std::string_view text) {
  std::string bytes = std::move(session.output.ansi);
  bytes.clear();
  AppendAnsi(bytes, text, session.random);
  CheckCarrier(session);
  if (!bytes.empty()) SerialSend(session, bytes);
  session.output.ansi = std::move(bytes);
}

namespace {

void ColourOutWith(DoorSession& session, std::string_view text, std::string_view end) {
  CheckCarrier(session);
  PollEvents(session);
  // The text may live in state that a nested output changes.
  std::string copy = std::move(session.output.text);
  copy.assign(text);
  copy.append(end);
  LocalOut(session, copy);
  RemoteOut(session, copy);
  session.platform.console->RefreshIfDue();
  session.output.text = std::move(copy);
}

}  // namespace

void ColourOut(DoorSession& session, std::string_view text) { ColourOutWith(session, text, {}); }

void ColourOutLine(DoorSession& session, std::string_view text) {
  ColourOutWith(session, text, "\r\n");
}

// Passes the bytes on without reading backtick codes or escapes, the same bytes to both sides;
// session.colour is neither used nor changed.
void RawOut(DoorSession& session, std::string_view bytes) {
  Model(session).Write(bytes);
  SerialSend(session, bytes);
  session.platform.console->RefreshIfDue();
}

// Reaches the local screen only: nothing is sent, and no refresh is asked for here.
void PlainLocalOut(DoorSession& session, std::string_view bytes) { Model(session).Write(bytes); }

}  // namespace quarn::door

namespace quarn::door {

namespace {

// What a code byte does to a text waiting for the local screen.
enum class Skim : uint8_t { kNothing, kForeground, kBlinkOff, kOther, kRandom };

constexpr std::array<Skim, 256> kSkim = [] {
  std::array<Skim, 256> skim{};
  for (const LocalCode& code : kLocalCodes) {
    const auto byte = static_cast<uint8_t>(code.byte);
    if (kLocalIndex.Find(code.byte) != &code) continue;
    switch (code.kind) {
      case Local::kForeground:
        skim[byte] = Skim::kForeground;
        break;
      case Local::kBlinkOff:
        skim[byte] = Skim::kBlinkOff;
        break;
      case Local::kRandomForeground:
      case Local::kRandomBackground:
        skim[byte] = Skim::kRandom;
        break;
      default:
        skim[byte] = Skim::kOther;
    }
  }
  return skim;
}();

// A text of this many glyphs fills more rows than the screen shows: what came
// before it has scrolled away.
constexpr size_t kHiddenGlyphs = (platform::kScrollRows + 1) * platform::kScreenColumns;

}  // namespace

void LocalCatchUp::ColourOut(std::string_view text) {
  DoorSession& session = session_;
  // The caller's bytes first: making them tells whether the text can wait
  // (they draw no colour, and nothing else sees them, before they are sent).
  AnsiSeen seen;
  const size_t length = WriteAnsiSeeing(room_, text, session.random, seen);
  if (length == std::string::npos || seen.controls) {
    CatchUp();
    door::ColourOut(session, text);
    return;
  }
  const std::string_view bytes(room_.data(), length);
  // As ColourOut does, but what may end the session or draw finds the local
  // screen caught up.
  if (SerialCarrierLost(session)) {
    CatchUp();
    CheckCarrier(session);
  }
  if (TickMayRun(session)) {
    CatchUp();
    PollEvents(session);
  }
  if (first_ == waiting_.size() && Model(session).CursorRow() > platform::kScrollRows) {
    LocalOut(session, text);
  } else {
    Wait(text, seen);
  }
  if (SerialCarrierLost(session)) {
    CatchUp();
    CheckCarrier(session);
  }
  // A backlog makes the send wait, and the clock ticks meanwhile.
  if (session.platform.serial->Pending() + 2 * bytes.size() > kSendBacklog) CatchUp();
  if (!bytes.empty()) SerialSend(session, bytes);
  platform::Console& console = *session.platform.console;
  if (console.ShowDue()) {
    CatchUp();
    console.RefreshIfDue();
  }
}

void LocalCatchUp::Wait(std::string_view text, const AnsiSeen& seen) {
  Waiting waiting;
  waiting.offset = texts_.size();
  waiting.length = text.size();
  waiting.glyphs = text.size() - 2 * seen.count;
  waiting.otherCodes = seen.count > AnsiSeen::kKept;
  for (size_t i = 0; i < std::min(seen.count, AnsiSeen::kKept); ++i) {
    const auto code = static_cast<uint8_t>(seen.codes[i]);
    switch (kSkim[code]) {
      case Skim::kForeground:
        waiting.foreground = kPlainForeground[code];
        break;
      case Skim::kBlinkOff:
        waiting.blinkOff = true;
        break;
      case Skim::kNothing:
        break;
      case Skim::kOther:
      case Skim::kRandom:
        waiting.otherCodes = true;
        break;
    }
  }
  texts_.append(text);
  waiting_.push_back(waiting);
  waitingGlyphs_ += waiting.glyphs;
  while (waiting_.size() - first_ > 1 &&
         waitingGlyphs_ - waiting_[first_].glyphs >= kHiddenGlyphs) {
    Drop();
  }
}

void LocalCatchUp::Drop() {
  const Waiting& dropped = waiting_[first_];
  if (dropped.otherCodes) {
    // Its codes alone, in their order, as its own call would take them.
    std::string codes;
    const std::string_view text(texts_.data() + dropped.offset, dropped.length);
    for (size_t at = text.find(kBacktick); at != std::string_view::npos;
         at = text.find(kBacktick, at + 2)) {
      codes.append(text.substr(at, 2));
    }
    LocalOut(session_, codes);
  } else if (dropped.foreground >= 0 || dropped.blinkOff) {
    ColourState& colour = session_.colour;
    if (dropped.foreground >= 0) colour.fg = dropped.foreground;
    if (dropped.blinkOff) colour.blinkOffset = 0;
    Model(session_).SetForeground(colour.fg + colour.blinkOffset);
  }
  skippedGlyphs_ += dropped.glyphs;
  waitingGlyphs_ -= dropped.glyphs;
  ++first_;
  // The texts before the first waiting one are of no more use.
  if (first_ >= 256 && first_ * 2 >= waiting_.size()) {
    const size_t cut = waiting_[first_].offset;
    texts_.erase(0, cut);
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<long>(first_));
    for (Waiting& w : waiting_) w.offset -= cut;
    first_ = 0;
  }
}

void LocalCatchUp::CatchUp() noexcept {
  if (first_ == waiting_.size() && skippedGlyphs_ == 0) return;
  Model(session_).SkipGlyphs(skippedGlyphs_);
  skippedGlyphs_ = 0;
  for (size_t i = first_; i < waiting_.size(); ++i) {
    LocalOut(session_, std::string_view(texts_.data() + waiting_[i].offset, waiting_[i].length));
  }
  texts_.clear();
  waiting_.clear();
  first_ = 0;
  waitingGlyphs_ = 0;
}

}  // namespace quarn::door
