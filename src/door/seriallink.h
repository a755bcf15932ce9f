// The serial link as the door uses it: reading the modem file, opening the
// channel, and the carrier test every output and prompt makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarn {
struct DoorSession;
}

namespace quarn::door {

// Reads the ten fields of the modem file into session.modem (Fault when
// missing, unreadable, short or a field too large for its width).
void ReadModemFile(DoorSession& session);
// Reads the modem file (ReadModemFile), opens the channel and applies the FOSSIL
// check (its message on the local screen, then the program ends). A channel
// the kit has fixed (FixedPort) replaces the file's port and FOSSIL fields.
void OpenModem(DoorSession& session);
// True when the modem file named a port above 0.
bool IsRemote(const DoorSession& session);
// The one carrier test of the door and the scripts, answered by the serial kit:
// true in a remote session whose carrier is lost and, in every session, once a
// hang-up or termination signal arrived.
bool SerialCarrierLost(DoorSession& session);
// Ends the session when SerialCarrierLost.
void CheckCarrier(DoorSession& session);

// Hands bytes to the caller's channel, which joins them into few writes. When
// a backlog waits because the caller reads slowly, waits for room first:
// meanwhile the clock ticks (the time limit can end the visit) and a hang-up
// stops the wait; a line that takes nothing for kStallSeconds counts as a lost
// carrier. Output from inside a tick (out of time) is only queued. In a local
// session the kit is handed the bytes too (it sends nothing) and nothing waits.
void SerialSend(DoorSession& session, std::string_view bytes);
// The backlog past which SerialSend waits for room: memory stays bounded
// whatever a script writes to a caller who reads slowly. Twice the channel's
// burst, so that long output leaves in whole bursts.
inline constexpr size_t kSendBacklog = 256 * 1024;
// Sends everything queued, waiting for room as SerialSend does: before every
// wait (prompt, pause, fault report) so that the caller sees what came before.
void FlushOutput(DoorSession& session);
// Sends what the line takes now, without waiting (at every clock tick).
void PushOutput(DoorSession& session);
// Called between the runner's steps: once kBusyShowSeconds passed since the
// last time, refreshes the local screen and pushes the caller's output without
// waiting, so text before a loop that never prompts is seen at once, while
// what a busy script writes meanwhile still goes out in large writes.
void ShowWhileBusy(DoorSession& session);
inline constexpr double kBusyShowSeconds = 0.010;
// The session end's last output and the release of the channel: the queue is
// sent with the clock off, never waiting longer than kStallSeconds for room.
void CloseChannel(DoorSession& session);

// How long a line may take no byte before the caller counts as gone.
inline constexpr double kStallSeconds = 60;

}  // namespace quarn::door
