/*
 * Turns the argument list into an Options value and writes the help and version texts. The table
 * kOptions drives both parsing and help, so an option added there is accepted and listed at once.
 * ParseOptions takes leading options one by one, then checks combinations, then joins the
 * remaining arguments into the command line. The first problem ends the work with options.error
 * set and the other fields partly filled, so callers must look at error first.
 */
#include "cli/options.h"

#include <array>

#include "session/doorsession.h"
#include "session/text.h"

namespace quarn::cli {
namespace {

// One option. `argument` decides the syntax as well as the help text: empty means a flag that
// refuses a value, otherwise a value is required. `apply` is a plain function pointer, so the
// lambdas in the table cannot capture. The array size must equal the number of entries: spare ones
// would have an empty name and a null `apply`.
struct OptionEntry {
  std::string_view name;
  std::string_view argument;  // "" for a flag
  std::string_view help;
  void (*apply)(Options& options, const std::string& value);
};

// In the order --help lists them.
constexpr std::array<OptionEntry, 15> kOptions = {{
    {"help", "", "print this text and exit", [](Options& o, const std::string&) { o.help = true; }},
    {"version", "", "print the version and exit",
     [](Options& o, const std::string&) { o.version = true; }},
    {"dropfile", "PATH",
     "read the board's DOOR32.SYS or DOOR.SYS and write the node's\n"
     "                   MODEM.<n> (MODEM.CFG) and TimeLeft.<n> from it first",
     [](Options& o, const std::string& v) { o.dropFile = v; }},
    {"stdio", "", "with --dropfile: the caller is on standard input and output",
     [](Options& o, const std::string&) { o.stdio = true; }},
    {"utf8", "", "the caller's terminal shows UTF-8 (also QUARN_CHARSET=utf-8)",
     [](Options& o, const std::string&) { o.utf8 = true; }},
    {"try", "DIR",
     "play the IGMs of the folder DIR on a throw-away installation\n"
     "                   (node 0, the demo's host data, a fresh player), removed\n"
     "                   after the visit; keys from a pipe or file end in a hang-up",
     [](Options& o, const std::string& v) { o.tryFolder = v; }},
    {"keep", "", "with --try: keep the installation and print where it is",
     [](Options& o, const std::string&) { o.keep = true; }},
    {"record", "FILE",
     "with --try: play as --try does and write the visit to FILE\n"
     "                   (the keys, the seed and clock, what a caller was sent)",
     [](Options& o, const std::string& v) { o.record = v; }},
    {"replay", "FILE",
     "with --try: replay the visit in FILE, headless and at once:\n"
     "                   exit 0 when the caller is sent the same, 1 with the\n"
     "                   first difference, 2 when FILE is no recording",
     [](Options& o, const std::string& v) { o.replay = v; }},
    // The sysop's tools.
    {"check", "",
     "read what a visit would read (files, caller, floors and\n"
     "                   their scripts), write nothing, say what would stop it",
     [](Options& o, const std::string&) { o.check = true; }},
    {"inside", "", "list the players PLAYERS.DAT marks as in the program",
     [](Options& o, const std::string&) { o.inside = true; }},
    {"clear-inside", "NAME", "blank that player's in-program marker (after a crash)",
     [](Options& o, const std::string& v) { o.clearInside = v; }},
    // The board's set-up.
    {"node-dir", "DIR",
     "run in the node directory DIR: change there first (relative\n"
     "                   paths after it, the # item's too, are taken from DIR)",
     [](Options& o, const std::string& v) { o.nodeDir = v; }},
    {"connect", "HOST:PORT",
     "connect to the board's socket ([IPv6]:PORT too), serve the\n"
     "                   caller there, whatever the modem or drop file says",
     [](Options& o, const std::string& v) { o.connect = v; }},
    {"raw", "", "the caller's socket carries bytes as they are: no telnet",
     [](Options& o, const std::string&) { o.raw = true; }},
}};

// Names must match in full, without abbreviations. The result points into the static table and
// stays valid; nullptr means unknown.
const OptionEntry* FindOption(std::string_view name) {
  for (const OptionEntry& entry : kOptions) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

bool NamesUtf8(const char* charset) {
  if (charset == nullptr) return false;
  // Compares the whole value after lowering its case: "UTF-8" and "utf8" count, "C.UTF-8" does
  // not.
  const std::string value = LowerAscii(charset);
  return value == "utf-8" || value == "utf8";
}

// Takes the option at args[at] (and its argument); the index of the next
// argument, or 0 with options.error set.
size_t TakeOption(const std::vector<std::string>& args, size_t at, Options& options) {
  // Needs the caller's check that the argument begins with "--". The view points into `args`,
  // which outlives it here.
  const std::string_view text = std::string_view(args[at]).substr(2);
  // The first '=' splits name from value, so "--record=a=b" gives the value "a=b". Without one,
  // `equals` is npos and the whole text is the name.
  const size_t equals = text.find('=');
  const OptionEntry* entry = FindOption(text.substr(0, equals));
  if (entry == nullptr) {
    options.error = "unknown option " + args[at];
    // 0 can stand for failure because a success returns at least 1.
    return 0;
  }
  if (entry->argument.empty()) {
    // "--raw=" is refused as well: the sign itself counts, even with nothing after it.
    if (equals != std::string_view::npos) {
      options.error = "--" + std::string(entry->name) + " takes no value";
      return 0;
    }
    entry->apply(options, "");
    return at + 1;
  }
  const bool joined = equals != std::string_view::npos;
  // A separate value is taken as it stands, even one that begins with "--". As the last argument,
  // "--record" finds none and ends in the error "needs FILE".
  const std::string value = joined                 ? std::string(text.substr(equals + 1))
                            : at + 1 < args.size() ? args[at + 1]
                                                   : std::string();
  // An empty value would read as the option not given at all.
  if (value.empty()) {
    options.error = "--" + std::string(entry->name) + " needs " + std::string(entry->argument);
    return 0;
  }
  entry->apply(options, value);
  // "--try=DIR" uses up one argument, "--try DIR" two.
  return joined ? at + 1 : at + 2;
}

// The board's set-up options, checked against each other; false with
// options.error set when two of them contradict each other.
bool CheckSetUp(Options& options) {
  const struct {
    bool clash;
    const char* error;
  } clashes[] = {
      {!options.connect.empty() && options.stdio,
       "--connect and --stdio contradict each other: the caller is on one or the other"},
      {!options.connect.empty() && !options.tryFolder.empty(),
       "--try plays a local visit: it takes no --connect"},
      {!options.nodeDir.empty() && !options.tryFolder.empty(),
       "--try runs in a node folder of its own: it takes no --node-dir"},
  };
  // The first clash in table order is reported, the others are not mentioned.
  for (const auto& c : clashes) {
    if (c.clash) {
      options.error = c.error;
      return false;
    }
  }
  // On success this also fills connectHost and connectPort, so those hold a usable address once
  // ParseOptions returns without an error.
  if (!options.connect.empty() &&
      !SplitAddress(options.connect, options.connectHost, options.connectPort)) {
    options.error = "--connect " + options.connect + ": not HOST:PORT or [IPv6]:PORT";
    return false;
  }
  return true;
}

// The sysop's tools run one at a time, on a real node.
std::string ToolClash(const Options& options) {
  // Counts the tools asked for. --record and --replay are left out because ParseOptions ties them
  // to --try, which is counted.
  const int tools = (options.check ? 1 : 0) + (options.inside ? 1 : 0) +
                    (options.clearInside.empty() ? 0 : 1) + (options.tryFolder.empty() ? 0 : 1);
  if (tools > 1) return "--check, --inside, --clear-inside and --try go one at a time";
  // --check is absent here, so it may be combined with a drop file.
  if (!options.dropFile.empty() && (options.inside || !options.clearInside.empty())) {
    return "--inside and --clear-inside take no --dropfile";
  }
  return "";
}

}  // namespace

// Splits HOST:PORT or [IPv6]:PORT; `host` and `port` are assigned on success alone. What stands
// between the brackets is not examined.
bool SplitAddress(std::string_view text, std::string& host, uint16_t& port) {
  // The last colon is the one before the port: "[::1]:2323" gives "[::1]" and "2323", and the
  // brackets come off below.
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == text.size()) return false;
  std::string_view name = text.substr(0, colon);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  } else if (name.find_first_of(":[]") != std::string_view::npos) {
    return false;  // an IPv6 address needs its brackets
  }
  uint32_t value = 0;
  for (const char c : text.substr(colon + 1)) {
    // Testing the value before it grows keeps it from overflowing: at most 65535 * 10 + 9 = 655359
    // is reached. "99999" passes the loop and is refused by the range test below, while a sixth
    // digit would be refused here.
    if (c < '0' || c > '9' || value > 65535) return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  // Catches "[]:23" and ":23", whose host is empty, and port 0. Leading zeros do no harm: "0080"
  // is port 80.
  if (name.empty() || value == 0 || value > 65535) return false;
  host = std::string(name);
  port = static_cast<uint16_t>(value);
  return true;
}

Options ParseOptions(const std::vector<std::string>& args, const char* charset) {
  Options options;
  // Set before the options are read; --utf8 can turn it on, and no option turns it off.
  options.utf8 = NamesUtf8(charset);
  size_t at = 0;
  // Stops at the first argument without two dashes, so an option after N1 becomes part of the
  // command line.
  while (at < args.size() && StartsWith(args[at], "--")) {
    // A bare "--" ends the options and is dropped, which lets the command line itself begin with
    // two dashes.
    if (args[at] == "--") {
      ++at;
      break;
    }
    // Options are applied in the order given, so a repeated one with a value keeps the last.
    at = TakeOption(args, at, options);
    if (at == 0) return options;
  }
  if (!CheckSetUp(options)) return options;
  // --help and --version are excused from this rule, so "--help --stdio" is no error.
  if (options.stdio && options.dropFile.empty() && !options.help && !options.version) {
    options.error = "--stdio applies to a drop file only (--dropfile PATH)";
    return options;
  }
  if (const std::string clash = ToolClash(options); !clash.empty()) {
    options.error = clash;
    return options;
  }
  if (!options.tryFolder.empty() && !options.dropFile.empty()) {
    options.error = "--try makes its own node files: it takes no --dropfile";
    return options;
  }
  if (options.tryFolder.empty() &&
      (options.keep || !options.record.empty() || !options.replay.empty())) {
    options.error = "--keep, --record and --replay go with --try DIR";
    return options;
  }
  if (!options.record.empty() && !options.replay.empty()) {
    options.error = "--record and --replay cannot both be given";
    return options;
  }
  // Anything left over is an error here, even an empty argument, because a tried visit builds its
  // own command line.
  if (!options.tryFolder.empty() && at < args.size()) {
    options.error = "--try DIR plays node 0 of its own installation: no command line after it";
    return options;
  }
  for (size_t i = at; i < args.size(); ++i) {
    // One blank goes between arguments, and blanks inside one are kept: "N1" and "#/my bbs/" give
    // "N1 #/my bbs/".
    if (i > at) options.commandLine += ' ';
    options.commandLine += args[i];
  }
  return options;
}

std::string HelpText(std::string_view docDirectory) {
  std::string text =
      "usage: quarn [OPTIONS] N<node> '#<home directory>'\n"
      "\n"
      "The IGM elevator door: serves one caller visit on one node. The board runs it\n"
      "in the node directory (ZORVANE.CFG or ZORVANE.<n>, MODEM.CFG or MODEM.<n>,\n"
      "TimeLeft.<n>), e.g.  cd /srv/bbs/node1 && quarn N1 '#/srv/bbs/quarn/'\n"
      "N<node> is the node number, # the home directory (quote it in a shell).\n"
      "Options come first; the arguments from the first one that does not begin\n"
      "with -- on are the command line.\n"
      "\n"
      "options:\n";
  for (const OptionEntry& entry : kOptions) {
    std::string head = "  --" + std::string(entry.name);
    if (!entry.argument.empty()) head += " " + std::string(entry.argument);
    // A long option name takes a line of its own rather than being cut.
    if (head.size() >= 19) head += "\n";
    // A closing line end marks a head that stands alone; its text then starts after 19 blanks on
    // the next line. Further lines of a help text bring their indentation with them from the
    // table, so changing 19 means changing those too.
    text += head.back() == '\n' ? head + std::string(19, ' ') : PadRight(head, 19);
    text += std::string(entry.help) + "\n";
  }
  text +=
      "\n"
      "A visit always exits 0; a usage error or a bad drop file exits 2.\n"
      "--replay exits 0 (the same), 1 (a difference) or 2 (no recording); --check\n"
      "exits 0 when nothing would stop a visit, 1 when something would.\n"
      "\n"
      "igmcheck FILE... checks IGM control files and scripts without running them.\n"
      "Docs: man quarn, man igmcheck; the sysop guide (sysop.md) and the IGM\n"
      "authors' guide (igm-authors.md), with the README, in\n  " +
      std::string(docDirectory) + "\n";
  return text;
}

// Ends with a line end, as HelpText does, so the result can be printed as it is.
std::string VersionText(std::string_view buildVersion) {
  return "quarn " + std::string(kVersionText) + " (build " + std::string(buildVersion) + ")\n";
}

}  // namespace quarn::cli
