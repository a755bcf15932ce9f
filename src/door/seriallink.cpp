#include "door/seriallink.h"

#include <algorithm>
#include <memory>
#include <string>

#include "door/colourout.h"
#include "door/sessionend.h"
#include "door/state.h"
#include "door/statusline.h"
#include "door/visitlog.h"
#include "hostdata/filenames.h"
#include "platform/platform.h"
#include "platform/serialkit.h"
#include "session/doorsession.h"
#include "session/fault.h"
#include "session/leadingnumber.h"
#include "session/stepname.h"
#include "session/text.h"

namespace quarn::door {
namespace {

constexpr const char* kFossilMessage = " SYSOP: Fossil was not initialized correctly.\r\n";

// The ten fields of the modem file in file order; a number too large for its
// field throws Fault from the rounding, and so does a field past the file's end
// (a short file must not pass for a local session).
void ReadModemFields(platform::TextReader& reader, platform::ModemSettings& modem,
                     const std::string& name) {
  const auto item = [&reader, &name] {
    std::string text = reader.ReadItem();
    if (text.empty() && reader.AtEnd()) throw Fault("Input past end of " + name, name);
    return text;
  };
  modem.callerName = item();
  int16_t* const narrow[] = {&modem.port, &modem.irq, &modem.dataBits, &modem.parity,
                             &modem.stopBits};
  for (int16_t* field : narrow) *field = LeadingInt16(item());
  modem.unused = LeadingInt32(item());
  modem.flowControl = LeadingInt16(item());
  modem.useFossil = LeadingInt16(item());
  modem.baud = LeadingInt32(item());
}

}  // namespace

void ReadModemFile(DoorSession& session) {
  const std::string name = hostdata::ModemFileName(session.nodeNumber);
  session.stepName = StepModemRead(name);
  const std::unique_ptr<platform::TextReader> reader = session.platform.files->OpenText(name);
  ReadModemFields(*reader, session.modem, name);
}

void OpenModem(DoorSession& session) {
  const std::string name = hostdata::ModemFileName(session.nodeNumber);
  ReadModemFile(session);
  session.stepName = kStepModemOpen;
  platform::ModemSettings& modem = session.modem;
  // A fixed channel wins over the file's port and FOSSIL fields: the caller is remote there.
  if (const int16_t fixed = session.platform.serial->FixedPort(); fixed > 0) {
    modem.port = fixed;
    modem.useFossil = 0;
  }
  session.platform.serial->Open(modem, modem.irq);
  if (modem.useFossil == 1 && modem.port > 0 && modem.irq != platform::kFossilSignature) {
    PlainLocalOut(session, kFossilMessage);
    LogStartupStop(session, "fossil-check-failed", name, "standard input or output is closed");
    EndProgram(session);
  }
  session.stepName = kStepModemDone;
}

namespace {

// The longest single wait for room: a serial line held up by flow control
// gives no other sign that its modem hung up than the carrier test.
constexpr double kRoomWaitSlice = 0.25;

enum class Drained { kDone, kLineGone };

// One push; a push that wrote something is progress.
void PushSome(DoorSession& session) {
  if (session.platform.serial->Push() > 0) {
    session.output.lastProgress = session.platform.clock->Monotonic();
  }
}

// Sends until no more than `keep` bytes are queued. Ticks run between the
// waits unless the clock is off; a hang-up, a dead line or a stall stops it.
Drained Drain(DoorSession& session, size_t keep) {
  platform::SerialKit& serial = *session.platform.serial;
  platform::Clock& clock = *session.platform.clock;
  double& lastProgress = session.output.lastProgress;
  if (lastProgress < 0) lastProgress = clock.Monotonic();
  while (serial.Pending() > keep) {
    const double before = lastProgress;
    PushSome(session);
    if (lastProgress != before) continue;
    if (serial.CarrierLost()) return Drained::kLineGone;
    PollEvents(session);
    const double stalled = clock.Monotonic() - lastProgress;
    if (stalled >= kStallSeconds) {
      serial.Abandon();
      return Drained::kLineGone;
    }
    const double wait =
        std::min({SecondsToNextTick(session), kStallSeconds - stalled, kRoomWaitSlice});
    clock.WaitForRoom(wait, serial.OutputFd());
  }
  if (serial.Pending() == 0) lastProgress = -1;
  return Drained::kDone;
}

}  // namespace

void SerialSend(DoorSession& session, std::string_view bytes) {
  platform::SerialKit& serial = *session.platform.serial;
  // A local session's kit sends nothing, but a kit that records the visit
  // sees what a caller would have been sent.
  serial.Send(bytes);
  if (!IsRemote(session)) return;
  // The tick's own output (out of time) must not wait: the session end follows.
  if (serial.Pending() > kSendBacklog && !session.time.inTick) Drain(session, 0);
}

void FlushOutput(DoorSession& session) {
  if (IsRemote(session) && !session.time.inTick) Drain(session, 0);
}

void PushOutput(DoorSession& session) {
  if (IsRemote(session)) PushSome(session);
}

void ShowWhileBusy(DoorSession& session) {
  // Asked between script steps: a show some milliseconds late is unseen.
  const double now = session.platform.clock->MonotonicCoarse();
  double& lastShown = session.output.lastShown;
  if (lastShown >= 0 && now - lastShown < kBusyShowSeconds) return;
  lastShown = now;
  session.platform.console->Refresh();
  PushOutput(session);
}

void CloseChannel(DoorSession& session) {
  if (!IsRemote(session)) return;
  StopClock(session);
  Drain(session, 0);
  session.platform.serial->Close();
}

bool IsRemote(const DoorSession& session) { return session.modem.port > 0; }

bool SerialCarrierLost(DoorSession& session) { return session.platform.serial->CarrierLost(); }

void CheckCarrier(DoorSession& session) {
  if (!SerialCarrierLost(session)) return;
  NoteVisitEnd(session, VisitEnd::kCarrier);
  EndSession(session);
}

}  // namespace quarn::door
