#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/dospath.h"
#include "platform/linux/linux.h"
#include "platform/textreader.h"
#include "session/fault.h"

namespace quarn::platform {

namespace {

[[noreturn]] void ThrowFault(const std::string& action, const std::string& path, int error) {
  throw Fault(action + " " + path + ": " + std::strerror(error), path);
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The entry of dir that names `name`: the exact spelling when it exists, else
// the first (in byte order) that differs only in case; "" when none does.
std::string MatchEntry(const std::string& dir, const std::string& name) {
  struct stat info;
  if (name == ".." || lstat(Join(dir, name).c_str(), &info) == 0) return name;
  DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
  if (handle == nullptr) return "";
  const std::string wanted = FoldName(name);
  std::string best;
  while (const dirent* entry = readdir(handle)) {
    const std::string candidate = entry->d_name;
    if (FoldName(candidate) == wanted && (best.empty() || candidate < best)) best = candidate;
  }
  closedir(handle);
  return best;
}

class LinuxRecordFile : public RecordFile {
 public:
  LinuxRecordFile(int fd, int length, bool readOnly, std::string path)
      : fd_(fd), length_(length), readOnly_(readOnly), path_(std::move(path)) {}
  ~LinuxRecordFile() override { close(fd_); }
  LinuxRecordFile(const LinuxRecordFile&) = delete;
  LinuxRecordFile& operator=(const LinuxRecordFile&) = delete;

  std::string Read(int64_t n) override {
    const off_t offset = Offset(n);
    std::string record(static_cast<size_t>(length_), '\0');
    size_t got = 0;
    while (got < record.size()) {
      const ssize_t r =
          pread(fd_, record.data() + got, record.size() - got, offset + static_cast<off_t>(got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) ThrowFault("cannot read", path_, errno);
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    pastEnd_ = got < record.size();
    return record;
  }

  bool LastReadPastEnd() const override { return pastEnd_; }

  void Write(int64_t n, std::string_view bytes) override {
    if (readOnly_) throw Fault("cannot write " + path_ + ": opened read-only", path_);
    if (bytes.size() != static_cast<size_t>(length_)) {
      throw Fault("cannot write " + path_ + ": record of wrong length", path_);
    }
    const off_t offset = Offset(n);
    // One write of the whole record, so no other reader sees half of it.
    ssize_t r;
    do {
      r = pwrite(fd_, bytes.data(), bytes.size(), offset);
    } while (r < 0 && errno == EINTR);
    if (r < 0) ThrowFault("cannot write", path_, errno);
    if (static_cast<size_t>(r) != bytes.size()) ThrowFault("cannot write", path_, ENOSPC);
  }

 private:
  off_t Offset(int64_t n) const {
    if (n < 1 || n - 1 > std::numeric_limits<off_t>::max() / length_) {
      throw Fault("bad record number " + std::to_string(n) + " in " + path_, path_);
    }
    return static_cast<off_t>(n - 1) * length_;
  }

  int fd_;
  int length_;
  bool readOnly_;
  std::string path_;
  bool pastEnd_ = false;
};

// Writes every byte (retrying a partial write); false with errno on failure.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t r = write(fd, bytes.data(), bytes.size());
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(r));
  }
  return true;
}

// Writes the bytes to a new file at path; false (errno set) when it cannot.
bool WriteNewFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
  const int error = errno;
  if (close(fd) != 0 && written) return false;
  errno = error;
  return written;
}

constexpr char kCtrlZ = 26;

// The offset of the file's last byte when that byte is a Ctrl-Z, else -1.
off_t TrailingCtrlZ(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_size == 0) return -1;
  char last = 0;
  if (pread(fd, &last, 1, info.st_size - 1) != 1 || last != kCtrlZ) return -1;
  return info.st_size - 1;
}

// One write at the end of an O_APPEND descriptor, so lines appended by other
// nodes at the same time do not interleave; false with errno on failure.
bool AppendOnce(int fd, std::string_view bytes) {
  ssize_t r;
  do {
    r = write(fd, bytes.data(), bytes.size());
  } while (r < 0 && errno == EINTR);
  if (r >= 0 && static_cast<size_t>(r) != bytes.size()) errno = ENOSPC;
  return r >= 0 && static_cast<size_t>(r) == bytes.size();
}

// Puts the bytes in place of the Ctrl-Z at `at` without ever covering what
// another writer appends meanwhile. All but the last byte are appended first
// (readers still stop at the Ctrl-Z); when they landed right behind it, one
// positioned write puts the whole text over the Ctrl-Z and that append, bytes
// no one else writes. Otherwise someone appended in between and the text stays
// where it landed, its line ended by the CR.
bool PutInPlaceOfCtrlZ(int fd, off_t at, std::string_view bytes) {
  const std::string_view claim = bytes.substr(0, bytes.size() - 1);
  if (!AppendOnce(fd, claim)) return false;
  if (lseek(fd, 0, SEEK_CUR) != at + 1 + static_cast<off_t>(claim.size())) return true;
  // pwrite on an O_APPEND descriptor would append.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0) return false;
  ssize_t r;
  do {
    r = pwrite(fd, bytes.data(), bytes.size(), at);
  } while (r < 0 && errno == EINTR);
  if (r >= 0 && static_cast<size_t>(r) != bytes.size()) errno = ENOSPC;
  return r >= 0 && static_cast<size_t>(r) == bytes.size();
}

}  // namespace

std::string LinuxFiles::Resolve(const std::string& dosPath) const {
  const DosPath parsed = ParseDosPath(dosPath);
  std::string path = parsed.absolute ? "/" : base_;
  bool found = true;  // every component so far exists, so the next may be looked up
  for (const std::string& part : parsed.parts) {
    std::string entry = found ? MatchEntry(path, part) : "";
    found = !entry.empty();
    path = Join(path, found ? entry : part);
  }
  return path.empty() ? "." : path;
}

std::string LinuxFiles::FullPath(const std::string& path) {
  std::string linuxPath = Resolve(path);
  const size_t slash = linuxPath.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : linuxPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? linuxPath : linuxPath.substr(slash + 1);
  char* real = realpath(dir.c_str(), nullptr);
  if (real == nullptr) return linuxPath;
  std::string full = Join(real, name);
  std::free(real);
  return full;
}

std::unique_ptr<TextReader> LinuxFiles::OpenText(const std::string& path) {
  const int fd = open(Resolve(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowFault("cannot open", path, errno);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t r = read(fd, buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      const int error = errno;
      close(fd);
      ThrowFault("cannot read", path, error);
    }
    if (r == 0) break;
    bytes.append(buffer, static_cast<size_t>(r));
  }
  close(fd);
  return MakeTextReader(std::move(bytes));
}

std::unique_ptr<RecordFile> LinuxFiles::OpenRecords(const std::string& path, int recordLength,
                                                    RecordAccess access) {
  if (recordLength <= 0) throw Fault("bad record length for " + path, path);
  const std::string linuxPath = Resolve(path);
  bool readOnly = false;
  int fd = open(linuxPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 && access == RecordAccess::kReadWriteElseRead &&
      (errno == EACCES || errno == EPERM || errno == EROFS)) {
    fd = open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
    readOnly = true;
  }
  if (fd < 0) ThrowFault("cannot open", path, errno);
  return std::make_unique<LinuxRecordFile>(fd, recordLength, readOnly, path);
}

bool LinuxFiles::CanOpen(const std::string& path) {
  const int fd = open(Resolve(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  const bool regular = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  close(fd);
  return regular;
}

void LinuxFiles::WriteText(const std::string& path, std::string_view bytes) {
  const int fd = open(Resolve(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ThrowFault("cannot create", path, errno);
  const bool written = WriteAll(fd, bytes);
  const int error = errno;
  if (close(fd) != 0 && written) ThrowFault("cannot write", path, errno);
  if (!written) ThrowFault("cannot write", path, error);
}

void LinuxFiles::AppendText(const std::string& path, std::string_view bytes) {
  const std::string linuxPath = Resolve(path);
  // Read access only finds a trailing Ctrl-Z; a file without it is still appended to.
  // Non-blocking: a FIFO of that name with nobody reading it must fail, not hang
  // the visit (a regular file is never affected).
  constexpr int kFlags = O_APPEND | O_CLOEXEC | O_NONBLOCK;
  int fd = open(linuxPath.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
  if (fd < 0 && errno == EACCES) fd = open(linuxPath.c_str(), O_WRONLY | kFlags);
  if (fd < 0) ThrowFault("cannot open", path, errno);
  const off_t ctrlZ = bytes.empty() ? -1 : TrailingCtrlZ(fd);
  const bool written = ctrlZ < 0 ? AppendOnce(fd, bytes) : PutInPlaceOfCtrlZ(fd, ctrlZ, bytes);
  const int error = errno;
  close(fd);
  if (!written) ThrowFault("cannot append to", path, error);
}

void LinuxFiles::WriteTextsWhole(std::span<const TextFile> set) {
  std::vector<std::string> targets, temporaries;
  const auto discard = [&temporaries] {
    for (const std::string& temporary : temporaries) unlink(temporary.c_str());
  };
  for (const TextFile& file : set) {
    const std::string target = Resolve(file.path);
    struct stat info;
    if (lstat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      discard();
      ThrowFault("cannot replace", file.path, EISDIR);
    }
    const std::string temporary = target + ".new" + std::to_string(getpid());
    temporaries.push_back(temporary);
    targets.push_back(target);
    if (!WriteNewFile(temporary, file.bytes)) {
      const int error = errno;
      discard();
      ThrowFault("cannot write", file.path, error);
    }
  }
  for (size_t i = 0; i < targets.size(); ++i) {
    if (rename(temporaries[i].c_str(), targets[i].c_str()) != 0) {
      const int error = errno;
      temporaries.erase(temporaries.begin(), temporaries.begin() + static_cast<long>(i));
      discard();
      ThrowFault("cannot replace", set[i].path, error);
    }
  }
}

}  // namespace quarn::platform
