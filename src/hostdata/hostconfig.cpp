#include "hostdata/hostconfig.h"
#include "hostdata/filenames.h"

#include <array>

#include "platform/files.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/stepname.h"
#include "session/text.h"

namespace quarn::hostdata {

namespace {

constexpr int kHostConfigRecordLength = 80;
constexpr int kHostConfigRecords = 6;
constexpr size_t kPlayerNameWidth = 15;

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
  while (!reader->AtEnd()) {
    const std::string line = reader->ReadLine();
    const size_t tilde = line.find('~');
    if (tilde == std::string::npos)
      throw Fault(std::string(kNameListFile) + ": a line without \"~\"");
    const std::string key = Trim(std::string_view(line).substr(0, tilde));
    if (UpperAscii(key) == wanted) {
      return Trim(std::string_view(line).substr(tilde + 1)).substr(0, kPlayerNameWidth);
    }
  }
  return std::string();
}

}  // namespace quarn::hostdata
