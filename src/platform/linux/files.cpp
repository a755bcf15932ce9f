#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "platform/dospath.h"
#include "platform/linux/linux.h"
#include "platform/textreader.h"
#include "session/fault.h"
#include "session/text.h"

namespace quarn::platform {

namespace {

// The result of OpenRegular for a path that names something other than a file.
constexpr int kNotRegular = -2;
// A scan that found nothing is trusted only once the directory has been left
// alone this long: some file systems (FAT) stamp changes to the second or two.
constexpr int64_t kSettledNanoseconds = 2'000'000'000;
// More names than any installation holds; past it the cache starts afresh.
constexpr size_t kMostCachedNames = 1024;

// error: an errno value, or kNotRegular.
std::string ReasonOf(int error) {
  return error == kNotRegular ? "not a regular file" : std::strerror(error);
}

[[noreturn]] void ThrowFault(const std::string& action, const std::string& path, int error) {
  const std::string reason = ReasonOf(error);
  throw Fault(action + " " + path + ": " + reason, path, reason);
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

FileStamp StampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.device = static_cast<uint64_t>(info.st_dev);
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<uint64_t>(info.st_size);
  stamp.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return stamp;
}

int64_t NowNanoseconds() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Opens without waiting (a pipe or a device could hold an open for ever) and
// keeps the descriptor only for a regular file: the descriptor, -1 with errno
// set, or kNotRegular. `info` receives what fstat said.
int OpenRegular(const std::string& path, int flags, struct stat& info) {
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return kNotRegular;
  }
  return fd;
}

// The entry of dir that names `name` exactly or, failing that, the first (in
// byte order) that differs only in case; "" when none does.
std::string ScanEntry(const std::string& dir, const std::string& name) {
  DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
  if (handle == nullptr) return "";
  const std::string wanted = FoldName(name);
  std::string best;
  while (const dirent* entry = readdir(handle)) {
    const std::string candidate = entry->d_name;
    if (candidate == name) {
      best = candidate;
      break;
    }
    if (FoldName(candidate) == wanted && (best.empty() || candidate < best)) best = candidate;
  }
  closedir(handle);
  return best;
}

class FileSource : public ByteSource {
 public:
  FileSource(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~FileSource() override { close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  size_t ReadAt(uint64_t offset, char* into, size_t size) override {
    for (;;) {
      const ssize_t r = pread(fd_, into, size, static_cast<off_t>(offset));
      if (r >= 0) return static_cast<size_t>(r);
      if (errno != EINTR) ThrowFault("cannot read", path_, errno);
    }
  }

 private:
  int fd_;
  std::string path_;
};

class LinuxRecordFile : public RecordFile {
 public:
  LinuxRecordFile(int fd, int length, bool readOnly, std::string path)
      : fd_(fd), length_(length), readOnly_(readOnly), path_(std::move(path)) {}
  ~LinuxRecordFile() override { close(fd_); }
  LinuxRecordFile(const LinuxRecordFile&) = delete;
  LinuxRecordFile& operator=(const LinuxRecordFile&) = delete;

  std::string Read(int64_t n) override {
    std::string record(static_cast<size_t>(length_), '\0');
    pastEnd_ = ReadInto(Offset(n), record.data(), record.size()) < record.size();
    return record;
  }

  bool LastReadPastEnd() const override { return pastEnd_; }

  size_t ReadBlock(int64_t first, int64_t count, char* into) override {
    if (count < 1) return 0;
    const off_t offset = Offset(first);
    const int64_t fits = (std::numeric_limits<off_t>::max() - offset) / length_;
    return ReadInto(offset, into, static_cast<size_t>(std::min(count, fits) * length_));
  }

  void Write(int64_t n, std::string_view bytes) override {
    if (readOnly_) throw Fault("cannot write " + path_ + ": opened read-only", path_);
    if (bytes.size() != static_cast<size_t>(length_)) {
      throw Fault("cannot write " + path_ + ": record of wrong length", path_);
    }
    const off_t offset = Offset(n);
    struct stat before;
    if (fstat(fd_, &before) != 0) ThrowFault("cannot write", path_, errno);
    // One write of the whole record, so no other reader sees half of it; one
    // cut short (a full disk, a file size limit) goes on with the rest.
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t r =
          pwrite(fd_, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        if (r == 0) errno = ENOSPC;
        const int error = errno;
        // Half a record at the end is worse than none: the file is put back.
        if (offset + static_cast<off_t>(bytes.size()) > before.st_size) {
          (void)ftruncate(fd_, before.st_size);
        }
        ThrowFault("cannot write", path_, error);
      }
      done += static_cast<size_t>(r);
    }
  }

  void WriteWithin(int64_t n, size_t offset, std::string_view bytes) override {
    if (readOnly_) throw Fault("cannot write " + path_ + ": opened read-only", path_);
    if (offset + bytes.size() > static_cast<size_t>(length_)) {
      throw Fault("cannot write " + path_ + ": past the end of the record", path_);
    }
    const off_t at = Offset(n) + static_cast<off_t>(offset);
    struct stat info;
    if (fstat(fd_, &info) != 0) ThrowFault("cannot write", path_, errno);
    if (Offset(n) + length_ > info.st_size) {
      throw Fault("cannot write " + path_ + ": no record " + std::to_string(n), path_);
    }
    ssize_t r;
    do {
      r = pwrite(fd_, bytes.data(), bytes.size(), at);
    } while (r < 0 && errno == EINTR);
    if (r < 0) ThrowFault("cannot write", path_, errno);
    // A write this small is never cut short by the disk: the bytes already exist.
    if (static_cast<size_t>(r) != bytes.size()) ThrowFault("cannot write", path_, EIO);
  }

 private:
  off_t Offset(int64_t n) const {
    if (n < 1 || n - 1 > std::numeric_limits<off_t>::max() / length_) {
      throw Fault("bad record number " + std::to_string(n) + " in " + path_, path_);
    }
    return static_cast<off_t>(n - 1) * length_;
  }

  // Up to `size` bytes from the offset into `into`; how many the file held.
  size_t ReadInto(off_t offset, char* into, size_t size) {
    size_t got = 0;
    while (got < size) {
      const ssize_t r = pread(fd_, into + got, size - got, offset + static_cast<off_t>(got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) ThrowFault("cannot read", path_, errno);
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    return got;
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

// The run of Ctrl-Z bytes that ends the file: where it starts and how long it
// is; length 0 when the last byte is no Ctrl-Z (or the file cannot be read).
struct CtrlZRun {
  off_t at = 0;
  off_t length = 0;
};

CtrlZRun TrailingCtrlZ(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_size == 0) return {};
  constexpr off_t kBlock = 4096;
  char block[kBlock];
  off_t at = info.st_size;
  while (at > 0) {
    const off_t from = at > kBlock ? at - kBlock : 0;
    const ssize_t got = pread(fd, block, static_cast<size_t>(at - from), from);
    if (got != at - from) return {};
    off_t i = got;
    while (i > 0 && block[i - 1] == kCtrlZ) --i;
    at = from + i;
    if (i > 0) break;
  }
  return {at, info.st_size - at};
}

// The bytes with `blanks` blanks put in before the line break that ends them.
std::string PaddedBeforeLineBreak(std::string_view bytes, size_t blanks) {
  const size_t body = bytes.find_last_not_of("\r\n") + 1;  // npos + 1 is 0
  std::string padded(bytes.substr(0, body));
  padded.append(blanks, ' ');
  padded.append(bytes.substr(body));
  return padded;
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

// Puts the bytes in place of the Ctrl-Z run without ever covering what another
// writer appends meanwhile. All but the last byte are appended first (readers
// still stop at the first Ctrl-Z); when they landed right behind the run, one
// positioned write covers the run and that append, bytes no one else writes:
// the text from the run's first byte on, a run longer than one byte turned into
// blanks before its line break (the space is there, and nothing else may fill
// it without a lock). Otherwise someone appended in between and the text stays
// where it landed, its line ended by the CR.
bool PutInPlaceOfCtrlZ(int fd, CtrlZRun run, std::string_view bytes) {
  const std::string_view claim = bytes.substr(0, bytes.size() - 1);
  if (!AppendOnce(fd, claim)) return false;
  const off_t end = run.at + run.length + static_cast<off_t>(claim.size());
  if (lseek(fd, 0, SEEK_CUR) != end) return true;
  const std::string text = PaddedBeforeLineBreak(bytes, static_cast<size_t>(run.length - 1));
  // pwrite on an O_APPEND descriptor would append.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0) return false;
  ssize_t r;
  do {
    r = pwrite(fd, text.data(), text.size(), run.at);
  } while (r < 0 && errno == EINTR);
  if (r >= 0 && static_cast<size_t>(r) != text.size()) errno = ENOSPC;
  return r >= 0 && static_cast<size_t>(r) == text.size();
}

}  // namespace

std::string LinuxFiles::MatchEntry(const std::string& dir, const std::string& name) const {
  if (name == "..") return name;
  struct stat info;
  if (lstat(Join(dir, name).c_str(), &info) == 0) return name;
  // Only a spelling that differs costs a scan, and a scan is made once while
  // the directory stays as it was: the names of the home path are upper case.
  const std::string key = dir + '/' + name;
  const bool dirSeen = stat(dir.empty() ? "." : dir.c_str(), &info) == 0;
  const FileStamp dirStamp = dirSeen ? StampOf(info) : FileStamp();
  if (const auto it = scans_.find(key); dirSeen && it != scans_.end()) {
    if (it->second.dir == dirStamp) return it->second.entry;
    scans_.erase(it);
  }
  if (!dirSeen) return "";
  const int64_t scanned = NowNanoseconds();
  const std::string entry = ScanEntry(dir, name);
  if (!entry.empty() || scanned - dirStamp.modified >= kSettledNanoseconds) {
    if (scans_.size() >= kMostCachedNames) scans_.clear();
    scans_[key] = {dirStamp, entry};
  }
  return entry;
}

std::string LinuxFiles::Resolve(const std::string& dosPath) const {
  const DosPath parsed = ParseDosPath(dosPath);
  std::string path = parsed.absolute ? "/" : base_;
  bool found = true;  // every component so far exists, so the next may be looked up
  for (const std::string& part : parsed.parts) {
    std::string entry = found ? MatchEntry(path, part) : "";
    if (entry.empty() && found) {
      if (const std::string cut = CutTo83(part); !cut.empty()) entry = MatchEntry(path, cut);
    }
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

std::string LinuxFiles::DirectoryProblem(const std::string& path) {
  const int fd = open(Resolve(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  return "";
}

std::unique_ptr<TextReader> LinuxFiles::OpenText(const std::string& path) {
  struct stat info;
  const int fd = OpenRegular(Resolve(path), O_RDONLY, info);
  if (fd < 0) ThrowFault("cannot open", path, fd == kNotRegular ? kNotRegular : errno);
  return MakeTextReader(std::make_unique<FileSource>(fd, path), StampOf(info));
}

std::unique_ptr<RecordFile> LinuxFiles::OpenRecords(const std::string& path, int recordLength,
                                                    RecordAccess access) {
  if (recordLength <= 0) throw Fault("bad record length for " + path, path);
  const std::string linuxPath = Resolve(path);
  bool readOnly = access == RecordAccess::kReadOnly;
  struct stat info;
  int fd = OpenRegular(linuxPath, readOnly ? O_RDONLY : O_RDWR | O_CREAT, info);
  if (fd == -1 && access == RecordAccess::kReadWriteElseRead &&
      (errno == EACCES || errno == EPERM || errno == EROFS)) {
    fd = OpenRegular(linuxPath, O_RDONLY, info);
    readOnly = true;
  }
  if (fd < 0) ThrowFault("cannot open", path, fd == kNotRegular ? kNotRegular : errno);
  return std::make_unique<LinuxRecordFile>(fd, recordLength, readOnly, path);
}

bool LinuxFiles::CanOpen(const std::string& path) {
  struct stat info;
  const int fd = OpenRegular(Resolve(path), O_RDONLY, info);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool LinuxFiles::Unchanged(const std::string& path, const FileStamp& stamp) {
  struct stat info;
  return stat(Resolve(path).c_str(), &info) == 0 && S_ISREG(info.st_mode) && StampOf(info) == stamp;
}

void LinuxFiles::WriteText(const std::string& path, std::string_view bytes) {
  struct stat info;
  const int fd = OpenRegular(Resolve(path), O_WRONLY | O_CREAT | O_TRUNC, info);
  if (fd < 0) ThrowFault("cannot create", path, fd == kNotRegular ? kNotRegular : errno);
  const bool written = WriteAll(fd, bytes);
  const int error = errno;
  if (close(fd) != 0 && written) ThrowFault("cannot write", path, errno);
  if (!written) ThrowFault("cannot write", path, error);
}

void LinuxFiles::AppendText(const std::string& path, std::string_view bytes) {
  const std::string linuxPath = Resolve(path);
  // Read access only finds a trailing Ctrl-Z; a file without it is still appended to.
  struct stat info;
  int fd = OpenRegular(linuxPath, O_RDWR | O_APPEND | O_CREAT, info);
  if (fd == -1 && errno == EACCES) fd = OpenRegular(linuxPath, O_WRONLY | O_APPEND, info);
  if (fd < 0) ThrowFault("cannot open", path, fd == kNotRegular ? kNotRegular : errno);
  // A single byte leaves nothing to claim the run with.
  const CtrlZRun run = bytes.size() < 2 ? CtrlZRun() : TrailingCtrlZ(fd);
  const bool written = run.length == 0 ? AppendOnce(fd, bytes) : PutInPlaceOfCtrlZ(fd, run, bytes);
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

std::string LinuxFiles::ReadBytes(const std::string& path) {
  struct stat info;
  const int fd = OpenRegular(Resolve(path), O_RDONLY, info);
  if (fd < 0) ThrowFault("cannot open", path, fd == kNotRegular ? kNotRegular : errno);
  std::string bytes;
  char block[65536];
  for (;;) {
    const ssize_t r = read(fd, block, sizeof block);
    if (r > 0) {
      bytes.append(block, static_cast<size_t>(r));
    } else if (r == 0) {
      break;
    } else if (errno != EINTR) {
      const int error = errno;
      close(fd);
      ThrowFault("cannot read", path, error);
    }
  }
  close(fd);
  return bytes;
}

std::vector<std::string> LinuxFiles::FileNames(const std::string& folder) {
  const std::string dir = Resolve(folder);
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) ThrowFault("cannot read the folder", folder, errno);
  std::vector<std::string> names;
  while (const dirent* entry = readdir(handle)) {
    struct stat info;
    const std::string name = entry->d_name;
    if (stat(Join(dir, name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
  }
  closedir(handle);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return UpperAscii(a) < UpperAscii(b);
  });
  return names;
}

std::string LinuxFiles::MakeNewFolder(const std::string& parent, const std::string& prefix) {
  std::string pattern = Join(Resolve(parent), prefix + "XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) {
    ThrowFault("cannot create a folder in", parent, errno);
  }
  return pattern;
}

void LinuxFiles::MakeFolder(const std::string& path) {
  if (mkdir(Resolve(path).c_str(), 0777) != 0) ThrowFault("cannot create", path, errno);
}

namespace {

// Removes the entry, and first all in it when it is a folder; true when it is gone.
bool RemoveEntry(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) return unlink(path.c_str()) == 0 || errno == ENOENT;
  DIR* handle = opendir(path.c_str());
  if (handle == nullptr) return false;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(handle)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(handle);
  bool removed = true;
  for (const std::string& name : names) removed = RemoveEntry(Join(path, name)) && removed;
  return rmdir(path.c_str()) == 0 && removed;
}

}  // namespace

bool LinuxFiles::RemoveTree(const std::string& path) { return RemoveEntry(Resolve(path)); }

}  // namespace quarn::platform
