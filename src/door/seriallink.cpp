#include "door/seriallink.h"

#include <memory>

#include "door/colourout.h"
#include "door/sessionend.h"
#include "session/doorsession.h"
#include "session/leadingnumber.h"
#include "session/stepname.h"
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
  session.stepName = StepModemRead(name);
  {
    const std::unique_ptr<platform::TextReader> reader = session.platform.files->OpenText(name);
    ReadModemFields(*reader, session.modem);
  }
  session.stepName = kStepModemOpen;
  platform::ModemSettings& modem = session.modem;
  session.platform.serial->Open(modem, modem.irq);
  if (modem.useFossil == 1 && modem.port > 0 && modem.irq != platform::kFossilSignature) {
    PlainLocalOut(session, kFossilMessage);
    EndProgram(session);
  }
  session.stepName = kStepModemDone;
}

bool IsRemote(const DoorSession& session) { return session.modem.port > 0; }

bool SerialCarrierLost(DoorSession& session) { return session.platform.serial->CarrierLost(); }

void CheckCarrier(DoorSession& session) {
  if (SerialCarrierLost(session)) EndSession(session);
}

}  // namespace quarn::door
