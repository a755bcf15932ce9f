/*
 * In-memory clock, keyboard, serial line and files for running the door without the real ones.
 * Time here is a number that moves only through Advance, which Sleep and the waits use as well.
 * Keys and received bytes stand in queues sorted by the time they become readable, and those set
 * for a later time also register an arrival with the clock, so a wait ends when they come. Files
 * are a map from a normalised path to bytes, where each store gives a new version number for the
 * stamps.
 */
#include "support/fakes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/dospath.h"
#include "platform/textreader.h"
#include "session/fault.h"
#include "session/text.h"

namespace quarn::platform {

namespace {

constexpr double kSecondsPerDay = 24 * 3600.0;
// Minus infinity is earlier than any clock reading, so such entries are ready at once and sort
// ahead of the timed ones.
constexpr double kAvailableNow = -std::numeric_limits<double>::infinity();

// Inserts after every entry due no later than `at`, so equal times keep their order.
template <typename T>
void InsertByTime(std::deque<std::pair<double, T>>& queue, double at, T value) {
  // The queue must already be sorted by time. Inserting 2 among 1, 2, 2, 3 puts it just before the
  // 3.
  auto pos = std::upper_bound(queue.begin(), queue.end(), at,
                              [](double t, const std::pair<double, T>& e) { return t < e.first; });
  queue.insert(pos, {at, std::move(value)});
}

}  // namespace

// ---- FakeClock

FakeClock::FakeClock(double timeOfDay, std::string date)
    : timeOfDay_(timeOfDay), date_(std::move(date)) {}

double FakeClock::TimeOfDay() { return timeOfDay_; }

std::string FakeClock::TimeText() {
  // Fractions of a second are cut, not rounded: 3661.9 shows as 01:01:01.
  const int total = static_cast<int>(std::floor(timeOfDay_));
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", total / 3600 % 24, total / 60 % 60,
                total % 60);
  return text;
}

void FakeClock::Advance(double seconds) {
  // Written as a negation so that a NaN is refused along with zero and negative values.
  if (!(seconds > 0)) return;
  monotonic_ += seconds;
  // The time of day wraps at midnight while monotonic_ keeps growing: 20 seconds after 86390 it
  // reads 10. Due times are therefore compared with monotonic_.
  timeOfDay_ = std::fmod(timeOfDay_ + seconds, kSecondsPerDay);
}

void FakeClock::Sleep(double seconds) {
  if (!(seconds > 0)) return;
  Advance(seconds);
  // Counts only the time spent in waits; a direct call of Advance leaves it alone.
  waited += seconds;
}

// The fake has no notion of a full descriptor, so this is an ordinary wait, which an arrival can
// also cut short.
void FakeClock::WaitForRoom(double seconds, int /*fd*/) { WaitForInput(seconds, {}); }

void FakeClock::WaitForInput(double seconds, std::span<const int> /*fds*/) {
  // Arrivals already due were visible before the wait; only later ones end it.
  arrivals_.erase(arrivals_.begin(), arrivals_.upper_bound(monotonic_));
  double step = seconds > 0 ? seconds : 0;
  // At time 10 with arrivals at 8, 12 and 15, a wait of 5 seconds first drops the 8, then sleeps 2
  // seconds and uses up the 12. The 15 is left for the next wait.
  if (!arrivals_.empty() && *arrivals_.begin() - monotonic_ <= step) {
    step = *arrivals_.begin() - monotonic_;
    arrivals_.erase(arrivals_.begin());
  }
  Sleep(step);
}

// ---- FakeKeyboard

void FakeKeyboard::Type(const std::string& keys) { TypeAt(kAvailableNow, keys); }

void FakeKeyboard::TypeAt(double at, const std::string& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string key(1, keys[i]);
    // A NUL and the character after it make one key of two characters, as for the extended keys of
    // a PC. A NUL at the very end is a key by itself.
    if (keys[i] == '\0' && i + 1 < keys.size()) key += keys[++i];
    InsertByTime(keys_, at, std::move(key));
  }
  // Keys available now need no arrival, as they can be read before any wait begins.
  if (clock_ != nullptr && at != kAvailableNow) clock_->ScheduleArrival(at);
}

std::string FakeKeyboard::ReadKey() {
  const double now = clock_ != nullptr ? clock_->Monotonic() : 0;
  // The front entry is the earliest, so if it is not due, nothing is. Without a clock the time
  // stays 0 and keys set for later never come.
  if (keys_.empty() || keys_.front().first > now) return "";
  std::string key = std::move(keys_.front().second);
  keys_.pop_front();
  return key;
}

// ---- FakeSerial

double FakeSerial::Now() const { return clock_ != nullptr ? clock_->Monotonic() : 0; }

void FakeSerial::Open(const ModemSettings& modem, int16_t& irq) {
  settings = modem;
  // A port of 0 or less means a local caller: the line stays shut, irq keeps its value, and Send
  // and ReadChar do nothing.
  opened = modem.port > 0;
  if (opened) irq = answer;
}

bool FakeSerial::CarrierLost() {
  // A signalled hang-up counts even if the port was never opened; the other two causes need an
  // open port.
  return hangupSignalled || (opened && (abandoned || Now() >= carrierLostAt));
}

void FakeSerial::Send(std::string_view bytes) {
  // A dead line takes nothing, whatever the watch mode.
  if (!opened || closed || CarrierLost()) return;
  // Once something is queued, later bytes must queue behind it even when the line is reading
  // again, or they would overtake it. Only Push moves the queue on.
  if (Now() < readsAgainAt || !queued.empty()) {
    queued += bytes;
  } else {
    sent += bytes;
  }
}

size_t FakeSerial::Push() {
  if (!opened || closed || CarrierLost() || Now() < readsAgainAt) return 0;
  const size_t n = queued.size();
  sent += queued;
  queued.clear();
  return n;
}

// From here on an opened line reports its carrier as lost. What was still queued is dropped, while
// bytes already in sent remain.
void FakeSerial::Abandon() {
  abandoned = true;
  queued.clear();
}

bool FakeSerial::CharReady() {
  return opened && !closed && !bytes_.empty() && bytes_.front().first <= Now();
}

int FakeSerial::ReadChar() {
  // The -1 cannot be mistaken for data, because ReceiveAt stores bytes as 0 to 255.
  if (!CharReady()) return -1;
  const int byte = bytes_.front().second;
  bytes_.pop_front();
  return byte;
}

void FakeSerial::FlushInput() {
  while (!bytes_.empty() && bytes_.front().first <= Now()) bytes_.pop_front();
}

void FakeSerial::Receive(const std::string& bytes) { ReceiveAt(kAvailableNow, bytes); }

void FakeSerial::ReceiveAt(double at, const std::string& bytes) {
  // The step through uint8_t keeps a byte such as 0xFF at 255 where plain char is signed.
  for (char c : bytes) InsertByTime(bytes_, at, static_cast<int>(static_cast<uint8_t>(c)));
  if (clock_ != nullptr && at != kAvailableNow) clock_->ScheduleArrival(at);
}

void FakeSerial::DropCarrierAt(double at) {
  carrierLostAt = at;
  // The arrival ends a running wait at the moment of the drop, so the door notices it then and not
  // after the full wait.
  if (clock_ != nullptr) clock_->ScheduleArrival(at);
}

// ---- MemFiles

class MemFiles::Records : public RecordFile {
 public:
  // Keeps no bytes of its own: each read and write goes through the map, so two openings of one
  // file see each other's writes. The MemFiles object must outlive it.
  Records(MemFiles& files, std::string path, int length, bool readOnly)
      : files_(files), path_(std::move(path)), length_(length), readOnly_(readOnly) {}

  std::string Read(int64_t n) override {
    const size_t offset = Offset(n);
    const std::string bytes = files_.Get(path_);
    // What the file cannot fill stays NUL. With records of 240 bytes and a file of 300, record 2
    // gets 60 bytes and 180 NULs, and LastReadPastEnd turns true.
    std::string record(static_cast<size_t>(length_), '\0');
    if (offset < bytes.size()) bytes.copy(record.data(), record.size(), offset);
    pastEnd_ = offset + record.size() > bytes.size();
    return record;
  }

  bool LastReadPastEnd() const override { return pastEnd_; }

  size_t ReadBlock(int64_t first, int64_t count, char* into) override {
    const size_t offset = Offset(first);
    const std::string bytes = files_.Get(path_);
    if (count < 1 || offset >= bytes.size()) return 0;
    // The cap keeps the multiplication from overflowing for a huge count. The buffer must have
    // room for count records, though fewer bytes may come back at the end of the file.
    const auto most = static_cast<size_t>(std::min<int64_t>(count, (int64_t{1} << 40) / length_));
    return bytes.copy(into, most * static_cast<size_t>(length_), offset);
  }

  void Write(int64_t n, std::string_view record) override {
    if (readOnly_) throw Fault("cannot write " + path_ + ": opened read-only");
    if (record.size() != static_cast<size_t>(length_)) {
      throw Fault("cannot write " + path_ + ": record of wrong length");
    }
    const size_t offset = Offset(n);
    std::string bytes = files_.Get(path_);
    // A write beyond the end fills the gap with NULs: record 3 of length 10 in an empty file makes
    // 30 bytes, the first 20 of them NUL.
    if (bytes.size() < offset + record.size()) bytes.resize(offset + record.size(), '\0');
    bytes.replace(offset, record.size(), record);
    // Checked before the store, so a refused write leaves the file and its version as they were.
    files_.CheckWritable(path_, path_);
    files_.Store(path_, std::move(bytes));
  }

 private:
  size_t Offset(int64_t n) const {
    // Held far below what memory could take, so the arithmetic cannot overflow.
    if (n < 1 || n > (int64_t{1} << 40) / length_) {
      throw Fault("bad record number " + std::to_string(n) + " in " + path_);
    }
    return static_cast<size_t>(n - 1) * static_cast<size_t>(length_);
  }

  MemFiles& files_;
  std::string path_;
  int length_;
  bool readOnly_;
  bool pastEnd_ = false;
};

// A reader's bytes: the file as it stood when opened, counted as they are taken.
class MemFiles::Source : public ByteSource {
 public:
  Source(MemFiles& files, std::string bytes) : files_(files), bytes_(std::move(bytes)) {}
  size_t ReadAt(uint64_t offset, char* into, size_t size) override {
    if (offset >= bytes_.size()) return 0;
    const size_t n = bytes_.copy(into, size, static_cast<size_t>(offset));
    files_.bytesRead += n;
    return n;
  }

 private:
  MemFiles& files_;
  std::string bytes_;
};

std::string MemFiles::Key(const std::string& path) {
  const DosPath parsed = ParseDosPath(path);
  std::vector<std::string> parts;
  for (const std::string& part : parsed.parts) {
    // A ".." takes away the part before it. At the root of an absolute path it has nothing to
    // remove and is dropped, so "/a/../../b" becomes "/b"; in a relative path it is kept.
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (part != ".." || !parsed.absolute) {
      parts.push_back(FoldName(part));
    }
  }
  std::string key = parsed.absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) key += (i > 0 ? "/" : "") + parts[i];
  return key;
}

void MemFiles::CheckWritable(const std::string& key, const std::string& path) const {
  if (readOnly_.count(key) != 0 || failWrites_.count(key) != 0) {
    throw Fault("cannot write " + path + ": permission denied");
  }
}

// The full name wins; failing that, the path is tried with each part cut to its 8.3 form. If
// neither exists the full key comes back, so a new file is created under its full name.
std::string MemFiles::Find(const std::string& path) const {
  const std::string key = Key(path);
  if (files_.count(key) != 0) return key;
  const DosPath parsed = ParseDosPath(path);
  std::string cut = parsed.absolute ? "/" : "";
  for (size_t i = 0; i < parsed.parts.size(); ++i) {
    const std::string short83 = CutTo83(parsed.parts[i]);
    cut += (i > 0 ? "/" : "") + (short83.empty() ? parsed.parts[i] : short83);
  }
  cut = Key(cut);
  return files_.count(cut) != 0 ? cut : key;
}

FileStamp MemFiles::StampOf(const std::string& key) const {
  FileStamp stamp;
  const auto file = files_.find(key);
  if (file == files_.end()) return stamp;
  stamp.inode = std::hash<std::string>{}(key);
  stamp.size = file->second.size();
  const auto version = versions_.find(key);
  // The version stands in place of a time, so two stores of equal size at the same simulated
  // moment still give different stamps.
  stamp.modified = version == versions_.end() ? 0 : static_cast<int64_t>(version->second);
  return stamp;
}

// Expects a key that is already normalised. The counter is shared by all files, so a version
// number is never given twice.
void MemFiles::Store(const std::string& key, std::string bytes) {
  files_[key] = std::move(bytes);
  versions_[key] = ++changes_;
}

std::unique_ptr<TextReader> MemFiles::OpenText(const std::string& path) {
  const std::string key = Find(path);
  const auto it = files_.find(key);
  if (it == files_.end()) throw Fault("cannot open " + path + ": No such file or directory");
  // The bytes and the stamp are taken together, so Unchanged can later tell whether the file still
  // is what this reader was given.
  return MakeTextReader(std::make_unique<Source>(*this, it->second), StampOf(key));
}

bool MemFiles::Unchanged(const std::string& path, const FileStamp& stamp) {
  const std::string key = Find(path);
  return files_.count(key) != 0 && StampOf(key) == stamp;
}

std::unique_ptr<RecordFile> MemFiles::OpenRecords(const std::string& path, int recordLength,
                                                  RecordAccess access) {
  if (recordLength <= 0) throw Fault("bad record length for " + path);
  const std::string key = Find(path);
  const bool writable = readOnly_.count(key) == 0;
  // A protected file refuses read-write access at once, and a protected name cannot be created. In
  // the remaining mode an existing one opens, but its Write throws.
  if (!writable && (access == RecordAccess::kReadWrite || files_.count(key) == 0)) {
    throw Fault("cannot open " + path + ": permission denied");
  }
  if (access == RecordAccess::kReadOnly) {
    if (files_.count(key) == 0) {
      throw Fault("cannot open " + path + ": No such file or directory", path,
                  "No such file or directory");
    }
    return std::make_unique<Records>(*this, key, recordLength, true);
  }
  // Opening for anything but reading creates a missing file empty. Start-up relies on this effect
  // when it logs that the player file was created.
  if (files_.count(key) == 0) {
    CheckWritable(key, path);
    Store(key, "");
  }
  return std::make_unique<Records>(*this, key, recordLength, !writable);
}

bool MemFiles::CanOpen(const std::string& path) { return Exists(path); }

std::vector<std::string> MemFiles::FileNames(const std::string& folder) {
  std::string prefix = Key(folder);
  // The closing slash keeps "/home" from matching a file under "/homework".
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::vector<std::string> names;
  for (const auto& [key, bytes] : files_) {
    if (key.starts_with(prefix) && key.find('/', prefix.size()) == std::string::npos) {
      names.push_back(key.substr(prefix.size()));
    }
  }
  // Folders exist only as parts of file paths, so an empty folder and a missing one look the same
  // and both are a fault.
  if (names.empty()) throw Fault("cannot read the folder " + folder, folder);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return UpperAscii(a) < UpperAscii(b);
  });
  return names;
}

void MemFiles::WriteText(const std::string& path, std::string_view bytes) {
  const std::string key = Find(path);
  CheckWritable(key, path);
  Store(key, std::string(bytes));
}

void MemFiles::AppendText(const std::string& path, std::string_view bytes) {
  const std::string key = Find(path);
  CheckWritable(key, path);
  // A missing file reads as empty text, so appending to it creates it.
  std::string text = Get(key);
  size_t run = 0;
  while (bytes.size() >= 2 && run < text.size() && text[text.size() - 1 - run] == '\x1a') ++run;
  if (run == 0) {
    Store(key, text + std::string(bytes));
    return;
  }
  // As the real files do: from the run's first byte on, the rest of it blanks.
  const size_t body = bytes.find_last_not_of("\r\n") + 1;
  // The run of end-of-file marks is replaced, not kept. With three marks and "new\r\n" to append,
  // the result is "new", two blanks, then the line end.
  text.resize(text.size() - run);
  Store(key, text + std::string(bytes.substr(0, body)) + std::string(run - 1, ' ') +
                 std::string(bytes.substr(body)));
}

void MemFiles::Put(const std::string& path, std::string bytes) {
  // Skips both the write check and the 8.3 lookup, so a test can fill a protected file and the
  // name is taken as given.
  Store(Key(path), std::move(bytes));
}

std::string MemFiles::ReadBytes(const std::string& path) {
  const std::string key = Find(path);
  const auto it = files_.find(key);
  if (it == files_.end()) throw Fault("cannot open " + path + ": no such file", path);
  return it->second;
}

bool MemFiles::Exists(const std::string& path) const { return files_.count(Find(path)) != 0; }

std::string MemFiles::Get(const std::string& path) const {
  const auto it = files_.find(Find(path));
  // Missing and empty files look alike here; Exists tells them apart, and ReadBytes throws for a
  // missing one.
  return it == files_.end() ? "" : it->second;
}

void MemFiles::MakeReadOnly(const std::string& path) { readOnly_.insert(Key(path)); }

// Unlike MakeReadOnly, this lets a file be opened for read-write and fails only when something is
// stored, or when the open has to create the file.
void MemFiles::FailWrites(const std::string& path) { failWrites_.insert(Key(path)); }

}  // namespace quarn::platform
