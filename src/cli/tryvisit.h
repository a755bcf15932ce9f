// The services of a `quarn --try` visit: the real clock, keyboard and serial
// kit wrapped so that the visit can be recorded (--record) or played back
// from a recording (--replay), and so that a keyboard at its end is a hang-up.
//
// Every mode taps the serial kit: the bytes the door hands it are kept as the
// remote stream, in a local session too, with the script line that made them.
// The stream's length is the "point of the output" keys and clock values are
// tied to.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/recording.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/serialkit.h"

namespace quarn {
struct DoorSession;
}

namespace quarn::cli {

enum class TryMode { kPlay, kRecord, kReplay };

// The script file and line running now ("SHOP1.IGM:12"), "" when no script
// is open.
std::string ScriptPlace(const DoorSession& session);

class TryVisit {
 public:
  // kPlay and kRecord wrap keyboard, clock and serial (all three required).
  // kReplay takes keys and times from `replayed` and never reads keyboard
  // (which may be null); the clock's waits return at once.
  TryVisit(TryMode mode, platform::Keyboard* keyboard, platform::Clock& clock,
           platform::SerialKit& serial, const Recording* replayed = nullptr);
  ~TryVisit();
  TryVisit(const TryVisit&) = delete;
  TryVisit& operator=(const TryVisit&) = delete;

  platform::Keyboard& Keyboard();
  platform::Clock& Clock();
  platform::SerialKit& Serial();
  // Notes the script place of every part of the stream from now on.
  void Watch(std::function<std::string()> place);

  // What the visit sent (in every mode), and where each part came from.
  const std::string& Remote() const;
  const std::vector<StreamPlace>& Places() const;
  // kRecord: what the visit met, as a recording of `folder`.
  Recording Recorded(const std::string& folder) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarn::cli
