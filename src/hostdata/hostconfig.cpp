#include "hostdata/hostconfig.h"
#include "hostdata/filenames.h"

#include <array>

#include "hostdata/state.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/stepname.h"
#include "session/text.h"

namespace quarn::hostdata {

namespace {

constexpr int kHostConfigRecordLength = 80;
constexpr int kHostConfigRecords = 6;
constexpr size_t kPlayerNameWidth = 15;

// The text without blanks (byte 32) at either end, as Trim gives it.
std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The text upper-cased (a..z only) is `upper`.
bool EqualsUpperAscii(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) return false;
  }
  return true;
}

}  // namespace

void ReadHostConfig(DoorSession& session) {
  session.stepName = kStepHostConfig;
  // This door never writes the file; read-write is only asked for so that the
  // open behaves as the host game's own shared opens do.
  auto file = session.platform.files->OpenRecords(HostConfigFileName(session.nodeNumber),
                                                  kHostConfigRecordLength,
                                                  platform::RecordAccess::kReadWriteElseRead);
  std::array<std::string, kHostConfigRecords + 1> records;
  for (int n = 1; n <= kHostConfigRecords; ++n) records[n] = TrimRight(file->Read(n));
  file.reset();
  session.host.hostText = records[1];
  session.host.newsFilePath = records[2];
  session.host.dataDirectory = records[6];
  session.stepName = kStepHostConfigDone;
}

std::string LookUpPlayerName(DoorSession& session, const std::string& boardName) {
  auto reader =
      session.platform.files->OpenText(session.host.dataDirectory + std::string(kNameListFile));
  const std::string wanted = UpperAscii(boardName);
  // Each line is looked at where the reader holds it: nothing is copied until it matches.
  while (!reader->AtEnd()) {
    const std::string_view line = reader->ReadLineView();
    const size_t tilde = line.find('~');
    if (tilde == std::string_view::npos) {
      throw Fault(std::string(kNameListFile) + ": a line without \"~\"");
    }
    if (EqualsUpperAscii(TrimBlanks(line.substr(0, tilde)), wanted)) {
      return std::string(TrimBlanks(line.substr(tilde + 1)).substr(0, kPlayerNameWidth));
    }
  }
  return std::string();
}

}  // namespace quarn::hostdata
