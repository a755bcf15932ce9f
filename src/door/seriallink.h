// The serial link as the door uses it: reading the modem file, opening the
// channel, and the carrier test every output and prompt makes.
#pragma once

#include <cstdint>
#include <string>

namespace quarn {
struct DoorSession;
}

namespace quarn::door {

// "MODEM.CFG" for node 0, "MODEM." + node otherwise.
std::string ModemFileName(int16_t node);
// Reads the ten fields of the modem file (Fault when missing, unreadable or a
// field too large for its width), opens the channel and applies the FOSSIL
// check (its message on the local screen, then the program ends).
void OpenModem(DoorSession& session);
// True when the modem file named a port above 0.
bool IsRemote(const DoorSession& session);
// The one carrier test of the door and the scripts, answered by the serial kit:
// true in a remote session whose carrier is lost and, in every session, once a
// hang-up or termination signal arrived.
bool SerialCarrierLost(DoorSession& session);
// Ends the session when SerialCarrierLost.
void CheckCarrier(DoorSession& session);

}  // namespace quarn::door
