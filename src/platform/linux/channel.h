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
  // when ownsFds. Sends the codec's greeting.
  Channel(int inFd, int outFd, bool ownsFds, std::unique_ptr<ChannelCodec> codec);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // From now on the carrier is also lost when the DCD line of inFd (a serial
  // port) is down; a wait for room then looks at it several times a second.
  void WatchCarrierLine() { watchDcd_ = true; }
  // True once the peer closed, hung up or failed a read or write, or the
  // watched DCD line dropped; polls without blocking to notice it.
  bool CarrierLost();
  // Writes every byte in order, waiting for room while the carrier is up (a
  // hang-up signal ends the wait); once the carrier is lost nothing is sent.
  void Send(std::string_view bytes);
  // True when a received byte waits; reads what is available when none does.
  bool CharReady();
  // The next received byte, or -1 when none waits.
  int ReadChar();
  // Discards received bytes and everything readable now.
  void FlushInput();
  // The descriptor to poll for input, -1 once the carrier is lost.
  int PollFd() const { return lost_ ? -1 : inFd_; }

 private:
  // One non-blocking read into the buffer; the number of wire bytes read.
  size_t Fill();
  void WriteWire(std::string_view wire);
  bool WaitWritable();
  int inFd_, outFd_;
  bool ownsFds_;
  bool outIsSocket_ = false;
  bool watchDcd_ = false;
  int savedInFlags_ = -1, savedOutFlags_ = -1;
  std::unique_ptr<ChannelCodec> codec_;
  std::string input_;  // received bytes, read from inputPos_ on
  size_t inputPos_ = 0;
  bool lost_ = false;
};

}  // namespace quarn::platform
