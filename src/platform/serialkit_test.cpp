// LinuxSerialKit over real descriptors: a socket pair stands for the board's
// connection, one end handed to the kit by number, the other end the caller.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/linux.h"

namespace quarn::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Reads until `count` bytes came, the peer closed, or 5 seconds passed.
std::string ReadFromPeer(int fd, size_t count) {
  // Asks for no more than is still missing, so bytes beyond `count` stay in the socket for the
  // next call.
  std::string got;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
  while (got.size() < count && SteadyClock::now() < deadline) {
    struct pollfd p = {fd, POLLIN, 0};
    // The short poll brings the loop back to the deadline check even when nothing arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// A failed ASSERT leaves only this helper; the calling test runs on, marked as failed.
void WriteToPeer(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Waits (briefly) until the kit sees a received byte.
bool CharArrives(LinuxSerialKit& kit) {
  LinuxClock clock;
  for (int i = 0; i < 50; ++i) {
    if (kit.CharReady()) return true;
    // Asked again in each round, since the descriptor becomes -1 once the carrier is lost.
    const int fd = kit.PollFd();
    clock.WaitForInput(0.1, std::span<const int>(&fd, 1));
  }
  return false;
}

// Each test starts with the kit open on one end of the pair and plays the caller on peer_. The kit
// closes ours_ itself, so TearDown closes only the kit and the peer.
class HandedOverSocket : public testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // The board hands the connection over on a descriptor above the standard ones.
    ours_ = fcntl(fds[0], F_DUPFD, 20);
    // Leaves the duplicate as the one descriptor for our end, so that closing it ends the
    // connection for the peer.
    close(fds[0]);
    peer_ = fds[1];
    // A number from 20 up is clear of ports 1 to 4, which Open would take for serial devices.
    settings_.port = static_cast<int16_t>(ours_);
    kit_.Open(settings_, irq_);
    kit_.SetWatch(1);
  }
  void TearDown() override {
    kit_.Close();
    if (peer_ >= 0) close(peer_);
  }
  void ClosePeer() {
    close(peer_);
    // Keeps TearDown from closing the same number a second time.
    peer_ = -1;
  }

  StdioRole role_;
  LinuxSerialKit kit_{role_};
  ModemSettings settings_;
  int16_t irq_ = 0;
  int ours_ = -1, peer_ = -1;
};

TEST_F(HandedOverSocket, OpensNonBlockingAndSendsEveryByteExactly) {
  EXPECT_EQ(irq_, kFossilSignature);
  EXPECT_FALSE(role_.callerChannel);
  EXPECT_TRUE(fcntl(ours_, F_GETFL) & O_NONBLOCK);
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  kit_.Send(all);
  kit_.Send("\r\n\xff\xff");
  // 256 values and 4 more make 260. The 255s must arrive single: this channel is raw, without
  // telnet doubling.
  EXPECT_EQ(ReadFromPeer(peer_, 260), all + "\r\n\xff\xff");
  EXPECT_FALSE(kit_.CarrierLost());
}

TEST_F(HandedOverSocket, ASendLargerThanTheSocketWaitsForRoom) {
  std::string big(4 << 20, '\0');
  // The pattern repeats every 251 bytes, so a lost or repeated block of 4096 shifts it by 80 and
  // shows up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  std::string received;
  // The peer must read while the send runs, as 4 MiB is more than the socket is expected to hold.
  // `received` is looked at only after the join.
  std::thread reader([&] { received = ReadFromPeer(peer_, big.size()); });
  kit_.Send(big);
  reader.join();
  // Compared as a bool so that a failure prints the length and not megabytes of data.
  EXPECT_TRUE(received == big) << "received " << received.size() << " bytes";
}

TEST_F(HandedOverSocket, ReceivesBytesAndFlushesThem) {
  EXPECT_FALSE(kit_.CharReady());
  EXPECT_EQ(kit_.PollFd(), ours_);
  // The explicit length keeps the zero byte, which would otherwise end the string after one
  // character.
  WriteToPeer(peer_, std::string("a\0\xff\r", 4));
  ASSERT_TRUE(CharArrives(kit_));
  EXPECT_EQ(kit_.ReadChar(), 'a');
  EXPECT_EQ(kit_.ReadChar(), 0);
  // 255 must come back as a positive number, distinct from the -1 that means no byte waits.
  EXPECT_EQ(kit_.ReadChar(), 255);
  EXPECT_EQ(kit_.ReadChar(), 13);
  EXPECT_FALSE(kit_.CharReady());
  EXPECT_EQ(kit_.ReadChar(), -1);

  WriteToPeer(peer_, "type-ahead");
  ASSERT_TRUE(CharArrives(kit_));
  kit_.FlushInput();  // the buffered byte and what still waits in the socket
  EXPECT_FALSE(kit_.CharReady());
  WriteToPeer(peer_, "k");
  ASSERT_TRUE(CharArrives(kit_));
  EXPECT_EQ(kit_.ReadChar(), 'k');
}

TEST_F(HandedOverSocket, CarrierIsLostWhenThePeerClosesAndSendsNeverBlockThen) {
  ClosePeer();
  // The loss must be noticed on asking, with no read or send before it.
  EXPECT_TRUE(kit_.CarrierLost());
  EXPECT_EQ(kit_.PollFd(), -1);
  EXPECT_FALSE(kit_.CharReady());
  const auto start = SteadyClock::now();
  kit_.Send(std::string(8 << 20, 'x'));
  EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(2));
}

TEST_F(HandedOverSocket, APeerClosingDuringALongSendEndsIt) {
  std::thread caller([&] {
    // The caller takes 100000 bytes of 64 MiB and goes, so the send is still under way when the
    // peer closes.
    ReadFromPeer(peer_, 100000);
    ClosePeer();
  });
  const auto start = SteadyClock::now();
  kit_.Send(std::string(64 << 20, 'x'));
  // The thread changes peer_, so it must have ended before TearDown reads it.
  caller.join();
  EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(kit_.CarrierLost());
}

TEST_F(HandedOverSocket, CloseReleasesTheDescriptor) {
  kit_.Close();
  EXPECT_EQ(fcntl(ours_, F_GETFD), -1);
  EXPECT_EQ(ReadFromPeer(peer_, 1), "");  // the caller sees the end
  kit_.Send("after close");
  // Having no channel is not a lost carrier: only an open channel or a hang-up signal reports one.
  EXPECT_FALSE(kit_.CarrierLost());
  EXPECT_EQ(kit_.PollFd(), -1);
}

// Port 0 returns before the FOSSIL setting is looked at, 999 fails the check for an open
// descriptor, and 2 and 1000 count as serial devices.
TEST(LinuxSerialKit, SessionsThatReachNoCaller) {
  struct Case {
    int16_t port, useFossil;
    const char* what;
  } cases[] = {
      {0, 0, "local session"},         {0, 1, "local session despite FOSSIL"},
      {999, 0, "descriptor not open"}, {2, 0, "serial device"},
      {1000, 0, "COM3 base address"},
  };
  ASSERT_EQ(fcntl(999, F_GETFD), -1);
  for (const Case& c : cases) {
    StdioRole role;
    LinuxSerialKit kit(role);
    ModemSettings settings;
    settings.port = c.port;
    settings.useFossil = c.useFossil;
    // Any value but the signature would do: it must still be there after Open.
    int16_t irq = 4;
    kit.Open(settings, irq);
    kit.Send("nobody hears this");
    EXPECT_EQ(irq, 4) << c.what;
    EXPECT_FALSE(kit.CarrierLost()) << c.what;
    EXPECT_FALSE(kit.CharReady()) << c.what;
    EXPECT_EQ(kit.PollFd(), -1) << c.what;
    EXPECT_FALSE(role.callerChannel) << c.what;
    kit.FlushInput();
    kit.Close();
  }
}

// The stdio channel takes over the process's own standard streams, so it runs
// in a child whose stdin and stdout are one end of a socket pair.
TEST(LinuxSerialKit, FossilModeUsesStandardInputAndOutput) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // Leaves the parent with the only copy of the caller's end.
    close(fds[0]);
    dup2(fds[1], STDIN_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    StdioRole role;
    LinuxSerialKit kit(role);
    ModemSettings settings;
    // With FOSSIL on, port 1 means standard input and output and not a serial device.
    settings.port = 1;
    settings.useFossil = 1;
    int16_t irq = 0;
    kit.Open(settings, irq);
    // The exit code tells the parent which step failed. _exit skips the test framework's cleanup
    // and the flushing of inherited stdio buffers into the socket.
    if (irq != kFossilSignature || !role.callerChannel) _exit(1);
    kit.Send("ready\r\n");
    if (!CharArrives(kit)) _exit(2);
    const int key = kit.ReadChar();
    kit.Send(std::string("got ") + static_cast<char>(key));
    kit.Close();
    _exit(0);
  }
  // With this copy left open, the parent would not see the end of the stream if the child died
  // early.
  close(fds[1]);
  // Waiting for this line first makes sure the child has opened its channel before the key is
  // sent.
  EXPECT_EQ(ReadFromPeer(fds[0], 7), "ready\r\n");
  WriteToPeer(fds[0], "Q");
  EXPECT_EQ(ReadFromPeer(fds[0], 5), "got Q");
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(fds[0]);
}

}  // namespace
}  // namespace quarn::platform
