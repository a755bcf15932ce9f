// A byte channel to the caller over open descriptors (a socket, a terminal, a
// pipe pair): the working part of LinuxSerialKit. What travels on the wire is
// shaped by a ChannelCodec.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/channelcodec.h"

namespace quarn::platform {

class Channel {
 public:
  // Reads inFd and writes outFd (they may be equal), made non-blocking; their
  // flags are restored when the channel is destroyed, and they are closed then
  // when ownsFds. Queues the codec's greeting. Sockets and pipes are asked to
  // signal every change (SIGIO), so that a carrier test costs no system call
  // while none came.
  Channel(int inFd, int outFd, bool ownsFds, std::unique_ptr<ChannelCodec> codec);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // From now on the carrier is also lost when the DCD line of inFd (a serial
  // port) is down.
  void WatchCarrierLine() { watchDcd_ = true; }
  // A TCP connection: sends without delay until the channel is destroyed.
  void SendWithoutDelay();
  // True once the peer closed, hung up or failed a read or write, or the
  // watched DCD line dropped; polls without blocking to notice it, unless the
  // descriptors are signalled and nothing was signalled since the last poll.
  bool CarrierLost();
  // Queues the wire form of the bytes; past a burst's worth pushes it out.
  // Once the carrier is lost nothing is queued.
  void Send(std::string_view bytes);
  // Writes what is queued as far as the line takes it without blocking; the
  // wire bytes written.
  size_t Push();
  // Wire bytes queued and not yet written.
  size_t Pending() const { return out_.size() - outPos_; }
  // The line is dead: the queue is dropped, the carrier lost.
  void Abandon();
  // True when a received byte waits; reads what is available when none does.
  bool CharReady();
  // The next received byte, or -1 when none waits.
  int ReadChar();
  // Discards received bytes and everything readable now.
  void FlushInput();
  // The descriptor to poll for input, -1 once the carrier is lost.
  int PollFd() const { return lost_ ? -1 : inFd_; }
  // The descriptor to poll for room, -1 once the carrier is lost.
  int OutputFd() const { return lost_ ? -1 : outFd_; }

 private:
  // One non-blocking read into the buffer; the number of wire bytes read.
  size_t Fill();
  void Queue(std::string_view wire);
  // After bytes joined the queue (empty before when `wasEmpty`): pushes a
  // burst's worth, or bytes held long enough.
  void Queued(bool wasEmpty);
  void Lose();
  bool AskForSignals();
  int inFd_, outFd_;
  bool ownsFds_;
  bool outIsSocket_ = false;
  bool watchDcd_ = false;
  bool signalled_ = false;  // the kernel signals every change of the descriptors
  unsigned stirsSeen_ = 0;
  int savedInFlags_ = -1, savedOutFlags_ = -1;
  int savedOwner_ = 0;
  int savedNoDelay_ = -1;
  std::unique_ptr<ChannelCodec> codec_;
  std::string input_;  // received bytes, read from inputPos_ on
  size_t inputPos_ = 0;
  std::string out_;  // wire bytes queued, written from outPos_ on
  size_t outPos_ = 0;
  double queuedSince_ = 0;  // when the oldest byte of the queue came
  bool lost_ = false;
};

}  // namespace quarn::platform
