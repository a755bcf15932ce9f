// The caller's channel, as the modem file selects it. Abstract so that tests use
// FakeSerial (records every byte sent, hands out queued bytes, drops the carrier
// on request); LinuxSerialKit is the real one.
//
// Channels of the real kit: port 0 is the local session (nothing sent, no key
// from a line, the carrier never drops); any other port selects a remote channel
// (see LinuxSerialKit). Once open, the operations below behave as the door
// expects of a FOSSIL-driven port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarn::platform {

// The ten fields of the modem file, with the widths they are read into.
struct ModemSettings {
  std::string callerName;
  int16_t port = 0;
  int16_t irq = 0;
  int16_t dataBits = 8;
  int16_t parity = 0;
  int16_t stopBits = 1;
  int32_t unused = 0;
  int16_t flowControl = 0;
  int16_t useFossil = 0;
  int32_t baud = 0;
};

// The answer a FOSSIL driver gives when it took the port; on Linux it stands
// for a channel that opened.
inline constexpr int16_t kFossilSignature = 6484;

class SerialKit {
 public:
  virtual ~SerialKit() = default;
  // Opens the channel the settings select; writes the driver's answer into irq
  // (kFossilSignature when the channel opened, in the FOSSIL modes).
  virtual void Open(const ModemSettings& settings, int16_t& irq) = 0;
  // 0: sending waits for the line regardless; 1: once the carrier is lost a send
  // never blocks (bytes are dropped); 2: a send stops at the first such byte.
  virtual void SetWatch(int mode) = 0;
  // True when a channel is open and its carrier is lost, and in any session once
  // a hang-up signal (SIGHUP, SIGTERM, SIGINT,
  // SIGQUIT) arrived.
  virtual bool CarrierLost() = 0;
  // Queues the bytes, in order, for the caller; nothing when no channel is open
  // or its carrier is lost. Once a burst's worth waits it goes out as far as
  // the line takes it without blocking; the rest waits for Push.
  virtual void Send(std::string_view bytes) = 0;
  // Writes as much of the queue as the line takes now, without blocking; the
  // number of bytes that went out. A line that fails loses the carrier.
  virtual size_t Push() = 0;
  // Bytes queued and not yet written (0 once the carrier is lost).
  virtual size_t Pending() const = 0;
  // The descriptor to wait on for room to write, or -1.
  virtual int OutputFd() const = 0;
  // Gives the line up as dead (a caller who stopped reading): the queue is
  // dropped and the carrier is lost from now on.
  virtual void Abandon() = 0;
  // True when a received byte waits.
  virtual bool CharReady() = 0;
  // One received byte (0..255); only after CharReady said true (-1 otherwise).
  virtual int ReadChar() = 0;
  // Discards received bytes not yet read.
  virtual void FlushInput() = 0;
  // Releases the channel; nothing when none was opened.
  virtual void Close() = 0;
  // Descriptor to poll for received bytes or hang-up, or -1.
  virtual int PollFd() const = 0;
  // The port of a channel fixed before the visit, which Open serves whatever
  // the modem file says (a connection quarn made itself); 0 when the modem
  // file chooses, as in every kit that has no such channel.
  virtual int16_t FixedPort() const { return 0; }
};

}  // namespace quarn::platform
