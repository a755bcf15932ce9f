#include "startup/settings.h"
#include "hostdata/filenames.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "script/state.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::startup {
namespace {

constexpr const char* kDefaultSettings =
    "Quarn IGM settings: only line 3 is read.\r\n"
    "Line 3 is the number of IGMs a caller may start per day.\r\n"
    "3\r\n";
constexpr int16_t kDefaultTrips = 3;

// A count of trips beyond 16 bits is held to the range rather than treated as
// a fault: the sysop meant "a great many" (or "none").
int16_t TripsFromText(const std::string& text) {
  return RoundToInt16(std::clamp(LeadingNumber(text), -32768.0, 32767.0));
}

// The three lines of the settings file, or fewer when the file is short.
std::vector<std::string> ReadSettingsLines(DoorSession& session) {
  std::unique_ptr<platform::TextReader> reader = session.platform.files->OpenText(
      session.homeDirectory + std::string(hostdata::kSettingsFile));
  std::vector<std::string> lines;
  while (lines.size() < 3 && !reader->AtEnd()) lines.push_back(reader->ReadLine());
  return lines;
}

}  // namespace

void ReadSettings(DoorSession& session) {
  std::vector<std::string> lines;
  try {
    lines = ReadSettingsLines(session);
  } catch (const Fault&) {
    lines.clear();  // unreadable: the defaults replace it below
  }
  if (lines.size() < 3) {
    session.platform.files->WriteText(
        session.homeDirectory + std::string(hostdata::kNewSettingsFile), kDefaultSettings);
    session.settings.tripsPerDay = kDefaultTrips;
    session.settings.tripsPerDayText = std::to_string(kDefaultTrips);
    return;
  }
  session.settings.tripsPerDayText = lines[2];
  session.settings.tripsPerDay = TripsFromText(lines[2]);
}

std::vector<std::string> ReadIgmListEntries(platform::TextReader& reader) {
  std::vector<std::string> entries;
  // Lines past the 400th have no floor to go to and are not read.
  while (entries.size() < static_cast<size_t>(kMaxIgms) && !reader.AtEnd()) {
    entries.push_back(PadRight(reader.ReadLine(), kIgmNameWidth));
  }
  return entries;
}

void ReadIgmList(DoorSession& session) {
  std::unique_ptr<platform::TextReader> reader =
      session.platform.files->OpenText(session.homeDirectory + std::string(hostdata::kIgmListFile));
  session.settings.installedIgmList = ReadIgmListEntries(*reader);
}

}  // namespace quarn::startup
