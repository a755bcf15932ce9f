/*
 * Wraps another Files object so that reading passes through and writing leaves no trace but a list
 * of paths. OpenText and CanOpen ask the texts in memory first, by way of Held, and then the inner
 * files; record files, stamps, full paths and directory problems go straight to the inner files.
 */
#include "cli/readonlyfiles.h"

#include "platform/textreader.h"
#include "session/text.h"

namespace quarn::cli {

// The first match wins. The pointer leads into inMemory_, which no method here changes, so it
// holds as long as this object does.
const platform::TextFile* ReadOnlyFiles::Held(const std::string& path) const {
  for (const platform::TextFile& file : inMemory_) {
    if (UpperAscii(file.path) == UpperAscii(path)) return &file;
  }
  return nullptr;
}

std::unique_ptr<platform::TextReader> ReadOnlyFiles::OpenText(const std::string& path) {
  if (const platform::TextFile* held = Held(path)) return platform::MakeTextReader(held->bytes);
  return inner_.OpenText(path);
}

// The access parameter has no name because it is ignored: a caller that asks for read and write
// still gets a read-only file.
std::unique_ptr<platform::RecordFile> ReadOnlyFiles::OpenRecords(const std::string& path,
                                                                 int recordLength,
                                                                 platform::RecordAccess) {
  return inner_.OpenRecords(path, recordLength, platform::RecordAccess::kReadOnly);
}

bool ReadOnlyFiles::CanOpen(const std::string& path) {
  return Held(path) != nullptr || inner_.CanOpen(path);
}

bool ReadOnlyFiles::Unchanged(const std::string& path, const platform::FileStamp& stamp) {
  return inner_.Unchanged(path, stamp);
}

void ReadOnlyFiles::WriteText(const std::string& path, std::string_view) {
  wouldWrite_.push_back(path);
}

void ReadOnlyFiles::AppendText(const std::string& path, std::string_view) {
  wouldWrite_.push_back(path);
}

// Notes one path for each text, in the set's order.
void ReadOnlyFiles::WriteTextsWhole(std::span<const platform::TextFile> set) {
  for (const platform::TextFile& file : set) wouldWrite_.push_back(file.path);
}

std::string ReadOnlyFiles::FullPath(const std::string& path) { return inner_.FullPath(path); }

std::string ReadOnlyFiles::DirectoryProblem(const std::string& path) {
  return inner_.DirectoryProblem(path);
}

}  // namespace quarn::cli
