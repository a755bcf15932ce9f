// The options that come before the command line: leading arguments that begin
// with "--". Everything from the first other argument on is the command line,
// joined by single blanks as the board wrote it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::cli {

struct Options {
  bool help = false;
  bool version = false;
  bool stdio = false;     // the drop file's caller is on standard input and output
  bool utf8 = false;      // the caller's channel carries UTF-8 (also QUARN_CHARSET)
  std::string dropFile;   // "" when there is none
  std::string tryFolder;  // --try: the IGM folder to play in a sandbox; "" when none
  bool keep = false;      // --keep: the sandbox stays after the visit
  std::string record;     // --record: the file a --try visit is recorded in; "" when none
  std::string replay;     // --replay: the recording a --try visit replays; "" when none
  // The sysop's tools (each runs instead of a visit).
  bool check = false;       // --check: start-up's reading, nothing written
  bool inside = false;      // --inside: the players marked in the program
  std::string clearInside;  // --clear-inside NAME; "" when not given

  // The board's set-up: where to start, how to reach the caller.
  bool raw = false;         // --raw: no telnet on the channel, bytes as they are
  std::string connect;      // --connect HOST:PORT as given; "" when none
  std::string connectHost;  // its host, without the brackets of an IPv6 address
  uint16_t connectPort = 0;
  std::string nodeDir;  // --node-dir: the directory to run in; "" for the current one
  std::string commandLine;
  std::string error;  // one line when the options cannot be used; "" otherwise
};

// Parses the program's arguments (without the program name). charset is the
// value of QUARN_CHARSET, or nullptr when it is not set. "--" ends the options.
Options ParseOptions(const std::vector<std::string>& args, const char* charset);

// Splits "HOST:PORT" or "[IPv6]:PORT" (port 1-65535); false, with nothing set,
// when the text is not of that form.
bool SplitAddress(std::string_view text, std::string& host, uint16_t& port);

// What --help prints: usage, the command line, the options, where the docs are.
std::string HelpText(std::string_view docDirectory);
// What --version prints: "quarn 1.1b" and the build's own version, one line.
std::string VersionText(std::string_view buildVersion);
// The hint after a usage error.
inline constexpr std::string_view kUsageHint =
    "usage: quarn [OPTIONS] N<node> '#<home directory>' (quarn --help)";

}  // namespace quarn::cli
