#include "cli/sandbox.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>

#include "hostdata/playerrecord.h"
#include "platform/cp437.h"
#include "session/text.h"

namespace quarn::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kErrorPrefix = "quarn: --try: ";
constexpr int kConfigRecordLength = 80;
constexpr int kConfigRecords = 6;
constexpr int kNewsRecord = 2;
constexpr int kDataRecord = 6;
constexpr size_t kMaxFloors = 400;
constexpr size_t kShownTitleLength = 60;
constexpr size_t kShownNameLength = 40;
constexpr size_t kShownNewsLines = 20;
constexpr const char* kVisitLog = "QUARN.LOG";
constexpr std::array<const char*, 3> kInfoScreens = {"QUARN1.ANS", "QUARN2.ANS", "QUARN4.ANS"};

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

std::optional<std::string> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return bytes.str();
}

bool WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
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
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    lines.push_back(std::move(line));
    line.clear();
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

bool EndsWithUpper(const std::string& name, std::string_view suffix) {
  const std::string upper = UpperAscii(name);
  return upper.size() > suffix.size() && upper.ends_with(suffix);
}

// The names of the regular files directly in a folder, sorted as the
// upper-cased names sort; nullopt when the folder cannot be read.
std::optional<std::vector<std::string>> FileNames(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : it) {
    std::error_code kind;
    if (entry.is_regular_file(kind)) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return UpperAscii(a) < UpperAscii(b);
  });
  return names;
}

// The spelling of the file in `names` that the door would take for `name`.
std::optional<std::string> FindName(const std::vector<std::string>& names, std::string_view name) {
  if (std::find(names.begin(), names.end(), name) != names.end()) return std::string(name);
  for (const std::string& n : names) {
    if (UpperAscii(n) == UpperAscii(name)) return n;
  }
  return std::nullopt;
}

// Removes every spelling of the name from the folder, so the file written
// next is the only one the door can find.
void RemoveEverySpelling(const fs::path& folder, std::string_view name) {
  for (const std::string& n : FileNames(folder).value_or(std::vector<std::string>{})) {
    std::error_code ec;
    if (UpperAscii(n) == UpperAscii(name)) fs::remove(folder / n, ec);
  }
}

// Text shown in the elevator script: no line end, no macro, printable only.
std::string Shown(std::string_view text, size_t most) {
  std::string out;
  for (char c : text.substr(0, most)) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte < 32 || byte == 127 ? '?' : c == '|' ? '!' : c;
  }
  return out;
}

std::string ElevatorScript(const fs::path& home, const std::vector<std::string>& floors,
                           const std::string& folderName) {
  std::string text = "ZORVANE IGM SCRIPT: Sandbox\r\n/CLEAR\r\n";
  text += "`%  Trying the IGMs of " + Shown(folderName, kShownNameLength) + "\r\n";
  text +=
      "`8  A throw-away installation: trips are not limited, your folder is never written.\r\n\r\n";
  for (size_t i = 0; i < floors.size(); ++i) {
    const std::optional<std::string> control = ReadBytes(home / floors[i]);
    const std::vector<std::string> lines = TextLines(control.value_or(""));
    const std::string title =
        lines.size() > 1 ? Shown(TrimRight(lines[1]), kShownTitleLength) : "`8(no title line)";
    text += "`7  " + PadRight(std::to_string(i + 1), 4) + "`8-- `0" + title + "  `8(" +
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
  const size_t records =
      std::max<size_t>(kConfigRecords, (demoConfig.size() + length - 1) / length);
  demoConfig.resize(records * length, ' ');
  demoConfig.replace((kNewsRecord - 1) * length, length,
                     PadRight("..\\data\\NEWS.TXT", kConfigRecordLength));
  demoConfig.replace((kDataRecord - 1) * length, length,
                     PadRight("..\\data\\", kConfigRecordLength));
  return demoConfig;
}

class Builder {
 public:
  Builder(const fs::path& folder, const fs::path& demo) : folder_(folder), demo_(demo) {}

  SandboxResult Build(const fs::path& tempBase);

 private:
  bool Fail(std::string line) {
    error_ = kErrorPrefix + std::move(line);
    return false;
  }
  bool ReadFolder();
  bool MakeRoot(const fs::path& tempBase);
  bool Copy(const fs::path& from, const fs::path& to);
  bool Write(const fs::path& path, std::string_view bytes);
  bool FillHome();
  bool FillData();
  bool FillNode();

  fs::path folder_;
  fs::path demo_;
  std::vector<std::string> names_;  // the folder's files
  Sandbox box_;
  std::string error_;
};

bool Builder::ReadFolder() {
  std::error_code ec;
  if (!fs::is_directory(folder_, ec)) return Fail(Quoted(folder_) + " is not a folder");
  std::optional<std::vector<std::string>> names = FileNames(folder_);
  if (!names) return Fail(Quoted(folder_) + " cannot be read");
  names_ = std::move(*names);
  for (const std::string& name : names_) {
    if ((EndsWithUpper(name, ".ZOR") || EndsWithUpper(name, ".LOR")) &&
        box_.floors.size() < kMaxFloors) {
      box_.floors.push_back(name);
    }
  }
  if (box_.floors.empty() && !FindName(names_, "IGMLIST.DAT")) {
    return Fail(Quoted(folder_) + " holds no control file (*.ZOR, *.LOR) and no IGMLIST.DAT");
  }
  return true;
}

// True when `inner` is `outer` or lies under it (symbolic links followed).
bool Within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  const fs::path in = fs::weakly_canonical(fs::absolute(inner, ec), ec);
  const fs::path out = fs::weakly_canonical(fs::absolute(outer, ec), ec);
  const auto o = std::mismatch(out.begin(), out.end(), in.begin(), in.end()).first;
  return o == out.end() || (std::next(o) == out.end() && o->empty());
}

bool Builder::MakeRoot(const fs::path& tempBase) {
  if (Within(tempBase, folder_)) {
    return Fail("the temporary folder " + Quoted(tempBase) + " is inside " + Quoted(folder_) +
                ", which is never written: set TMPDIR to another folder");
  }
  std::random_device device;
  std::mt19937_64 generator(device());
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "quarn-try-";
    for (int i = 0; i < 8; ++i) name += kLetters[generator() % (sizeof kLetters - 1)];
    std::error_code ec;
    if (fs::create_directory(tempBase / name, ec)) {
      box_.root = fs::absolute(tempBase / name, ec);
      box_.node = box_.root / "node0";
      box_.home = box_.root / "quarn";
      for (const fs::path& sub : {box_.node, box_.home, box_.root / "data"}) {
        if (!fs::create_directory(sub, ec)) return Fail("cannot create " + Quoted(sub));
      }
      return true;
    }
    if (ec) return Fail("cannot create a folder in " + Quoted(tempBase) + ": " + ec.message());
  }
  return Fail("no free folder name in " + Quoted(tempBase));
}

bool Builder::Copy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) {
    return Fail("cannot copy " + Quoted(from) + ": " + ec.message());
  }
  return true;
}

bool Builder::Write(const fs::path& path, std::string_view bytes) {
  return WriteBytes(path, bytes) || Fail("cannot write " + Quoted(path));
}

bool Builder::FillHome() {
  const fs::path& home = box_.home;
  for (const std::string& name : names_) {
    if (!Copy(folder_ / name, home / name)) return false;
  }
  if (std::optional<std::string> list = FindName(names_, "IGMLIST.DAT")) {
    box_.floors.clear();
    for (const std::string& line : TextLines(ReadBytes(home / *list).value_or(""))) {
      if (box_.floors.size() < kMaxFloors) box_.floors.push_back(TrimRight(line));
    }
  } else {
    std::string text;
    for (const std::string& floor : box_.floors) text += floor + "\r\n";
    if (!Write(home / "IGMLIST.DAT", text)) return false;
  }
  if (!FindName(names_, "igmlist.txt")) {
    std::error_code ec;  // "." is shown by its own name
    const fs::path named = fs::weakly_canonical(fs::absolute(folder_, ec), ec);
    const std::string script = ElevatorScript(home, box_.floors, named.filename().string());
    if (!Write(home / "igmlist.txt", script)) return false;
  }
  const std::vector<std::string> demoHome =
      FileNames(demo_ / "quarn").value_or(std::vector<std::string>{});
  for (const char* screen : kInfoScreens) {
    const std::optional<std::string> demoScreen = FindName(demoHome, screen);
    if (!FindName(names_, screen) && demoScreen) {
      if (!Copy(demo_ / "quarn" / *demoScreen, home / screen)) return false;
    }
  }
  // The log then holds this visit alone; the settings allow any number of trips.
  RemoveEverySpelling(home, kVisitLog);
  RemoveEverySpelling(home, "QuarnIgm.Cfg");
  return Write(home / "QuarnIgm.Cfg",
               "Quarn settings of a --try sandbox\r\nLine 3: trips per day\r\n" +
                   std::to_string(kSandboxTrips) + "\r\n");
}

bool Builder::FillData() {
  const fs::path data = box_.root / "data";
  std::optional<std::vector<std::string>> names = FileNames(demo_ / "data");
  if (!names) return Fail("cannot read the demo's data folder " + Quoted(demo_ / "data"));
  for (const std::string& name : *names) {
    if (!Copy(demo_ / "data" / name, data / name)) return false;
  }
  RemoveEverySpelling(data, "NAMELIST.DAT");
  RemoveEverySpelling(data, "PLAYERS.DAT");
  box_.playersFile = data / "PLAYERS.DAT";
  box_.newsFile = data / "NEWS.TXT";
  if (const std::optional<std::string> news = FindName(*names, "NEWS.TXT")) {
    box_.newsFile = data / *news;
  }
  std::error_code ec;
  box_.newsBytesBefore = fs::exists(box_.newsFile, ec) ? fs::file_size(box_.newsFile, ec) : 0;
  return Write(data / "NAMELIST.DAT",
               std::string(kSandboxBoardName) + "~" + std::string(kSandboxPlayerName) + "\r\n") &&
         Write(box_.playersFile, FreshPlayerRecord());
}

bool Builder::FillNode() {
  const std::vector<std::string> demoNode =
      FileNames(demo_ / "node0").value_or(std::vector<std::string>{});
  const std::optional<std::string> configName = FindName(demoNode, "ZORVANE.CFG");
  const std::optional<std::string> config =
      configName ? ReadBytes(demo_ / "node0" / *configName) : std::nullopt;
  if (!config) return Fail("cannot read the demo's " + Quoted(demo_ / "node0/ZORVANE.CFG"));
  return Write(box_.node / "ZORVANE.CFG", NodeConfig(*config)) &&
         Write(box_.node / "MODEM.CFG",
               std::string(kSandboxBoardName) + ",0,0,8,0,1,0,0,0,0\r\n") &&
         Write(box_.node / "TimeLeft.0", " " + std::to_string(kSandboxMinutes) + " \r\n 0 \r\n");
}

SandboxResult Builder::Build(const fs::path& tempBase) {
  SandboxResult result;
  if (!ReadFolder() || !MakeRoot(tempBase) || !FillHome() || !FillData() || !FillNode()) {
    std::error_code ec;
    if (!box_.root.empty()) fs::remove_all(box_.root, ec);
    result.error = error_;
    return result;
  }
  box_.commandLine = "N0 #../quarn/";
  box_.demo = demo_;
  result.sandbox = std::move(box_);
  return result;
}

std::string NewsReport(const Sandbox& sandbox) {
  std::string news = ReadBytes(sandbox.newsFile).value_or("");
  news = news.size() >= sandbox.newsBytesBefore ? news.substr(sandbox.newsBytesBefore) : news;
  const std::vector<std::string> lines = TextLines(news);
  std::string text = "  news lines:    " + sandbox.newsFile.string() + " (" +
                     std::to_string(lines.size()) + " new)\n";
  for (size_t i = 0; i < lines.size() && i < kShownNewsLines; ++i) {
    text += "    " + platform::Cp437ToUtf8(lines[i]) + "\n";
  }
  if (lines.size() > kShownNewsLines) text += "    ...\n";
  return text;
}

std::string RecordReport(const Sandbox& sandbox) {
  const std::string record = ReadBytes(sandbox.playersFile).value_or("");
  std::string text = "  player record: " + sandbox.playersFile.string() + ", record 1";
  if (record.size() < static_cast<size_t>(hostdata::kRecordLength)) return text + "\n";
  const auto field = [&record](hostdata::Column column) {
    return TrimRight(TrimLeft(
        record.substr(static_cast<size_t>(column.offset), static_cast<size_t>(column.width))));
  };
  return text + " (" + field(hostdata::kName) + ": level " + field(hostdata::kLevel) + ", money " +
         field(hostdata::kMoney) + ", experience " + field(hostdata::kExperience) + ")\n";
}

}  // namespace

DemoPlace FindDemo(const char* override, const fs::path& programDirectory,
                   const fs::path& sourceDemo) {
  const auto holdsDemo = [](const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / "node0/ZORVANE.CFG", ec) &&
           fs::is_regular_file(folder / "data/Stuff.Dat", ec);
  };
  DemoPlace place;
  if (override != nullptr && *override != '\0') {
    if (holdsDemo(override)) {
      place.folder = override;
    } else {
      place.error = std::string(kErrorPrefix) + "QUARN_DEMO=" + Quoted(override) +
                    " holds no node0/ZORVANE.CFG and data/Stuff.Dat";
    }
    return place;
  }
  const fs::path installed = programDirectory.parent_path() / "share/quarn/demo";
  for (const fs::path& candidate : {installed, sourceDemo}) {
    if (!candidate.empty() && holdsDemo(candidate)) {
      place.folder = candidate;
      return place;
    }
  }
  place.error = std::string(kErrorPrefix) + "no demo installation in " + Quoted(installed) +
                " or " + Quoted(sourceDemo) + " (set QUARN_DEMO to one)";
  return place;
}

SandboxResult BuildSandbox(const fs::path& igmFolder, const fs::path& demo,
                           const fs::path& tempBase) {
  return Builder(igmFolder, demo).Build(tempBase);
}

std::string SandboxReport(const Sandbox& sandbox, bool kept) {
  std::string text = kept ? "quarn --try: the visit ran on a throw-away installation, kept in\n  " +
                                sandbox.root.string() + "\n"
                          : "quarn --try: the visit ran on a throw-away installation, removed now"
                            " (--keep keeps it)\n";
  text += "  host data from " + sandbox.demo.string() + "\n" + NewsReport(sandbox) +
          RecordReport(sandbox);
  const fs::path log = sandbox.home / kVisitLog;
  if (const std::optional<std::string> lines = ReadBytes(log)) {
    text += "  visit log:     " + log.string() + "\n";
    for (const std::string& line : TextLines(*lines)) text += "    " + line + "\n";
  }
  return text;
}

bool RemoveSandbox(const Sandbox& sandbox) {
  std::error_code ec;
  fs::remove_all(sandbox.root, ec);
  return !ec;
}

}  // namespace quarn::cli
