// In-memory doubles of the platform services, for tests, fuzz targets and
// benchmarks: a clock that moves only when told (or when a wait moves it), or
// also as the program works; queued keys and channel bytes that become
// available at given times, a channel that records every byte sent, and a file
// system in memory that can be told to fail.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/serialkit.h"

namespace quarn::platform {

class FakeClock : public Clock {
 public:
  // Starts at the given time of day (seconds since midnight) and date.
  explicit FakeClock(double timeOfDay = 12 * 3600.0, std::string date = "06-15-2026");
  double TimeOfDay() override;
  std::string DateText() override { return date_; }
  std::string TimeText() override;
  double Monotonic() override { return monotonic_; }
  // Both move time on by the seconds; WaitForInput stops early at the next
  // moment something was scheduled to arrive.
  void Sleep(double seconds) override;
  void WaitForInput(double seconds, std::span<const int> fds) override;
  // As WaitForInput.
  void WaitForRoom(double seconds, int fd) override;

  // Moves time on; the time of day wraps at midnight.
  void Advance(double seconds);
  // Sets the time of day without moving the monotonic clock (a clock jump).
  void SetTimeOfDay(double seconds) { timeOfDay_ = seconds; }
  void SetDate(std::string date) { date_ = std::move(date); }
  // Something arrives at the given monotonic time: waits end there.
  void ScheduleArrival(double at) { arrivals_.insert(at); }
  // Total seconds spent in Sleep and WaitForInput.
  double waited = 0;

 private:
  double monotonic_ = 1000.0;
  double timeOfDay_;
  std::string date_;
  std::multiset<double> arrivals_;
};

// A FakeClock whose monotonic time also moves on by `step` seconds at every
// reading, as real time does while the program works: a script that loops
// without ever waiting still reaches the caller's time limit. Waits still cost
// nothing. A step of 0 behaves exactly as FakeClock.
class WorkingClock : public FakeClock {
 public:
  explicit WorkingClock(double step = 0) : step_(step) {}
  double Monotonic() override {
    if (step_ > 0) Advance(step_);
    return FakeClock::Monotonic();
  }

 private:
  double step_;
};

class FakeKeyboard : public Keyboard {
 public:
  explicit FakeKeyboard(FakeClock* clock = nullptr) : clock_(clock) {}
  // Keys available at once; each byte is one key, except that a 0 byte and the
  // byte after it make one extended key.
  void Type(const std::string& keys);
  // Keys that become available at the given monotonic time.
  void TypeAt(double at, const std::string& keys);
  // The first key whose time has come (without a clock, the time stands at 0).
  std::string ReadKey() override;
  int PollFd() const override { return -1; }
  bool Empty() const { return keys_.empty(); }

 private:
  FakeClock* clock_;
  std::deque<std::pair<double, std::string>> keys_;
};

class FakeSerial : public SerialKit {
 public:
  explicit FakeSerial(FakeClock* clock = nullptr) : clock_(clock) {}
  void Open(const ModemSettings& settings, int16_t& irq) override;
  void SetWatch(int mode) override { watch = mode; }
  // As the real kit: once Hangup was called, in every session; otherwise from
  // carrierLostAt on while a channel is open (a local session has no line to lose).
  bool CarrierLost() override;
  // Records the bytes while a channel is open and the carrier is up; while the
  // caller reads nothing (before readsAgainAt) they are queued instead.
  void Send(std::string_view bytes) override;
  // Moves the queue to `sent` once the caller reads again.
  size_t Push() override;
  size_t Pending() const override { return queued.size(); }
  int OutputFd() const override { return -1; }
  void Abandon() override;
  bool CharReady() override;
  // The next byte whose time has come, or -1.
  int ReadChar() override;
  void FlushInput() override;
  void Close() override { closed = true; }
  int PollFd() const override { return -1; }

  // Bytes the caller sends, available now or at a monotonic time (without a
  // clock, the time stands at 0).
  void Receive(const std::string& bytes);
  void ReceiveAt(double at, const std::string& bytes);
  // The carrier drops now, or at a monotonic time.
  void DropCarrier() { carrierLostAt = -1e18; }
  void DropCarrierAt(double at);
  // A hang-up or termination signal arrived (SIGHUP, SIGTERM).
  void Hangup() { hangupSignalled = true; }

  std::string sent;     // every byte sent, in order
  bool opened = false;  // a channel was opened (port above 0)
  bool closed = false;
  int watch = 2;
  int16_t answer = kFossilSignature;  // what Open writes into irq
  double carrierLostAt = 1e18;
  double readsAgainAt = -1e18;  // the caller reads nothing before this time
  std::string queued;           // sent but not yet taken by the caller
  bool abandoned = false;
  bool hangupSignalled = false;
  ModemSettings settings;

 private:
  double Now() const;
  FakeClock* clock_;
  std::deque<std::pair<double, int>> bytes_;
};

// A file system in memory. Paths are normalised as the real one does (both
// separators, drive prefix dropped, trailing blanks gone, case-insensitive
// names, a name longer than 8.3 that matches nothing tried cut to 8.3);
// directories are not modelled. Readers and record files it hands out refer
// to it and must not outlive it; a reader reads the file as it was opened.
class MemFiles : public Files {
 public:
  std::unique_ptr<TextReader> OpenText(const std::string& path) override;
  std::unique_ptr<RecordFile> OpenRecords(const std::string& path, int recordLength,
                                          RecordAccess access) override;
  bool CanOpen(const std::string& path) override;
  // A file's stamp changes with every change of it (Put included).
  bool Unchanged(const std::string& path, const FileStamp& stamp) override;
  void WriteText(const std::string& path, std::string_view bytes) override;
  void AppendText(const std::string& path, std::string_view bytes) override;
  std::string ReadBytes(const std::string& path) override;
  // A folder is there while a file is in it; the names are as Key spells them.
  std::vector<std::string> FileNames(const std::string& folder) override;

  void Put(const std::string& path, std::string bytes);
  bool Exists(const std::string& path) const;
  // The bytes of a file ("" when missing).
  std::string Get(const std::string& path) const;
  // Files that may be read but not written.
  void MakeReadOnly(const std::string& path);
  // Every write to a file fails from now on (Fault); opening and reading work.
  void FailWrites(const std::string& path);
  // The normalised key of a path.
  static std::string Key(const std::string& path);

  // Bytes the text readers have taken from files so far.
  uint64_t bytesRead = 0;

 private:
  class Records;
  class Source;
  // The key of the file the path names: its own, or its 8.3 form's when only
  // that exists.
  std::string Find(const std::string& path) const;
  FileStamp StampOf(const std::string& key) const;
  void Store(const std::string& key, std::string bytes);
  void CheckWritable(const std::string& key, const std::string& path) const;
  std::map<std::string, std::string> files_;
  std::map<std::string, uint64_t> versions_;
  uint64_t changes_ = 0;
  std::set<std::string> readOnly_, failWrites_;
};

}  // namespace quarn::platform
