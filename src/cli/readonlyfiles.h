// Files that only read: for the sysop's checks, which go through start-up's
// own reading without changing anything. Record files open read-only and a
// missing one is a Fault, never created; a write of any kind is noted and not
// done; a few texts (the node files a drop file stands for) can be served
// from memory in place of the files of their names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace quarn::cli {

class ReadOnlyFiles : public platform::Files {
 public:
  // inner does the reading; inMemory: texts served under their paths (names
  // compared without regard to case).
  explicit ReadOnlyFiles(platform::Files& inner, std::vector<platform::TextFile> inMemory = {})
      : inner_(inner), inMemory_(std::move(inMemory)) {}

  std::unique_ptr<platform::TextReader> OpenText(const std::string& path) override;
  // Always read-only, whatever access asks for; Fault when missing.
  std::unique_ptr<platform::RecordFile> OpenRecords(const std::string& path, int recordLength,
                                                    platform::RecordAccess access) override;
  bool CanOpen(const std::string& path) override;
  bool Unchanged(const std::string& path, const platform::FileStamp& stamp) override;
  // Noted in wouldWrite(), never written.
  void WriteText(const std::string& path, std::string_view bytes) override;
  void AppendText(const std::string& path, std::string_view bytes) override;
  void WriteTextsWhole(std::span<const platform::TextFile> set) override;
  std::string FullPath(const std::string& path) override;
  std::string DirectoryProblem(const std::string& path) override;

  // The paths a write was asked for, in order.
  const std::vector<std::string>& wouldWrite() const { return wouldWrite_; }

 private:
  const platform::TextFile* Held(const std::string& path) const;
  platform::Files& inner_;
  std::vector<platform::TextFile> inMemory_;
  std::vector<std::string> wouldWrite_;
};

}  // namespace quarn::cli
