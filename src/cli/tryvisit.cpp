/*
 * Ties what a visit meets to the number of bytes sent so far, so that a replay can give it back at
 * the same points. Tap keeps the sent bytes; when recording, LiveKeys and RecordingClock append
 * events, marked with the current length of that stream, to one shared list. ReplayKeys and
 * ReplayClock pick their own kind from the list and release an entry by the length the replayed
 * stream has reached. This holds only while the door sends the same bytes again, so the time that
 * seeds its random numbers is recorded apart. TryVisit chooses the objects for the mode.
 */
#include "cli/tryvisit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "script/state.h"
#include "session/doorsession.h"

namespace quarn::cli {
namespace {

constexpr double kSecondsPerDay = 86400;

// Days since 1970-01-01 of an mm-dd-yyyy date (0 when it is not one).
long long DayNumber(const std::string& date) {
  unsigned month = 0, day = 0;
  int year = 0;
  if (std::sscanf(date.c_str(), "%2u-%2u-%4d", &month, &day, &year) != 3) return 0;
  const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{month},
                                        std::chrono::day{day}};
  // sscanf lets through dates such as 02-30, which sys_days would carry on into March. 01-02-1970
  // gives 1.
  if (!ymd.ok()) return 0;
  return std::chrono::sys_days(ymd).time_since_epoch().count();
}

std::string DateOfDay(long long dayNumber) {
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{dayNumber}}};
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%04d", static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()));
  return text;
}

// The remote stream of the visit, kept whatever the channel; a hang-up the
// visit's own keyboard asks for.
class Tap : public platform::SerialKit {
 public:
  explicit Tap(platform::SerialKit& inner) : inner_(inner) {}
  void Open(const platform::ModemSettings& settings, int16_t& irq) override {
    inner_.Open(settings, irq);
  }
  void SetWatch(int mode) override { inner_.SetWatch(mode); }
  bool CarrierLost() override { return hungUp || inner_.CarrierLost(); }
  void Send(std::string_view bytes) override {
    if (place) {
      std::string where = place();
      if (places.empty() || places.back().where != where) {
        places.push_back({remote.size(), std::move(where)});
      }
    }
    remote += bytes;
    inner_.Send(bytes);
  }
  size_t Push() override { return inner_.Push(); }
  size_t Pending() const override { return inner_.Pending(); }
  int OutputFd() const override { return inner_.OutputFd(); }
  void Abandon() override { inner_.Abandon(); }
  bool CharReady() override { return inner_.CharReady(); }
  int ReadChar() override { return inner_.ReadChar(); }
  void FlushInput() override { inner_.FlushInput(); }
  void Close() override { inner_.Close(); }
  int PollFd() const override { return inner_.PollFd(); }

  std::string remote;
  std::vector<StreamPlace> places;
  std::function<std::string()> place;
  bool hungUp = false;

 private:
  platform::SerialKit& inner_;
};

// The real keyboard; a prompt that finds it at its end hangs up, and in a
// recording each key is noted at the point of the output it was read at.
class LiveKeys : public platform::Keyboard {
 public:
  LiveKeys(platform::Keyboard& inner, Tap& tap, std::vector<RecordedEvent>* events)
      : inner_(inner), tap_(tap), events_(events) {}
  std::string ReadKey() override {
    std::string key = inner_.ReadKey();
    // No key alone may just mean that none has come yet; only together with Ended is it a hang-up.
    if (key.empty() && inner_.Ended()) tap_.hungUp = true;
    if (!key.empty() && events_ != nullptr) {
      RecordedEvent event;
      event.at = tap_.remote.size();
      event.key = key;
      events_->push_back(std::move(event));
    }
    return key;
  }
  int PollFd() const override { return inner_.PollFd(); }
  bool Ended() const override { return inner_.Ended(); }

 private:
  platform::Keyboard& inner_;
  Tap& tap_;
  std::vector<RecordedEvent>* events_;
};

// The recorded keys, each given once the output has reached its point; a
// prompt with no key due hangs up (a replay never waits for one).
class ReplayKeys : public platform::Keyboard {
 public:
  ReplayKeys(const Recording& recording, Tap& tap) : tap_(tap) {
    for (const RecordedEvent& event : recording.events) {
      if (event.kind == RecordedEvent::Kind::kKey) keys_.push_back(event);
    }
  }
  std::string ReadKey() override {
    // A key read after 120 bytes is given at 120 or later, one key to a call. A key still ahead is
    // treated like none left: the carrier drops.
    if (next_ < keys_.size() && keys_[next_].at <= tap_.remote.size()) return keys_[next_++].key;
    tap_.hungUp = true;
    return "";
  }
  int PollFd() const override { return -1; }
  bool Ended() const override { return next_ >= keys_.size(); }

 private:
  Tap& tap_;
  std::vector<RecordedEvent> keys_;
  size_t next_ = 0;
};

// The real clock; notes the seed, the time at the start, and the time after
// each wait that moved it to another second, at the point of the output.
class RecordingClock : public platform::Clock {
 public:
  RecordingClock(platform::Clock& inner, Tap& tap, std::vector<RecordedEvent>& events)
      : inner_(inner), tap_(tap), events_(events) {}
  double TimeOfDay() override {
    Start();
    const double now = inner_.TimeOfDay();
    // The session is seeded from the first reading, so that exact value is kept, negated;
    // ReplayClock negates it again and returns the same number.
    if (!seeded) {
      seeded = true;
      seed = -now;
    }
    return now;
  }
  std::string DateText() override { return Start(), inner_.DateText(); }
  std::string TimeText() override { return Start(), inner_.TimeText(); }
  double Monotonic() override { return Start(), inner_.Monotonic(); }
  void Sleep(double seconds) override {
    Start();
    inner_.Sleep(seconds);
    Note();
  }
  void WaitForInput(double seconds, std::span<const int> fds) override {
    Start();
    inner_.WaitForInput(seconds, fds);
    Note();
  }
  void WaitForRoom(double seconds, int fd) override {
    Start();
    inner_.WaitForRoom(seconds, fd);
    Note();
  }

  bool seeded = false;
  double seed = 0;

 private:
  void Start() {
    if (started_) return;
    started_ = true;
    Note();
  }
  // A new value only where the second moved; the last value at a point of
  // the output stands for all the waits there.
  void Note() {
    ClockValue value{inner_.DateText(), inner_.TimeOfDay()};
    // Compared with the last noted value, not the last reading, so short waits add up: going from
    // 10.2 to 10.9 notes nothing, a later 11.1 does.
    if (last_ && last_->date == value.date &&
        std::floor(last_->timeOfDay) == std::floor(value.timeOfDay)) {
      return;
    }
    last_ = value;
    const size_t at = tap_.remote.size();
    const bool first = !noted_;
    noted_ = true;
    // Waits with no output between them share one event, which keeps the latest time; a key in
    // between ends the sharing. The first event of the list is left alone, because ReplayClock
    // takes the first clock value as the start of the visit.
    if (!first && !events_.empty() && events_.back().kind == RecordedEvent::Kind::kClock &&
        events_.back().at == at && &events_.back() != &events_.front()) {
      events_.back().clock = std::move(value);
      return;
    }
    RecordedEvent event;
    event.kind = RecordedEvent::Kind::kClock;
    event.at = at;
    event.clock = std::move(value);
    events_.push_back(std::move(event));
  }

  platform::Clock& inner_;
  Tap& tap_;
  std::vector<RecordedEvent>& events_;
  bool started_ = false;
  bool noted_ = false;
  std::optional<ClockValue> last_;
};

// Reads the recorded times and never waits: a wait moves the time to the
// value recorded after it, or on by its length where none was.
class ReplayClock : public platform::Clock {
 public:
  ReplayClock(const Recording& recording, Tap& tap) : tap_(tap), seed_(recording.seed) {
    for (const RecordedEvent& event : recording.events) {
      if (event.kind == RecordedEvent::Kind::kClock) times_.push_back(event);
    }
    // The first recorded value is the start and is used up here. Without one the clock starts at
    // the seed's time on day 0, 01-01-1970.
    now_ = times_.empty() ? -seed_ : Seconds(times_[next_++].clock);
    origin_ = now_;
  }
  double TimeOfDay() override {
    // The first call answers from the seed alone, since the value noted at the start was a
    // separate reading with its own fraction.
    if (!seeded_) {
      seeded_ = true;
      return -seed_;
    }
    Catch();
    return now_ - std::floor(now_ / kSecondsPerDay) * kSecondsPerDay;
  }
  std::string DateText() override {
    Catch();
    return DateOfDay(static_cast<long long>(std::floor(now_ / kSecondsPerDay)));
  }
  std::string TimeText() override {
    Catch();
    const long long seconds = static_cast<long long>(std::floor(now_)) % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
  }
  double Monotonic() override {
    Catch();
    return now_ - origin_ + 1.0;
  }
  void Sleep(double seconds) override { Wait(seconds); }
  void WaitForInput(double seconds, std::span<const int>) override { Wait(seconds); }
  void WaitForRoom(double seconds, int) override { Wait(seconds); }

 private:
  static double Seconds(const ClockValue& value) {
    // Date and time in one number, so midnight needs no care: 23:59:59 and 00:00:01 the next day
    // are 2 seconds apart.
    return static_cast<double>(DayNumber(value.date)) * kSecondsPerDay + value.timeOfDay;
  }
  // Values recorded at earlier points of the output are past.
  void Catch() {
    // Strictly less: a value at the present length was noted after a wait made there, so a reading
    // before that wait must still give the old time. Wait is what takes it.
    while (next_ < times_.size() && times_[next_].at < tap_.remote.size()) {
      now_ = Seconds(times_[next_++].clock);
    }
  }
  void Wait(double seconds) {
    Catch();
    if (next_ < times_.size() && times_[next_].at <= tap_.remote.size()) {
      now_ = Seconds(times_[next_++].clock);
    } else {
      // Nothing is recorded for a wait that ended in the same second, so its own length is added;
      // a negative one counts as 0.
      now_ += std::max(seconds, 0.0);
    }
  }

  Tap& tap_;
  double seed_;
  std::vector<RecordedEvent> times_;
  size_t next_ = 0;
  double now_ = 0;
  double origin_ = 0;
  bool seeded_ = false;
};

}  // namespace

std::string ScriptPlace(const DoorSession& session) {
  const script::RunnerState* runner = session.runner;
  if (runner == nullptr || !runner->openScript) return "";
  // nextLine is one past the running line: 3 gives 2, and the lower bound of 1 covers a script
  // that has not begun.
  return runner->currentScript + ":" + std::to_string(std::max(runner->nextLine - 1, 1));
}

// The keyboard and the clocks refer to tap and events, so those are declared first: members are
// destroyed in reverse order. Impl lives on the heap, so the references hold for as long as the
// visit does.
struct TryVisit::Impl {
  Impl(platform::SerialKit& serial) : tap(serial) {}
  Tap tap;
  std::vector<RecordedEvent> events;
  std::unique_ptr<platform::Keyboard> keyboard;
  std::unique_ptr<platform::Clock> ownClock;
  platform::Clock* clock = nullptr;
  RecordingClock* recordingClock = nullptr;
};

TryVisit::TryVisit(TryMode mode, platform::Keyboard* keyboard, platform::Clock& clock,
                   platform::SerialKit& serial, const Recording* replayed)
    : impl_(std::make_unique<Impl>(serial)) {
  Impl& impl = *impl_;
  impl.clock = &clock;
  if (mode == TryMode::kReplay && replayed != nullptr) {
    impl.keyboard = std::make_unique<ReplayKeys>(*replayed, impl.tap);
    impl.ownClock = std::make_unique<ReplayClock>(*replayed, impl.tap);
    impl.clock = impl.ownClock.get();
    return;
  }
  const bool recording = mode == TryMode::kRecord;
  impl.keyboard =
      std::make_unique<LiveKeys>(*keyboard, impl.tap, recording ? &impl.events : nullptr);
  if (recording) {
    auto own = std::make_unique<RecordingClock>(clock, impl.tap, impl.events);
    // Kept under its own type as well, since Recorded needs the seed, which is not part of
    // platform::Clock.
    impl.recordingClock = own.get();
    impl.ownClock = std::move(own);
    impl.clock = impl.ownClock.get();
  }
}

TryVisit::~TryVisit() = default;

platform::Keyboard& TryVisit::Keyboard() { return *impl_->keyboard; }
platform::Clock& TryVisit::Clock() { return *impl_->clock; }
platform::SerialKit& TryVisit::Serial() { return impl_->tap; }
void TryVisit::Watch(std::function<std::string()> place) { impl_->tap.place = std::move(place); }
const std::string& TryVisit::Remote() const { return impl_->tap.remote; }
const std::vector<StreamPlace>& TryVisit::Places() const { return impl_->tap.places; }

// Gives copies, so the visit may go on afterwards. In the other modes the events are empty and the
// seed keeps its default, while the stream is still filled in.
Recording TryVisit::Recorded(const std::string& folder) const {
  Recording recording;
  recording.folder = folder;
  recording.remote = impl_->tap.remote;
  recording.events = impl_->events;
  if (impl_->recordingClock != nullptr) recording.seed = impl_->recordingClock->seed;
  return recording;
}

}  // namespace quarn::cli
