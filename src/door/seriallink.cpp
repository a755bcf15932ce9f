#include "door/seriallink.h"

#include <memory>

#include "door/sessionend.h"
#include "door/visitlog.h"
#include "fault/stepname.h"
#include "platform/linux.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/text.h"

namespace quarn::door {
namespace {

constexpr const char* kFossilMessage = " SYSOP: Fossil was not initialized correctly.\r\n";

// The ten fields of the modem file in file order; a number too large for its
// field throws Fault from the rounding.
void ReadModemFields(platform::TextReader& reader, platform::ModemSettings& modem) {
  modem.callerName = reader.ReadItem();
  int16_t* const narrow[] = {&modem.port, &modem.irq, &modem.dataBits, &modem.parity, &modem.stopBits};
  for (int16_t* field : narrow) *field = LeadingInt16(reader.ReadItem());
  modem.unused = LeadingInt32(reader.ReadItem());
  modem.flowControl = LeadingInt16(reader.ReadItem());
  modem.useFossil = LeadingInt16(reader.ReadItem());
  modem.baud = LeadingInt32(reader.ReadItem());
}

}  // namespace

std::string ModemFileName(int16_t node) {
  return node == 0 ? std::string("MODEM.CFG") : "MODEM." + NumberText(node);
}

void OpenModem(DoorSession& session) {
  const std::string name = ModemFileName(session.nodeNumber);
  // Built here rather than through the fault folder, which builds on this one.
  session.stepName = "ModCFG1: [" + name + "]";
  {
    const std::unique_ptr<platform::TextReader> reader = session.platform.files->OpenText(name);
    ReadModemFields(*reader, session.modem);
  }
  session.stepName = fault::kStepModemOpen;
  platform::ModemSettings& modem = session.modem;
  session.platform.serial->Open(modem, modem.irq);
  if (modem.useFossil == 1 && modem.port > 0 && modem.irq != platform::kFossilSignature) {
    session.platform.console->model().Write(kFossilMessage);
    LogStartupStop(session, "fossil-check-failed", name, "standard input or output is closed");
    EndProgram(session);
  }
  session.stepName = fault::kStepModemDone;
}

bool IsRemote(const DoorSession& session) { return session.modem.port > 0; }

bool SerialCarrierLost(DoorSession& session) {
  // A hang-up or termination signal stands for a lost carrier in every session.
  if (platform::HangupSignalled()) return true;
  return IsRemote(session) && session.platform.serial->CarrierLost();
}

void CheckCarrier(DoorSession& session) {
  if (!SerialCarrierLost(session)) return;
  NoteVisitEnd(session, VisitEnd::kCarrier);
  EndSession(session);
}

}  // namespace quarn::door
