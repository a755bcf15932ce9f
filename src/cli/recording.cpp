/*
 * Turns a recorded visit into lines of text and back, and tells where two visits part. A Recording
 * holds the bytes sent to the caller as one stream, and events (keys and clock readings) tied to
 * offsets in it. WriteRecording cuts the stream at those offsets into "out" lines with the events
 * between them; ParseRecording joins the pieces again and takes each offset from the bytes
 * gathered so far. SaveRecording and LoadRecording add the file access and turn a Fault into a
 * message. FirstDifference stands apart: it compares two streams line by line and uses ScreenLine
 * to show them as a terminal would.
 */
#include "cli/recording.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/files.h"
#include "session/fault.h"
#include "session/text.h"

namespace quarn::cli {
namespace {

constexpr char kEscape = '\x1b';
// Nanoseconds in a second, the factor between a fraction of a second and the nine digits of a
// clock text.
constexpr double kNanosecond = 1e9;

struct NamedByte {
  char byte;
  char letter;
};
// EscapeBytes and UnescapeBytes both search this table, which keeps them each other's inverse. The
// letter x must stay out of it: UnescapeBytes looks here first, and the hex form would no longer
// be reached.
constexpr std::array<NamedByte, 4> kNamedBytes = {
    {{'\\', '\\'}, {kEscape, 'e'}, {'\r', 'r'}, {'\n', 'n'}}};

bool Printable(unsigned char byte) { return byte >= 32 && byte < 127; }

// Always two digits, since UnescapeBytes reads exactly two after the x.
std::string HexByte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// Reads a whole number field of a clock text; -1 when it is not one.
int Field(std::string_view text) {
  // from_chars accepts a minus sign, so "-5" comes back as -5 and is left to the range checks in
  // ParseClockText.
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

// The stream as `out` lines: one ends after each LF, or once its text is
// kOutLineBytes long.
void WriteOut(std::string& text, std::string_view stream) {
  while (!stream.empty()) {
    size_t length = 0;
    size_t shown = 0;
    // Bytes are measured one at a time, so an escape is never split between two lines. A blank
    // measured alone counts as the four characters of \x20, even where it is written as a plain
    // blank in the middle of a line.
    while (length < stream.size() && shown < kOutLineBytes) {
      shown += EscapeBytes(stream.substr(length, 1)).size();
      if (stream[length++] == '\n') break;
    }
    text += "out " + EscapeBytes(stream.substr(0, length)) + "\n";
    stream.remove_prefix(length);
  }
}

std::string EventLine(const RecordedEvent& event) {
  if (event.kind == RecordedEvent::Kind::kKey) return "key " + EscapeBytes(event.key) + "\n";
  return "clock " + ClockText(event.clock) + "\n";
}

// One line of a recording's body taken into `recording`; the error, or "".
std::string TakeLine(std::string_view line, Recording& recording, bool& seenSeed) {
  const size_t blank = line.find(' ');
  const std::string_view word = line.substr(0, blank);
  // Only the first blank separates, so a folder name keeps its own blanks. A line without a blank
  // has an empty rest.
  const std::string_view rest = blank == std::string_view::npos ? "" : line.substr(blank + 1);
  if (word == "folder") {
    recording.folder = std::string(rest);
  } else if (word == "seed") {
    const std::string value(rest);
    char* end = nullptr;
    recording.seed = std::strtod(value.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12x" leaves end short of the text's
    // end. The test for empty is needed because there both ends coincide.
    if (value.empty() || end != value.c_str() + value.size()) return "a bad seed";
    seenSeed = true;
  } else if (word == "out") {
    const std::optional<std::string> bytes = UnescapeBytes(rest);
    if (!bytes) return "a bad escape";
    recording.remote += *bytes;
  } else if (word == "key" || word == "clock") {
    RecordedEvent event;
    // The event belongs after all bytes read so far: an "out" line of five bytes followed by a key
    // gives that key offset 5. The order of the lines therefore carries meaning.
    event.at = recording.remote.size();
    if (word == "key") {
      const std::optional<std::string> key = UnescapeBytes(rest);
      if (!key || key->empty() || key->size() > 2) return "a bad key";
      event.key = *key;
    } else {
      const std::optional<ClockValue> clock = ParseClockText(rest);
      if (!clock) return "a bad clock value";
      event.kind = RecordedEvent::Kind::kClock;
      event.clock = *clock;
    }
    recording.events.push_back(std::move(event));
  } else {
    return "an unknown line";
  }
  return "";
}

std::vector<std::string_view> StreamLines(std::string_view stream) {
  std::vector<std::string_view> lines;
  while (!stream.empty()) {
    // Takes the line break along. Without one, find gives npos and the minimum picks the last
    // byte: five bytes left give 4 + 1, the whole rest. No line is ever empty, and the lengths add
    // up to the stream, which FirstDifference relies on for its offsets.
    const size_t length = std::min(stream.find('\n'), stream.size() - 1) + 1;
    lines.push_back(stream.substr(0, length));
    stream.remove_prefix(length);
  }
  return lines;
}

// Gives the last place that begins at or before the offset: with places at 0, 10 and 25, offset 12
// belongs to the one at 10. The places must be in ascending order, as the search stops at the
// first one beyond; "" when none begins early enough.
std::string PlaceAt(const std::vector<StreamPlace>& places, size_t at) {
  std::string where;
  for (const StreamPlace& place : places) {
    if (place.at > at) break;
    where = place.where;
  }
  return where;
}

std::string Shown(std::string_view line) {
  // StreamLines yields no empty lines, so an empty one can only mean that the stream had ended.
  if (line.empty()) return "(nothing more: the visit ended)";
  const std::string text = ScreenLine(line);
  return text.empty() ? "(a blank line)" : text;
}

}  // namespace

std::string EscapeBytes(std::string_view bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char byte = bytes[i];
    const auto named = std::find_if(kNamedBytes.begin(), kNamedBytes.end(),
                                    [byte](const NamedByte& n) { return n.byte == byte; });
    if (named != kNamedBytes.end()) {
      text += '\\';
      text += named->letter;
    } else if (!Printable(static_cast<unsigned char>(byte)) ||
               (byte == ' ' && i + 1 == bytes.size())) {
      // A blank at the end would be lost to an editor that trims lines.
      text += HexByte(static_cast<unsigned char>(byte));
    } else {
      text += byte;
    }
  }
  return text;
}

std::optional<std::string> UnescapeBytes(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    // A backslash with nothing after it is an error, not a literal backslash.
    if (++i >= text.size()) return std::nullopt;
    const char letter = text[i];
    const auto named = std::find_if(kNamedBytes.begin(), kNamedBytes.end(),
                                    [letter](const NamedByte& n) { return n.letter == letter; });
    if (named != kNamedBytes.end()) {
      bytes += named->byte;
      continue;
    }
    // Here i is at the x, and both digits must lie inside the text: "\x41" has size 4 and i + 2 is
    // 3, which passes, while "\x4" has size 3 and fails.
    if (letter != 'x' || i + 2 >= text.size() + 0 || HexValue(text[i + 1]) < 0 ||
        HexValue(text[i + 2]) < 0) {
      return std::nullopt;
    }
    bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
    // Leaves i on the second digit; the loop's own step moves past it.
    i += 2;
  }
  return bytes;
}

std::string ClockText(const ClockValue& value) {
  double whole = std::floor(value.timeOfDay);
  // Rounded half up by hand (the value is not negative): llround is the one
  // call here that would need the maths library.
  const double fraction = (value.timeOfDay - whole) * kNanosecond;
  long long nanos = static_cast<long long>(fraction);
  if (fraction - static_cast<double>(nanos) >= 0.5) ++nanos;
  // Rounding can reach a full second, which would need a tenth digit. For 5025.9999999996 the
  // fraction rounds up to 1000000000, so the second is carried and the time reads
  // 01:23:46.000000000.
  if (nanos >= static_cast<long long>(kNanosecond)) {
    whole += 1;
    nanos -= static_cast<long long>(kNanosecond);
  }
  const long seconds = static_cast<long>(whole);
  char text[64];
  std::snprintf(text, sizeof text, "%s %02ld:%02ld:%02ld.%09lld", value.date.c_str(),
                seconds / 3600, seconds / 60 % 60, seconds % 60, nanos);
  return text;
}

std::optional<ClockValue> ParseClockText(std::string_view text) {
  // mm-dd-yyyy hh:mm:ss.nnnnnnnnn
  if (text.size() != 29 || text[2] != '-' || text[5] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':' || text[19] != '.') {
    return std::nullopt;
  }
  const int month = Field(text.substr(0, 2));
  const int day = Field(text.substr(3, 2));
  const int year = Field(text.substr(6, 4));
  const int hour = Field(text.substr(11, 2));
  const int minute = Field(text.substr(14, 2));
  const int second = Field(text.substr(17, 2));
  const int nanos = Field(text.substr(20, 9));
  // Each field is checked by itself: day 31 passes in every month, and second 60 is accepted. The
  // lower bounds also catch the -1 that Field returns for text that is not a number.
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 60 || nanos < 0) {
    return std::nullopt;
  }
  ClockValue value;
  value.date = std::string(text.substr(0, 10));
  // In the order the real clock adds them, so the double is the same.
  value.timeOfDay = hour * 3600.0 + minute * 60.0 + second + static_cast<double>(nanos) / 1e9;
  return value;
}

std::string WriteRecording(const Recording& recording) {
  std::string text = std::string(kRecordingMagic) + "\n";
  text +=
      "# A golden visit of quarn --try: replay it with quarn --try DIR --replay FILE.\n"
      "# out: bytes the caller was sent; key: a key typed there; clock: the time from there.\n";
  text += "folder " + recording.folder + "\n";
  char seed[64];
  // 17 significant digits are enough for strtod to give back the same double, so a replay starts
  // from the identical seed.
  std::snprintf(seed, sizeof seed, "%.17g", recording.seed);
  text += "seed " + std::string(seed) + "\n";
  size_t written = 0;
  for (const RecordedEvent& event : recording.events) {
    // An offset past the end counts as the end, so substr stays in range. For ten bytes with
    // events at 3, 3 and 8, the text gets bytes 0-2, two events, bytes 3-7, the third event and
    // then bytes 8-9; the second event at 3 adds no "out" line.
    const size_t at = std::min(event.at, recording.remote.size());
    if (at > written)
      WriteOut(text, std::string_view(recording.remote).substr(written, at - written));
    written = std::max(written, at);
    text += EventLine(event);
  }
  WriteOut(text, std::string_view(recording.remote).substr(written));
  // The closing line lets ParseRecording recognise a file that was cut short.
  return text + "end\n";
}

// Stops at the first bad line and names it by number, counting from 1 with comments and blank
// lines included. The recording is handed over only when there is no error, so a caller never gets
// a half-read one.
ParsedRecording ParseRecording(std::string_view text) {
  ParsedRecording parsed;
  Recording recording;
  bool seenSeed = false;
  bool ended = false;
  size_t number = 0;
  while (!text.empty()) {
    // The last line may lack its line break: find then gives npos and the line is all that is
    // left.
    const size_t length = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, length);
    text.remove_prefix(std::min(length + 1, text.size()));
    ++number;
    // Accepts files saved with CR LF line ends. No data is lost, because EscapeBytes writes a CR
    // of the stream as \r.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string error;
    if (number == 1) {
      // The first line must match exactly; a comment or blank line may not come before it.
      if (line != kRecordingMagic) error = "no \"" + std::string(kRecordingMagic) + "\" first";
    } else if (ended) {
      // Tested before blank lines and comments are skipped, so even those are errors after "end".
      error = "lines after \"end\"";
    } else if (line == "end") {
      ended = true;
    } else if (!line.empty() && line[0] != '#') {
      error = TakeLine(line, recording, seenSeed);
    }
    if (!error.empty()) {
      parsed.error = "line " + std::to_string(number) + ": " + error;
      return parsed;
    }
  }
  if (number == 0)
    parsed.error = "empty";
  else if (!seenSeed)
    parsed.error = "no seed line";
  else if (!ended)
    parsed.error = "no \"end\" line: the recording was cut short";
  if (parsed.error.empty()) parsed.recording = std::move(recording);
  return parsed;
}

ParsedRecording LoadRecording(platform::Files& files, const std::string& path) {
  ParsedRecording parsed;
  // Asked first so that a missing file gets its own message, apart from one that exists but cannot
  // be read.
  if (!files.CanOpen(path)) {
    parsed.error = "no recording " + path + " (no such file)";
    return parsed;
  }
  std::string bytes;
  try {
    bytes = files.ReadBytes(path);
  } catch (const Fault&) {
    parsed.error = "cannot read the recording " + path;
    return parsed;
  }
  parsed = ParseRecording(bytes);
  if (!parsed.error.empty()) parsed.error = path + " is not a recording (" + parsed.error + ")";
  return parsed;
}

std::string SaveRecording(platform::Files& files, const std::string& path,
                          const Recording& recording) {
  const platform::TextFile file = {path, WriteRecording(recording)};
  try {
    files.WriteTextsWhole({&file, 1});
  } catch (const Fault&) {
    return "cannot write the recording " + path;
  }
  return "";
}

std::string ScreenLine(std::string_view bytes) {
  // One terminal row: text overwrites, backspace and CR move the cursor, the
  // cursor-forward and -back sequences too; other sequences change no text.
  std::string row;
  size_t column = 0;
  const auto put = [&row, &column](char ch) {
    // The cursor may stand beyond the text, so the gap is filled with blanks: "AB", three columns
    // forward, then "D" gives "AB   D".
    if (row.size() <= column) row.resize(column + 1, ' ');
    row[column++] = ch;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char byte = bytes[i];
    if (byte == kEscape && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // Looks for the sequence's final byte, in the range @ to ~; what stands before it are
      // parameters.
      size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~')) ++end;
      // A sequence cut off by the end of the bytes shows nothing.
      if (end >= bytes.size()) break;
      // atoi gives 0 for a missing count, which the maximum turns into one column; of "3;5" only
      // the 3 is used.
      const int count =
          std::max(1, std::atoi(std::string(bytes.substr(i + 2, end - i - 2)).c_str()));
      if (bytes[end] == 'C') column += static_cast<size_t>(count);
      if (bytes[end] == 'D') column -= std::min(column, static_cast<size_t>(count));
      i = end;
    } else if (byte == '\b') {
      column -= std::min<size_t>(column, 1);
    } else if (byte == '\r') {
      column = 0;
    } else if (static_cast<unsigned char>(byte) >= 32) {
      // Other control bytes, the line feed among them, are dropped, while bytes from 128 up are
      // kept as CP437 characters. The cast matters where char is signed, as those bytes would be
      // negative.
      put(byte);
    }
  }
  return platform::Cp437ToUtf8(TrimRight(row));
}

// Describes only the first line that differs; "" means the streams are identical, byte for byte.
std::string FirstDifference(std::string_view recorded, std::string_view now,
                            const std::vector<StreamPlace>& places) {
  if (recorded == now) return "";
  const std::vector<std::string_view> was = StreamLines(recorded);
  const std::vector<std::string_view> is = StreamLines(now);
  size_t line = 0;
  // The offset in the new stream where the current line starts. The lines passed over are equal,
  // so it holds for the recorded stream too.
  size_t at = 0;
  while (line < was.size() && line < is.size() && was[line] == is[line]) at += is[line++].size();
  const std::string_view before = line < was.size() ? was[line] : std::string_view();
  const std::string_view after = line < is.size() ? is[line] : std::string_view();
  std::string text = "  at line " + std::to_string(line + 1) + " of what the caller is sent:\n";
  text += "  recorded: " + Shown(before) + "\n";
  text += "  now:      " + Shown(after) + "\n";
  if (!before.empty() && !after.empty() && ScreenLine(before) == ScreenLine(after)) {
    // The same text in other colours or places: show the bytes.
    text += "  recorded bytes: " + EscapeBytes(before) + "\n";
    text += "  now bytes:      " + EscapeBytes(after) + "\n";
  }
  if (!after.empty()) {
    // Narrows the place down to the first differing byte: if the line starts at 40 and "abc" has
    // become "abd", the place is looked up for offset 42. When the new stream ended early there is
    // no byte to look up, so this is skipped.
    size_t differs = 0;
    while (differs < before.size() && differs < after.size() && before[differs] == after[differs])
      ++differs;
    const std::string where = PlaceAt(places, at + differs);
    if (!where.empty()) text += "  made by:  " + where + "\n";
  }
  return text;
}

}  // namespace quarn::cli
