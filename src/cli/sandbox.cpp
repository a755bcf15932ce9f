#include "cli/sandbox.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "hostdata/filenames.h"
#include "hostdata/playerrecord.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "script/floormenu.h"
#include "session/fault.h"
#include "session/text.h"
#include "startup/settings.h"

namespace quarn::cli {
namespace {

constexpr const char* kErrorPrefix = "quarn: --try: ";
constexpr int kConfigRecordLength = 80;
constexpr int kConfigRecords = 6;
constexpr int kNewsRecord = 2;
constexpr int kDataRecord = 6;
constexpr size_t kMaxFloors = 400;
constexpr size_t kShownTitleLength = 60;
constexpr size_t kShownNameLength = 40;
constexpr size_t kShownNewsLines = 20;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The path of the entry in the folder.
std::string Under(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  return folder + (folder.back() == '/' ? "" : "/") + std::string(name);
}

// The folder's full path with every link followed, ending in "/".
std::string RealFolder(platform::Files& files, const std::string& folder) {
  std::string full = files.FullPath(Under(folder, ""));
  if (!full.ends_with('/')) full += '/';
  return full;
}

std::optional<std::string> ReadBytes(platform::Files& files, const std::string& path) {
  try {
    return files.ReadBytes(path);
  } catch (const Fault&) {
    return std::nullopt;
  }
}

// The lines of a text file as the door reads them: CR LF, LF or a lone CR end
// a line, a Ctrl-Z ends the file.
std::vector<std::string> TextLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') {
      line += bytes[i];
      continue;
    }
    // Skips the LF of a CR LF pair, which would otherwise add an empty line. "a\r\n\r\nb" gives
    // "a", "" and "b".
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    lines.push_back(std::move(line));
    // A moved-from string has no specified content, so it is emptied before the next line is
    // gathered.
    line.clear();
  }
  // A last line without a line end still counts, while a line end at the very end adds no empty
  // line.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

bool EndsWithUpper(const std::string& name, std::string_view suffix) {
  const std::string upper = UpperAscii(name);
  // The name must be longer than the suffix, so a file called just ".ZOR" is not a match.
  return upper.size() > suffix.size() && upper.ends_with(suffix);
}

bool SameName(std::string_view a, std::string_view b) { return UpperAscii(a) == UpperAscii(b); }

// True for a file of the IGM folder that the sandbox never takes over: its
// own log and trip limit would spoil the visit.
bool LeftBehind(const std::string& name) {
  return SameName(name, hostdata::kVisitLogFile) || SameName(name, hostdata::kSettingsFile);
}

// Text shown in the elevator script: no line end, no macro, printable only.
std::string Shown(std::string_view text, size_t most) {
  std::string out;
  for (char c : text.substr(0, most)) {
    // Where char is signed, bytes from 128 up are negative and would pass for control characters;
    // the cast keeps them as they are.
    const auto byte = static_cast<unsigned char>(c);
    out += byte < 32 || byte == 127 ? '?' : c == '|' ? '!' : c;
  }
  return out;
}

// The title line of the control file the door would open for a floor entry.
std::optional<std::string> FloorTitle(platform::Files& files, const std::string& home,
                                      const std::string& entry) {
  for (const std::string& name : script::ControlFileNames(entry)) {
    if (!files.CanOpen(Under(home, name))) continue;
    const std::vector<std::string> lines =
        TextLines(ReadBytes(files, Under(home, name)).value_or(""));
    if (lines.size() > 1) return TrimRight(lines[1]);
    return std::nullopt;
  }
  return std::nullopt;
}

std::string ElevatorScript(platform::Files& files, const std::string& home,
                           const std::vector<std::string>& floors, const std::string& folderName) {
  std::string text = "ZORVANE IGM SCRIPT: Sandbox\r\n/CLEAR\r\n";
  text += "`%  Trying the IGMs of " + Shown(folderName, kShownNameLength) + "\r\n";
  text +=
      "`8  A throw-away installation: trips are not limited, your folder is never written.\r\n\r\n";
  for (size_t i = 0; i < floors.size(); ++i) {
    const std::optional<std::string> title = FloorTitle(files, home, floors[i]);
    text += "`7  " + PadRight(std::to_string(i + 1), 4) + "`8-- `0" +
            (title ? Shown(*title, kShownTitleLength) : "`8(no title line)") + "  `8(" +
            Shown(floors[i], kShownNameLength) + ")\r\n";
  }
  text += "\r\n`5  A floor number plays it, `7?`5 shows this list again, `7X`5 leaves.\r\n";
  return text;
}

// The fresh player: level 1, a little money, nothing done yet.
std::string FreshPlayerRecord() {
  hostdata::PlayerRecord player;
  player.playerName = std::string(kSandboxPlayerName);
  player.moneyOnHand.Set(100);
  player.moneyInBank.Set(0);
  player.sexLetter = "M";
  player.nameLetterI = "A";
  player.nameLetterJ = "A";
  player.hitPoints.Set(20);
  player.experience.Set(0);
  player.level = 1;
  player.fights.Set(10);
  return hostdata::BuildRecord(player);
}

// Node 0's host configuration: the demo's records, the news file and the data
// directory pointed into the sandbox whatever the demo names.
std::string NodeConfig(std::string demoConfig) {
  const size_t length = static_cast<size_t>(kConfigRecordLength);
  // Rounds up to whole records with a minimum of six, so the resize never cuts the demo's text and
  // records 2 and 6 exist. 300 bytes give 4 records, raised to 6 or 480 bytes; 500 bytes give 7
  // records or 560 bytes.
  const size_t records =
      std::max<size_t>(kConfigRecords, (demoConfig.size() + length - 1) / length);
  demoConfig.resize(records * length, ' ');
  // The replacement is padded to a full record, which keeps later records at their offsets. The
  // path is relative to node0, whose parent is the sandbox root.
  demoConfig.replace((kNewsRecord - 1) * length, length,
                     PadRight("..\\data\\NEWS.TXT", kConfigRecordLength));
  demoConfig.replace((kDataRecord - 1) * length, length,
                     PadRight("..\\data\\", kConfigRecordLength));
  return demoConfig;
}

class Builder {
 public:
  Builder(platform::Files& files, const std::string& folder, const std::string& demo)
      : files_(files), folder_(folder), demo_(demo) {}

  SandboxResult Build(const std::string& tempBase);

 private:
  bool Fail(std::string line) {
    error_ = kErrorPrefix + std::move(line);
    return false;
  }
  bool Fail(const Fault& fault) { return Fail(fault.what()); }
  bool ReadFolder();
  bool MakeRoot(const std::string& tempBase);
  bool Copy(const std::string& from, const std::string& to);
  bool Write(const std::string& path, std::string_view bytes);
  bool ReadFloorList();
  bool FillHome();
  bool FillData();
  bool FillNode();

  platform::Files& files_;
  std::string folder_;
  std::string demo_;
  std::vector<std::string> names_;  // the folder's files
  bool hasFloorList_ = false;
  // box_.root stays empty until MakeRoot has created the directory; Build relies on that to know
  // whether there is something to remove.
  Sandbox box_;
  std::string error_;
};

bool Builder::ReadFolder() {
  if (!files_.DirectoryProblem(folder_).empty()) {
    return Fail(Quoted(folder_) + " is not a folder");
  }
  try {
    names_ = files_.FileNames(folder_);
  } catch (const Fault&) {
    return Fail(Quoted(folder_) + " cannot be read");
  }
  for (const std::string& name : names_) {
    if ((EndsWithUpper(name, ".ZOR") || EndsWithUpper(name, ".LOR")) &&
        box_.floors.size() < kMaxFloors) {
      box_.floors.push_back(name);
    }
  }
  hasFloorList_ = files_.CanOpen(Under(folder_, hostdata::kIgmListFile));
  if (box_.floors.empty() && !hasFloorList_) {
    return Fail(Quoted(folder_) + " holds no control file (*.ZOR, *.LOR) and no " +
                std::string(hostdata::kIgmListFile));
  }
  return true;
}

// True when `inner` is `outer` or lies under it (symbolic links followed).
bool Within(platform::Files& files, const std::string& inner, const std::string& outer) {
  return RealFolder(files, inner).starts_with(RealFolder(files, outer));
}

bool Builder::MakeRoot(const std::string& tempBase) {
  if (Within(files_, tempBase, folder_)) {
    return Fail("the temporary folder " + Quoted(tempBase) + " is inside " + Quoted(folder_) +
                ", which is never written: set TMPDIR to another folder");
  }
  try {
    box_.root = files_.MakeNewFolder(tempBase, "quarn-try-");
    if (!box_.root.starts_with('/')) box_.root = files_.FullPath(box_.root);
    box_.node = Under(box_.root, "node0");
    box_.home = Under(box_.root, "quarn");
    for (const std::string& sub : {box_.node, box_.home, Under(box_.root, "data")}) {
      files_.MakeFolder(sub);
    }
  } catch (const Fault& fault) {
    return Fail(fault);
  }
  return true;
}

bool Builder::Copy(const std::string& from, const std::string& to) {
  try {
    files_.WriteText(to, files_.ReadBytes(from));
  } catch (const Fault& fault) {
    return Fail("cannot copy " + Quoted(from) + ": " + fault.what());
  }
  return true;
}

bool Builder::Write(const std::string& path, std::string_view bytes) {
  try {
    files_.WriteText(path, bytes);
  } catch (const Fault& fault) {
    return Fail(fault);
  }
  return true;
}

// The floors as the door will read them from the list: a list of the
// folder's own, else one written of its control files.
bool Builder::ReadFloorList() {
  const std::string list = Under(box_.home, hostdata::kIgmListFile);
  if (!hasFloorList_) {
    std::string text;
    for (const std::string& floor : box_.floors) text += floor + "\r\n";
    if (!Write(list, text)) return false;
  }
  try {
    std::vector<std::string> entries = startup::ReadIgmListEntries(*files_.OpenText(list));
    box_.floors.clear();
    for (const std::string& entry : entries) box_.floors.push_back(TrimRight(entry));
  } catch (const Fault& fault) {
    return Fail(fault);
  }
  return true;
}

bool Builder::FillHome() {
  const std::string& home = box_.home;
  // The log then holds this visit alone; the settings allow any number of trips.
  for (const std::string& name : names_) {
    if (!LeftBehind(name) && !Copy(Under(folder_, name), Under(home, name))) return false;
  }
  if (!ReadFloorList()) return false;
  if (!files_.CanOpen(Under(folder_, "igmlist.txt"))) {
    // "." is shown by its own name
    const std::string named = RealFolder(files_, folder_);
    const size_t slash = named.rfind('/', named.size() - 2);
    const std::string name = named.substr(slash + 1, named.size() - slash - 2);
    const std::string script = ElevatorScript(files_, home, box_.floors, name);
    if (!Write(Under(home, "igmlist.txt"), script)) return false;
  }
  for (std::string_view screen : hostdata::kInfoScreenFiles) {
    const std::string demoScreen = Under(Under(demo_, "quarn"), screen);
    if (!files_.CanOpen(Under(folder_, screen)) && files_.CanOpen(demoScreen)) {
      if (!Copy(demoScreen, Under(home, screen))) return false;
    }
  }
  return Write(Under(home, hostdata::kSettingsFile),
               "Quarn settings of a --try sandbox\r\nLine 3: trips per day\r\n" +
                   std::to_string(kSandboxTrips) + "\r\n");
}

bool Builder::FillData() {
  const std::string data = Under(box_.root, "data");
  const std::string demoData = Under(demo_, "data");
  std::vector<std::string> names;
  try {
    names = files_.FileNames(demoData);
  } catch (const Fault&) {
    return Fail("cannot read the demo's data folder " + Quoted(demoData));
  }
  // The fresh player is the only one: the demo's players are left behind.
  for (const std::string& name : names) {
    if (SameName(name, hostdata::kNameListFile) || SameName(name, hostdata::kPlayersFile)) continue;
    if (!Copy(Under(demoData, name), Under(data, name))) return false;
  }
  box_.playersFile = Under(data, hostdata::kPlayersFile);
  box_.newsFile = Under(data, "NEWS.TXT");
  for (const std::string& name : names) {
    if (SameName(name, "NEWS.TXT")) {
      box_.newsFile = Under(data, name);
      break;
    }
  }
  box_.newsBytesBefore = ReadBytes(files_, box_.newsFile).value_or("").size();
  return Write(Under(data, hostdata::kNameListFile),
               std::string(kSandboxBoardName) + "~" + std::string(kSandboxPlayerName) + "\r\n") &&
         Write(box_.playersFile, FreshPlayerRecord());
}

bool Builder::FillNode() {
  const std::string demoConfig = Under(Under(demo_, "node0"), hostdata::HostConfigFileName(0));
  const std::optional<std::string> config = ReadBytes(files_, demoConfig);
  if (!config) return Fail("cannot read the demo's " + Quoted(demoConfig));
  return Write(Under(box_.node, hostdata::HostConfigFileName(0)), NodeConfig(*config)) &&
         Write(Under(box_.node, hostdata::ModemFileName(0)),
               std::string(kSandboxBoardName) + ",0,0,8,0,1,0,0,0,0\r\n") &&
         Write(Under(box_.node, hostdata::TimeLeftFileName(0)),
               " " + std::to_string(kSandboxMinutes) + " \r\n 0 \r\n");
}

SandboxResult Builder::Build(const std::string& tempBase) {
  SandboxResult result;
  if (!ReadFolder() || !MakeRoot(tempBase) || !FillHome() || !FillData() || !FillNode()) {
    if (!box_.root.empty()) files_.RemoveTree(box_.root);
    result.error = error_;
    return result;
  }
  box_.commandLine = "N0 #../quarn/";
  box_.demo = demo_;
  result.sandbox = std::move(box_);
  return result;
}

std::string NewsReport(platform::Files& files, const Sandbox& sandbox) {
  std::string news = ReadBytes(files, sandbox.newsFile).value_or("");
  news = news.size() >= sandbox.newsBytesBefore ? news.substr(sandbox.newsBytesBefore) : news;
  const std::vector<std::string> lines = TextLines(news);
  std::string text =
      "  news lines:    " + sandbox.newsFile + " (" + std::to_string(lines.size()) + " new)\n";
  for (size_t i = 0; i < lines.size() && i < kShownNewsLines; ++i) {
    text += "    " + platform::Cp437ToUtf8(lines[i]) + "\n";
  }
  if (lines.size() > kShownNewsLines) text += "    ...\n";
  return text;
}

std::string RecordReport(platform::Files& files, const Sandbox& sandbox) {
  const std::string record = ReadBytes(files, sandbox.playersFile).value_or("");
  std::string text = "  player record: " + sandbox.playersFile + ", record 1";
  if (record.size() < static_cast<size_t>(hostdata::kRecordLength)) return text + "\n";
  const auto field = [&record](hostdata::Column column) {
    return TrimRight(TrimLeft(
        record.substr(static_cast<size_t>(column.offset), static_cast<size_t>(column.width))));
  };
  return text + " (" + field(hostdata::kName) + ": level " + field(hostdata::kLevel) + ", money " +
         field(hostdata::kMoney) + ", experience " + field(hostdata::kExperience) + ")\n";
}

}  // namespace

DemoPlace FindDemo(platform::Files& files, const char* override,
                   const std::string& programDirectory, const std::string& sourceDemo) {
  const std::string config = "node0/" + hostdata::HostConfigFileName(0);
  const std::string tables = "data/" + std::string(hostdata::kHostTablesFile);
  const auto holdsDemo = [&](const std::string& folder) {
    return files.CanOpen(Under(folder, config)) && files.CanOpen(Under(folder, tables));
  };
  DemoPlace place;
  if (override != nullptr && *override != '\0') {
    if (holdsDemo(override)) {
      place.folder = override;
    } else {
      place.error = std::string(kErrorPrefix) + "QUARN_DEMO=" + Quoted(override) + " holds no " +
                    config + " and " + tables;
    }
    return place;
  }
  const size_t slash = programDirectory.rfind('/');
  const std::string installed = Under(
      slash == std::string::npos ? "" : programDirectory.substr(0, slash), "share/quarn/demo");
  for (const std::string& candidate : {installed, sourceDemo}) {
    if (!candidate.empty() && holdsDemo(candidate)) {
      place.folder = candidate;
      return place;
    }
  }
  place.error = std::string(kErrorPrefix) + "no demo installation in " + Quoted(installed) +
                " or " + Quoted(sourceDemo) + " (set QUARN_DEMO to one)";
  return place;
}

SandboxResult BuildSandbox(platform::Files& files, const std::string& igmFolder,
                           const std::string& demo, const std::string& tempBase) {
  return Builder(files, igmFolder, demo).Build(tempBase);
}

std::string SandboxReport(platform::Files& files, const Sandbox& sandbox, bool kept) {
  std::string text = kept ? "quarn --try: the visit ran on a throw-away installation, kept in\n  " +
                                sandbox.root + "\n"
                          : "quarn --try: the visit ran on a throw-away installation, removed now"
                            " (--keep keeps it)\n";
  text += "  host data from " + sandbox.demo + "\n" + NewsReport(files, sandbox) +
          RecordReport(files, sandbox);
  const std::string log = Under(sandbox.home, hostdata::kVisitLogFile);
  if (const std::optional<std::string> lines = ReadBytes(files, log)) {
    text += "  visit log:     " + log + "\n";
    for (const std::string& line : TextLines(*lines)) text += "    " + line + "\n";
  }
  return text;
}

bool RemoveSandbox(platform::Files& files, const Sandbox& sandbox) {
  return files.RemoveTree(sandbox.root);
}

}  // namespace quarn::cli
