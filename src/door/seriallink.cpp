#include "door/seriallink.h"

#include <memory>
#include <string>

#include "door/colourout.h"
#include "door/sessionend.h"
#include "door/visitlog.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/fault.h"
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
  int16_t* const narrow[] = {&modem.port, &modem.irq, &modem.dataBits, &modem.parity, &modem.stopBits};
  for (int16_t* field : narrow) *field = LeadingInt16(item());
  modem.unused = LeadingInt32(item());
  modem.flowControl = LeadingInt16(item());
  modem.useFossil = LeadingInt16(item());
  modem.baud = LeadingInt32(item());
}

}  // namespace

std::string ModemFileName(int16_t node) {
  return node == 0 ? std::string("MODEM.CFG") : "MODEM." + NumberText(node);
}

void OpenModem(DoorSession& session) {
  const std::string name = ModemFileName(session.nodeNumber);
  session.stepName = StepModemRead(name);
  {
    const std::unique_ptr<platform::TextReader> reader = session.platform.files->OpenText(name);
    ReadModemFields(*reader, session.modem, name);
  }
  session.stepName = kStepModemOpen;
  platform::ModemSettings& modem = session.modem;
  session.platform.serial->Open(modem, modem.irq);
  if (modem.useFossil == 1 && modem.port > 0 && modem.irq != platform::kFossilSignature) {
    PlainLocalOut(session, kFossilMessage);
    LogStartupStop(session, "fossil-check-failed", name, "standard input or output is closed");
    EndProgram(session);
  }
  session.stepName = kStepModemDone;
}

bool IsRemote(const DoorSession& session) { return session.modem.port > 0; }

bool SerialCarrierLost(DoorSession& session) { return session.platform.serial->CarrierLost(); }

void CheckCarrier(DoorSession& session) {
  if (!SerialCarrierLost(session)) return;
  NoteVisitEnd(session, VisitEnd::kCarrier);
  EndSession(session);
}

}  // namespace quarn::door
