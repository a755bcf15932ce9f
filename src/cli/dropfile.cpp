/*
 * Reads a DOOR32.SYS or DOOR.SYS drop file and turns it into the modem and time-left files of one
 * node. ParseDropFile tells the two forms apart by the first line, and the parser for that form
 * fills a DropFileResult field by field, stopping at the first bad one. ReadDropFile wraps this
 * with the file access and gives back an error line or an empty string. ChooseNode settles which
 * node counts, NodeFiles builds the two texts without touching the disk, and WriteNodeFiles picks
 * the channel and writes them. ApplyDropFile joins reading and writing for a node its caller has
 * already chosen.
 */
#include "cli/dropfile.h"

#include <climits>
#include <memory>
#include <string_view>

#include "hostdata/filenames.h"
#include "platform/linux/linux.h"
#include "session/fault.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::cli {
namespace {

// Returns a view into the caller's text, which must stay alive. Text of blanks alone is answered
// early, because substr would throw on a start of npos. For "  7 " both searches give 2, so the
// length is 1.
std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// An empty text is not a number, so a blank field fails like a wrong one. Signs are refused as
// well; ReadMinutes takes a plus sign off first.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The value of a digit string, held at `most`.
int64_t DigitValue(std::string_view digits, int64_t most) {
  // The limit is tested after each digit, so a long digit string cannot overflow as long as `most`
  // is far below the int64_t range. "250" with a limit of 100 goes 2, 25, 250 and returns 100.
  int64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
    if (value > most) return most;
  }
  return value;
}

// Leaves ok unset; the parsers set it as their last step, after every field has been read.
DropFileResult Fail(int line, std::string problem) {
  DropFileResult result;
  result.line = line;
  result.problem = std::move(problem);
  return result;
}

// A field as an error line shows it: quoted, control bytes as "?", a long one cut.
std::string Quoted(std::string_view text) {
  constexpr size_t kShown = 40;
  // Cut before the control bytes are replaced, so at most 40 bytes are looked at. A field of 41
  // bytes shows 40 and then "...".
  std::string shown(text.substr(0, kShown));
  for (char& c : shown) {
    // The cast matters where char is signed: bytes from 128 up would be negative there, count as
    // below 32 and turn into "?".
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  if (text.size() > kShown) shown += "...";
  return "\"" + shown + "\"";
}

// Field `line` (from 1), blanks around it removed; lines.size() >= line.
std::string_view Field(const std::vector<std::string>& lines, int line) {
  // The result points into `lines`, so it must not outlive them or be kept across a change to
  // them.
  return TrimBlanks(lines[static_cast<size_t>(line - 1)]);
}

// The minutes of field `line`: a whole number from 0 up, held at kMostMinutes.
bool ReadMinutes(const std::vector<std::string>& lines, int line, DropFileResult& result) {
  std::string_view text = Field(lines, line);
  // One plus sign is accepted: "+45" is 45. A lone "+" leaves an empty text and fails, as does
  // "-5". The error message reads the field again so that it shows the sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (!AllDigits(text)) {
    result = Fail(line, "the minutes left " + Quoted(Field(lines, line)) +
                            " are no whole number of minutes from 0 up");
    return false;
  }
  result.file.minutesLeft = static_cast<int32_t>(DigitValue(text, kMostMinutes));
  return true;
}

// A quoted modem-file field ends at the next double quote, an unquoted one at
// a comma: a name with both, or that begins with a quote, cannot be written.
bool FitsModemFile(std::string_view name) {
  const bool quote = name.find('"') != std::string_view::npos;
  // front() is safe because a name with a quote in it is not empty. `Ann "Red" Lee` fits unquoted
  // and `Lee, Ann` fits in quotes, but `Lee, "Red" Ann` fits neither way.
  return !(quote && (name.front() == '"' || name.find(',') != std::string_view::npos));
}

// The caller's name: the alias where there is one, else the real name.
bool ReadName(const std::vector<std::string>& lines, int realLine, int aliasLine,
              DropFileResult& result) {
  // An aliasLine of 0 means the form has no alias. A blank alias falls back to the real name, and
  // `line` follows the choice, so an error names the line the refused name came from.
  const std::string_view alias = aliasLine > 0 ? Field(lines, aliasLine) : std::string_view();
  const int line = alias.empty() ? realLine : aliasLine;
  const std::string_view name = alias.empty() ? Field(lines, realLine) : alias;
  if (name.empty()) {
    result = Fail(realLine, aliasLine > 0 ? "no caller name (the alias on line " +
                                                std::to_string(aliasLine) + " is empty too)"
                                          : "no caller name");
    return false;
  }
  if (!FitsModemFile(name)) {
    result = Fail(line, "the name " + Quoted(name) + " cannot stand in a modem file");
    return false;
  }
  result.file.callerName = std::string(name);
  return true;
}

DropFileResult Short(const std::vector<std::string>& lines, const char* form) {
  return Fail(static_cast<int>(lines.size()) + 1, "missing: " + std::string(form) +
                                                      ", and the file ends after line " +
                                                      std::to_string(lines.size()));
}

// The node of field `line`: a whole number 0 to 99.
bool ReadNode(const std::vector<std::string>& lines, int line, DropFileResult& result) {
  const std::string_view text = Field(lines, line);
  // The cap of 100 lies just above the highest node, so "250" is held at 100 and refused, and a
  // value that passes fits an int16_t.
  if (!AllDigits(text) || DigitValue(text, 100) > 99) {
    result = Fail(line, "the node " + Quoted(text) + " is no node number from 0 to 99");
    return false;
  }
  result.file.node = static_cast<int16_t>(DigitValue(text, 100));
  return true;
}

DropFileResult ParseDoor32(const std::vector<std::string>& lines, int64_t commType,
                           bool channelChosen) {
  // Tested before the line count, so a wrong first line is reported as such even when the file is
  // also too short.
  if (commType > 2) {
    return Fail(Door32Line::kCommType,
                "comm type " + std::to_string(commType) + " is not 0 (local), 1 or 2");
  }
  if (lines.size() < static_cast<size_t>(Door32Line::kCount)) {
    return Short(lines, "DOOR32.SYS has 11 lines");
  }
  DropFileResult result;
  result.file.format = DropFormat::kDoor32;
  result.file.channel = commType == 0 ? DropChannel::kLocal : DropChannel::kDescriptor;
  const std::string_view handle = Field(lines, Door32Line::kHandle);
  // Compared as text before the digit test below, which would otherwise decide about this special
  // value.
  if (commType != 0 && handle == kNoHandle) {
    // A board running the door on a pseudo-terminal or pipes has no handle to give.
    result.file.channel = DropChannel::kStdio;
  } else if (commType != 0 && !channelChosen) {
    // Skipped when the caller has already chosen the channel: the handle will not be used then,
    // and a bad one must not refuse the file.
    if (!AllDigits(handle)) {
      return Fail(Door32Line::kHandle, "the comm handle " + Quoted(handle) + " is no descriptor");
    }
    // Held at one above INT_MAX, not at INT_MAX, so that the later tests for handle > INT_MAX
    // still see that the number was too large.
    result.file.handle = DigitValue(handle, int64_t{INT_MAX} + 1);
  }
  // On failure these readers replace the whole result with the failure, so returning it hands on
  // the line and the problem and drops the fields read so far.
  if (!ReadName(lines, Door32Line::kRealName, Door32Line::kAlias, result)) return result;
  if (!ReadMinutes(lines, Door32Line::kMinutesLeft, result)) return result;
  if (!ReadNode(lines, Door32Line::kNode, result)) return result;
  result.ok = true;
  return result;
}

DropFileResult ParseDoorSys(const std::vector<std::string>& lines, int64_t port) {
  if (lines.size() < static_cast<size_t>(DoorSysLine::kShortCount)) {
    return Short(lines, "DOOR.SYS has 31 or 52 lines");
  }
  DropFileResult result;
  result.file.format = DropFormat::kDoorSys;
  // The COM number is not a descriptor, so only zero or not zero counts: COM0 is a local session,
  // and any other port means standard input and output.
  result.file.channel = port == 0 ? DropChannel::kLocal : DropChannel::kStdio;
  // The alias is used only when the file is long enough for the long form; a file between the two
  // lengths is read as the short one, with the real name.
  const bool longForm = lines.size() >= static_cast<size_t>(DoorSysLine::kLongCount);
  if (!ReadName(lines, DoorSysLine::kFullName, longForm ? DoorSysLine::kAlias : 0, result)) {
    return result;
  }
  if (!ReadMinutes(lines, DoorSysLine::kMinutesLeft, result)) return result;
  if (!ReadNode(lines, DoorSysLine::kNode, result)) return result;
  result.ok = true;
  return result;
}

// Quotes are added only for a comma, which would end an unquoted field. FitsModemFile has already
// refused names that have both a comma and a quote.
std::string ModemNameField(const std::string& name) {
  return name.find(',') == std::string::npos ? name : "\"" + name + "\"";
}

// The one line of a drop file that cannot be used.
std::string DropFileError(const std::string& path, int line, const std::string& problem) {
  // Begins with "quarn: ", which the check mode cuts off at the first colon and blank; keep the
  // two in step.
  return "quarn: drop file " + path + " line " + std::to_string(line) + ": " + problem;
}

std::vector<std::string> ReadLines(platform::Files& files, const std::string& path) {
  const std::unique_ptr<platform::TextReader> reader = files.OpenText(path);
  std::vector<std::string> lines;
  // Stops at the length of the longer form, so a big file named by mistake is not read to its end.
  // A Fault from opening or reading goes up to ReadDropFile.
  while (!reader->AtEnd() && lines.size() < static_cast<size_t>(DoorSysLine::kLongCount)) {
    lines.push_back(reader->ReadLine());
  }
  return lines;
}

}  // namespace

DropFileResult ParseDropFile(const std::vector<std::string>& lines, bool channelChosen) {
  if (lines.empty()) return Fail(1, "missing: the file is empty");
  // Kept as a string of its own because `port` below is a view into it. "com2:" becomes "COM2:",
  // loses its colon and gives port 2; "COM" without digits fails.
  const std::string first = UpperAscii(Field(lines, 1));
  if (AllDigits(first)) return ParseDoor32(lines, DigitValue(first, 1000), channelChosen);
  std::string_view port = first;
  if (!port.empty() && port.back() == ':') port.remove_suffix(1);
  if (StartsWith(port, "COM") && AllDigits(port.substr(3))) {
    return ParseDoorSys(lines, DigitValue(port.substr(3), 1000));
  }
  return Fail(1, Quoted(Field(lines, 1)) +
                     " is neither a DOOR32.SYS comm type (0, 1, 2) nor a DOOR.SYS port (COM1:)");
}

std::vector<platform::TextFile> NodeFiles(const DropFile& file, DropChannel channel, int port,
                                          int16_t node) {
  // Local gives port 0; standard input and output gives port 1 together with useFossil 1, which is
  // what marks it. A descriptor gives its own number with useFossil 0, so `port` matters in that
  // case alone.
  const int modemPort = channel == DropChannel::kLocal   ? 0
                        : channel == DropChannel::kStdio ? 1
                                                         : port;
  const int useFossil = channel == DropChannel::kStdio ? 1 : 0;
  // Fields: name, port, irq, data bits, parity, stop bits, unused, flow, useFossil,
  // baud; baud 0 leaves the line as the board set it up.
  const std::string modem = ModemNameField(file.callerName) + "," + std::to_string(modemPort) +
                            ",0,8,0,1,0,0," + std::to_string(useFossil) + ",0\r\n";
  // The drop file has whole minutes only, so the second number is 0. 45 minutes give " 45 " and "
  // 0 ", each ending in CR LF.
  const std::string timeLeft = " " + std::to_string(file.minutesLeft) + " \r\n 0 \r\n";
  return {{hostdata::ModemFileName(node), modem}, {hostdata::TimeLeftFileName(node), timeLeft}};
}

std::string ApplyDropFile(platform::Files& files, const std::string& path, int16_t node,
                          bool forceStdio, int connectedPort) {
  DropFile drop;
  // Either a forced or a connected channel makes the drop file's handle irrelevant, so the parser
  // is told not to judge it.
  const std::string error = ReadDropFile(files, path, drop, forceStdio || connectedPort > 0);
  if (!error.empty()) return error;
  return WriteNodeFiles(files, path, drop, node, forceStdio, connectedPort);
}

std::string ReadDropFile(platform::Files& files, const std::string& path, DropFile& out,
                         bool channelChosen) {
  std::vector<std::string> lines;
  // Only the reading can end in a Fault here; problems in the contents come back as a result.
  // `out` is assigned on success alone, so after an error it holds what it held before.
  try {
    lines = ReadLines(files, path);
  } catch (const Fault& fault) {
    return "quarn: drop file: " + std::string(fault.what());
  }
  const DropFileResult parsed = ParseDropFile(lines, channelChosen);
  if (!parsed.ok) return DropFileError(path, parsed.line, parsed.problem);
  out = parsed.file;
  return "";
}

std::string WriteNodeFiles(platform::Files& files, const std::string& path, const DropFile& drop,
                           int16_t node, bool forceStdio, int connectedPort) {
  // A connected port wins over forced standard input and output, and both win over what the drop
  // file says.
  const DropChannel channel = connectedPort > 0 ? DropChannel::kDescriptor
                              : forceStdio      ? DropChannel::kStdio
                                                : drop.channel;
  int port = connectedPort;
  // Only a descriptor taken from the drop file has to be looked up; a connected port is used as it
  // is. A handle above INT_MAX is refused before the narrowing cast.
  if (channel == DropChannel::kDescriptor && connectedPort <= 0) {
    port = drop.handle > INT_MAX ? -1 : platform::HandedOverPort(static_cast<int>(drop.handle));
    if (port < 0) {
      return DropFileError(path, Door32Line::kHandle,
                           "the comm handle " + std::to_string(drop.handle) +
                               " is no descriptor the board handed over (not open)");
    }
  }
  try {
    // Both texts go out in one call, after the channel is settled, so an unusable handle returns
    // its error before anything is written.
    files.WriteTextsWhole(NodeFiles(drop, channel, port, node));
  } catch (const Fault& fault) {
    return "quarn: node files from drop file " + path + ": " + fault.what();
  }
  return "";
}

NodeChoice ChooseNode(const std::string& commandLine, const DropFile& drop,
                      const std::string& path) {
  // Found as start-up finds it: the upper-cased, left-trimmed line.
  const std::string line = TrimLeft(UpperAscii(commandLine));
  const size_t n = line.find('N');
  const size_t hash = line.find('#');
  const int nodeLine = drop.format == DropFormat::kDoor32 ? Door32Line::kNode : DoorSysLine::kNode;
  NodeChoice choice;
  // An N after the # belongs to the home directory: "#/home/n1" has no node, and with node 3 in
  // the drop file it becomes "N3 #/home/n1". The original line is extended, not the upper-cased
  // one, because the case of a path matters.
  if (n == std::string::npos || (hash != std::string::npos && hash < n)) {
    choice.node = drop.node;
    choice.commandLine = "N" + std::to_string(drop.node) + " " + commandLine;
    return choice;
  }
  choice.commandLine = commandLine;
  // `n` counts from 0 and Mid from 1, so n + 2 is the character right after the N. At most two are
  // taken: "N12 #/X" gives 12, and "N1 #/X" gives "1 " and so 1.
  choice.node = LeadingInt16(Mid(line, n + 2, 2));
  // The command line wins in any case, and the warning is set only when the two nodes differ.
  // RunCheck's drop file step cuts its first 16 characters, so a change to that beginning needs a
  // change there too.
  if (choice.node != drop.node) {
    choice.warning = "quarn: warning: the command line's node " + std::to_string(choice.node) +
                     " wins over node " + std::to_string(drop.node) + " of drop file " + path +
                     " line " + std::to_string(nodeLine);
  }
  return choice;
}

}  // namespace quarn::cli
