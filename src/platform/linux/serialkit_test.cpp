// LinuxSerialKit over real descriptors: a socket pair, a TCP connection or a
// pseudo-terminal stands for the board's connection, one end handed to the kit
// (by number, as a device or as standard input and output), the other end the
// caller.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/linux/linux.h"

namespace quarn::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Reads until `count` bytes came, the peer closed, or 5 seconds passed.
std::string ReadFromPeer(int fd, size_t count) {
  std::string got;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
  while (got.size() < count && SteadyClock::now() < deadline) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

void WriteToPeer(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Sends as the door does: queues the bytes, then pushes them out as room comes
// until all went or the line died.
void SendAll(SerialKit& kit, std::string_view bytes) {
  kit.Send(bytes);
  LinuxClock clock;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(30);
  while (kit.Pending() > 0 && !kit.CarrierLost() && SteadyClock::now() < deadline) {
    if (kit.Push() == 0) clock.WaitForRoom(0.1, kit.OutputFd());
  }
}

// Waits (briefly) until the kit sees a received byte.
bool CharArrives(LinuxSerialKit& kit) {
  LinuxClock clock;
  for (int i = 0; i < 50; ++i) {
    if (kit.CharReady()) return true;
    const int fd = kit.PollFd();
    clock.WaitForInput(0.1, std::span<const int>(&fd, 1));
  }
  return false;
}

class HandedOverSocket : public testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // The board hands the connection over on a descriptor above the standard ones.
    ours_ = fcntl(fds[0], F_DUPFD, 20);
    close(fds[0]);
    peer_ = fds[1];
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
  SendAll(kit_, all);
  SendAll(kit_, "\r\n\xff\xff");
  EXPECT_EQ(ReadFromPeer(peer_, 260), all + "\r\n\xff\xff");
  EXPECT_FALSE(kit_.CarrierLost());
}

TEST_F(HandedOverSocket, ASendLargerThanTheSocketWaitsForRoom) {
  std::string big(4 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  std::string received;
  std::thread reader([&] { received = ReadFromPeer(peer_, big.size()); });
  SendAll(kit_, big);
  reader.join();
  EXPECT_TRUE(received == big) << "received " << received.size() << " bytes";
}

TEST_F(HandedOverSocket, ReceivesBytesAndFlushesThem) {
  EXPECT_FALSE(kit_.CharReady());
  EXPECT_EQ(kit_.PollFd(), ours_);
  WriteToPeer(peer_, std::string("a\0\xff\r", 4));
  ASSERT_TRUE(CharArrives(kit_));
  EXPECT_EQ(kit_.ReadChar(), 'a');
  EXPECT_EQ(kit_.ReadChar(), 0);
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
  EXPECT_TRUE(kit_.CarrierLost());
  EXPECT_EQ(kit_.PollFd(), -1);
  EXPECT_FALSE(kit_.CharReady());
  const auto start = SteadyClock::now();
  SendAll(kit_, std::string(8 << 20, 'x'));
  EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(2));
}

// The carrier test looks at the socket only when the kernel signalled a change:
// input that came and was taken, or output queued, must not hide a later hang-up.
TEST_F(HandedOverSocket, AHangUpAfterInputOrMidBurstIsNoticedAtTheNextTest) {
  for (const bool midBurst : {false, true}) {
    SCOPED_TRACE(midBurst ? "mid-burst" : "after input");
    if (peer_ < 0) SetUp();
    EXPECT_FALSE(kit_.CarrierLost());
    WriteToPeer(peer_, "k");
    ASSERT_TRUE(CharArrives(kit_));
    EXPECT_EQ(kit_.ReadChar(), 'k');
    EXPECT_FALSE(kit_.CarrierLost());
    EXPECT_FALSE(kit_.CarrierLost());
    if (midBurst) {
      kit_.Send(std::string(1000, 'x'));  // less than a burst: still queued
      EXPECT_GT(kit_.Pending(), 0u);
    }
    ClosePeer();
    EXPECT_TRUE(kit_.CarrierLost());
    EXPECT_EQ(kit_.Pending(), 0u);
    kit_.Close();
  }
}

TEST_F(HandedOverSocket, APeerClosingDuringALongSendEndsIt) {
  std::thread caller([&] {
    ReadFromPeer(peer_, 100000);
    ClosePeer();
  });
  const auto start = SteadyClock::now();
  SendAll(kit_, std::string(64 << 20, 'x'));
  caller.join();
  EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(kit_.CarrierLost());
}

TEST_F(HandedOverSocket, CloseReleasesTheDescriptor) {
  kit_.Close();
  EXPECT_EQ(fcntl(ours_, F_GETFD), -1);
  EXPECT_EQ(ReadFromPeer(peer_, 1), "");  // the caller sees the end
  SendAll(kit_, "after close");
  EXPECT_FALSE(kit_.CarrierLost());
  EXPECT_EQ(kit_.PollFd(), -1);
}

TEST(LinuxSerialKit, SessionsThatReachNoCaller) {
  struct Case {
    int16_t port, useFossil;
    const char* what;
  } cases[] = {
      {0, 0, "local session"},
      {0, 1, "local session despite FOSSIL"},
      {999, 0, "descriptor not open"},
      {2, 0, "serial device missing"},
      {1000, 0, "COM3 base address, device missing"},
  };
  ASSERT_EQ(fcntl(999, F_GETFD), -1);
  for (const Case& c : cases) {
    StdioRole role;
    LinuxSerialKit kit(role, "/nonexistent-quarn-dir/ttyS");
    ModemSettings settings;
    settings.port = c.port;
    settings.useFossil = c.useFossil;
    int16_t irq = 4;
    kit.Open(settings, irq);
    SendAll(kit, "nobody hears this");
    EXPECT_EQ(irq, 4) << c.what;
    EXPECT_FALSE(kit.CarrierLost()) << c.what;
    EXPECT_FALSE(kit.CharReady()) << c.what;
    EXPECT_EQ(kit.PollFd(), -1) << c.what;
    EXPECT_FALSE(role.callerChannel) << c.what;
    kit.FlushInput();
    kit.Close();
  }
}

// Standard streams closed when the program started hold /dev/null by now: the
// stdio channel takes them for closed, as a FOSSIL driver that refused.
TEST(LinuxSerialKit, StandardStreamsClosedAtStartAreNoChannel) {
  for (const bool inputOpen : {false, true}) {
    StdioRole role;
    role.inputOpen = inputOpen;
    role.outputOpen = !inputOpen;
    LinuxSerialKit kit(role);
    ModemSettings settings;
    settings.port = 1;
    settings.useFossil = 1;
    int16_t irq = 4;
    kit.Open(settings, irq);
    EXPECT_EQ(irq, 0);
    EXPECT_TRUE(role.callerChannel);
    EXPECT_EQ(kit.PollFd(), -1);
  }
}

// In a child whose descriptors 0 and 1 are closed: they are noted as closed and
// get /dev/null, so a pipe opened later lands elsewhere. 0 = all held.
int ClosedStreamsChild() {
  close(STDIN_FILENO);
  close(STDOUT_FILENO);
  const StandardStreams noted = NoteStandardStreams();
  if (noted.open[0] || noted.open[1] || !noted.open[2]) return 1;
  struct stat null, st;
  if (stat("/dev/null", &null) != 0) return 2;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    if (fstat(fd, &st) != 0 || st.st_rdev != null.st_rdev) return 3;
  }
  int fds[2];
  if (pipe(fds) != 0 || fds[0] < 3 || fds[1] < 3) return 4;
  return 0;
}

TEST(NoteStandardStreams, ClosedOnesAreNotedAndFilled) {
  const pid_t pid = fork();
  if (pid == 0) _exit(ClosedStreamsChild());
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Descriptors the program opened itself (close-on-exec, as all of its own are,
// such as the hang-up wake-up pipe) were not handed over by the board: a modem
// file naming one gets a session that reaches no caller, and our pipe stays
// untouched (a byte in it would wake every later wait at once).
TEST(LinuxSerialKit, ItsOwnDescriptorsAreNoChannel) {
  int low[2];
  ASSERT_EQ(pipe2(low, O_NONBLOCK), 0);
  // Above the port numbers 1-4, which name serial devices.
  const int pipeFds[2] = {fcntl(low[0], F_DUPFD_CLOEXEC, 20), fcntl(low[1], F_DUPFD_CLOEXEC, 20)};
  close(low[0]);
  close(low[1]);
  for (const int fd : pipeFds) {
    StdioRole role;
    LinuxSerialKit kit(role);
    ModemSettings settings;
    settings.port = static_cast<int16_t>(fd);
    int16_t irq = 4;
    kit.Open(settings, irq);
    SendAll(kit, "nobody hears this");
    EXPECT_EQ(irq, 4) << fd;
    EXPECT_FALSE(kit.CarrierLost()) << fd;
    EXPECT_EQ(kit.PollFd(), -1) << fd;
    kit.Close();
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "closed by the kit: " << fd;
  }
  char byte;
  EXPECT_EQ(read(pipeFds[0], &byte, 1), -1);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

// A connected TCP pair on the loopback address of the family: the accepted end
// (moved above the standard descriptors) and the caller's end; -1s when the
// family has no loopback here.
std::pair<int, int> TcpPair(int family) {
  const int listener = socket(family, SOCK_STREAM, 0);
  if (listener < 0) return {-1, -1};
  struct sockaddr_storage address = {};
  socklen_t length;
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<struct sockaddr_in*>(&address);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof *v4;
  } else {
    auto* v6 = reinterpret_cast<struct sockaddr_in6*>(&address);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_loopback;
    length = sizeof *v6;
  }
  auto* any = reinterpret_cast<struct sockaddr*>(&address);
  int caller = -1, accepted = -1;
  if (bind(listener, any, length) == 0 && listen(listener, 1) == 0 &&
      getsockname(listener, any, &length) == 0) {
    caller = socket(family, SOCK_STREAM, 0);
    if (connect(caller, any, length) == 0) accepted = accept(listener, nullptr, nullptr);
  }
  close(listener);
  if (accepted < 0) {
    if (caller >= 0) close(caller);
    return {-1, -1};
  }
  const int ours = fcntl(accepted, F_DUPFD, 20);
  close(accepted);
  return {ours, caller};
}

TEST(LinuxSerialKit, ATcpConnectionSpeaksTelnet) {
  for (const int family : {AF_INET, AF_INET6}) {
    const auto [ours, caller] = TcpPair(family);
    if (ours < 0) continue;  // no IPv6 loopback on this machine
    StdioRole role;
    LinuxSerialKit kit(role);
    ModemSettings settings;
    settings.port = static_cast<int16_t>(ours);
    int16_t irq = 0;
    kit.Open(settings, irq);
    EXPECT_EQ(irq, kFossilSignature);
    SendAll(kit,
            "a\xff"
            "b");
    // The announcement comes first, then our bytes with 255 doubled.
    EXPECT_EQ(ReadFromPeer(caller, 10),
              "\xff\xfb\x01\xff\xfb\x03"
              "a\xff\xff"
              "b");

    // The client's answers, a request, a window size and an Enter as CR NUL.
    WriteToPeer(caller, std::string("\xff\xfd\x01\xff\xfd\x03\xff\xfd\x18"
                                    "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"
                                    "X\r\0\xff\xff",
                                    23));
    std::string keys;
    while (keys.size() < 3 && CharArrives(kit)) keys += static_cast<char>(kit.ReadChar());
    EXPECT_EQ(keys, "X\r\xff");
    EXPECT_FALSE(kit.CharReady());
    SendAll(kit, "");  // the answer waits in the queue with the output
    EXPECT_EQ(ReadFromPeer(caller, 3), "\xff\xfc\x18") << "the request is refused";
    close(caller);
    EXPECT_TRUE(kit.CarrierLost());
    kit.Close();
  }
}

// A board that speaks telnet itself hands the door a plain TCP stream.
TEST(LinuxSerialKit, RawBytesOnATcpConnection) {
  const auto [ours, caller] = TcpPair(AF_INET);
  ASSERT_GE(ours, 0);
  StdioRole role;
  LinuxSerialKit kit(role);
  kit.SetRaw(true);
  ModemSettings settings;
  settings.port = static_cast<int16_t>(ours);
  int16_t irq = 0;
  kit.Open(settings, irq);
  EXPECT_EQ(irq, kFossilSignature);
  SendAll(kit,
          "a\xff"
          "b");
  EXPECT_EQ(ReadFromPeer(caller, 3),
            "a\xff"
            "b")
      << "no greeting, 255 sent once";
  WriteToPeer(caller, "\xff\xfd\x01X\r");
  std::string keys;
  while (keys.size() < 5 && CharArrives(kit)) keys += static_cast<char>(kit.ReadChar());
  EXPECT_EQ(keys, "\xff\xfd\x01X\r") << "every byte is a key";
  close(caller);
  EXPECT_TRUE(kit.CarrierLost());
  kit.Close();
}

// A listener on the loopback address: its descriptor and port.
std::pair<int, uint16_t> Listening() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  auto* any = reinterpret_cast<struct sockaddr*>(&address);
  if (bind(listener, any, length) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, any, &length) != 0) {
    close(listener);
    return {-1, 0};
  }
  return {listener, ntohs(address.sin_port)};
}

TEST(ConnectTo, TheConnectionServesTheCallerWhateverTheModemFileSays) {
  const auto [listener, port] = Listening();
  ASSERT_GE(listener, 0);
  const Connection made = ConnectTo("127.0.0.1", port, 5);
  ASSERT_EQ(made.error, "");
  EXPECT_GE(made.fd, 5);
  EXPECT_TRUE(fcntl(made.fd, F_GETFD) & FD_CLOEXEC) << "ours, not a board's";
  const int board = accept(listener, nullptr, nullptr);
  close(listener);
  StdioRole role;
  {
    LinuxSerialKit kit(role);
    kit.UseConnection(made.fd);
    EXPECT_EQ(kit.FixedPort(), made.fd);
    ModemSettings local;  // port 0: the modem file says local
    int16_t irq = 0;
    kit.Open(local, irq);
    EXPECT_EQ(irq, kFossilSignature);
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(getsockopt(made.fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_EQ(noDelay, 1) << "sent without delay, as every TCP channel";
    SendAll(kit, "hi");
    EXPECT_EQ(ReadFromPeer(board, 8), "\xff\xfb\x01\xff\xfb\x03hi") << "telnet, as on any TCP";
    kit.Close();
  }
  EXPECT_EQ(fcntl(made.fd, F_GETFD), -1) << "the kit closed it";
  EXPECT_EQ(ReadFromPeer(board, 1), "");
  close(board);
}

TEST(ConnectTo, AnAddressThatDoesNotAnswerIsOneReason) {
  const auto [listener, port] = Listening();
  ASSERT_GE(listener, 0);
  close(listener);  // nobody listens there now
  const Connection refused = ConnectTo("127.0.0.1", port, 5);
  EXPECT_EQ(refused.fd, -1);
  EXPECT_EQ(refused.error, "Connection refused");
  const Connection unknown = ConnectTo("no-such-host.invalid", 23, 5);
  EXPECT_EQ(unknown.fd, -1);
  EXPECT_NE(unknown.error, "");
  EXPECT_EQ(unknown.error.find('\n'), std::string::npos);
}

struct Pty {
  int master = -1;
  std::string slavePath;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slavePath = ptsname(master);
  }
  ~Pty() { CloseMaster(); }
  void CloseMaster() {
    if (master >= 0) close(master);
    master = -1;
  }
};

bool SameModes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && cfgetospeed(&a) == cfgetospeed(&b);
}

// A pseudo-terminal stands in for a serial line, handed over by descriptor or
// opened as COM2 (by number and by base address): raw, with the modem file's
// settings, exact bytes both ways, the modes put back by Close, and the
// carrier lost when the other side hangs up.
TEST(LinuxSerialKit, ATerminalLineIsRawWithTheModemSettings) {
  enum How { kDescriptor, kComPort, kBaseAddress };
  for (const How how : {kDescriptor, kComPort, kBaseAddress}) {
    SCOPED_TRACE(how);
    Pty pty;
    ASSERT_FALSE(pty.slavePath.empty());
    const int observer = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
    struct termios found;
    ASSERT_EQ(tcgetattr(observer, &found), 0);
    ASSERT_TRUE(found.c_lflag & ICANON) << "a new terminal starts cooked";

    const std::filesystem::path dir = testing::TempDir() + "quarn-com-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir / "ttyS1");
    std::filesystem::create_symlink(pty.slavePath, dir / "ttyS1");
    StdioRole role;
    LinuxSerialKit kit(role, (dir / "ttyS").string());
    ModemSettings settings;
    settings.port = how == kComPort ? 2 : how == kBaseAddress ? 760 : 0;
    if (how == kDescriptor) settings.port = static_cast<int16_t>(fcntl(observer, F_DUPFD, 20));
    settings.baud = 2400;
    settings.dataBits = 7;
    settings.parity = 2;
    settings.stopBits = 2;
    int16_t irq = 0;
    kit.Open(settings, irq);
    EXPECT_EQ(irq, kFossilSignature);

    struct termios during;
    ASSERT_EQ(tcgetattr(observer, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ(cfgetospeed(&during), B2400);
    EXPECT_TRUE(during.c_cflag & CSTOPB);  // (a pseudo-terminal keeps 8 bits, no parity)

    SendAll(kit, "a\r\n\xff");
    EXPECT_EQ(ReadFromPeer(pty.master, 4), "a\r\n\xff") << "no output processing";
    WriteToPeer(pty.master, "x\r\xff");
    std::string keys;
    while (keys.size() < 3 && CharArrives(kit)) keys += static_cast<char>(kit.ReadChar());
    EXPECT_EQ(keys, "x\r\xff") << "no input translation, no echo";
    EXPECT_FALSE(kit.CarrierLost());

    kit.Close();
    struct termios after;
    ASSERT_EQ(tcgetattr(observer, &after), 0);
    EXPECT_TRUE(SameModes(after, found));

    // Close released the handed-over descriptor: the board hands it over again.
    if (how == kDescriptor) settings.port = static_cast<int16_t>(fcntl(observer, F_DUPFD, 20));
    kit.Open(settings, irq);
    EXPECT_FALSE(kit.CarrierLost());
    pty.CloseMaster();
    EXPECT_TRUE(kit.CarrierLost()) << "a hung-up terminal is a lost carrier";
    SendAll(kit, std::string(1 << 20, 'x'));  // returns: nothing is sent on a dead line
    kit.Close();
    close(observer);
    std::filesystem::remove_all(dir);
  }
}

// The stdio channel takes over the process's own standard streams, so it runs
// in a child whose stdin and stdout are one end of a socket pair, or one open
// pseudo-terminal (as a shell hands it over: both share one open file), or a
// TCP connection (which speaks telnet there too).
TEST(LinuxSerialKit, FossilModeUsesStandardInputAndOutput) {
  enum Kind { kSocketPair, kTerminal, kTcp };
  for (const Kind kind : {kSocketPair, kTerminal, kTcp}) {
    const bool terminal = kind == kTerminal;
    SCOPED_TRACE(kind == kTcp ? "tcp" : terminal ? "terminal" : "socket pair");
    int ours = -1, theirs = -1;
    Pty pty;
    if (terminal) {
      ours = pty.master;
      theirs = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
    } else if (kind == kTcp) {
      std::tie(theirs, ours) = TcpPair(AF_INET);
      ASSERT_GE(ours, 0);
    } else {
      int fds[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      ours = fds[0];
      theirs = fds[1];
    }
    ASSERT_GE(theirs, 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(theirs, STDIN_FILENO);
      dup2(theirs, STDOUT_FILENO);
      close(theirs);
      struct termios before = {};
      const bool tty = tcgetattr(STDIN_FILENO, &before) == 0;
      StdioRole role;
      LinuxSerialKit kit(role);
      ModemSettings settings;
      settings.port = 1;
      settings.useFossil = 1;
      int16_t irq = 0;
      kit.Open(settings, irq);
      if (irq != kFossilSignature || !role.callerChannel) _exit(1);
      SendAll(kit, "ready\r\n");
      std::string keys;
      while (keys.size() < 2 && CharArrives(kit)) keys += static_cast<char>(kit.ReadChar());
      SendAll(kit, "got " + keys);
      kit.Close();
      struct termios after = {};
      if (tty && (tcgetattr(STDIN_FILENO, &after) != 0 || !SameModes(after, before))) _exit(2);
      for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        if (fcntl(fd, F_GETFL) & O_NONBLOCK) _exit(3);  // the board's streams left blocking
      }
      _exit(0);
    }
    close(theirs);
    // Exactly our bytes: no CR added before the LF, no echo of the keys.
    const std::string greeting = kind == kTcp ? "\xff\xfb\x01\xff\xfb\x03" : "";
    EXPECT_EQ(ReadFromPeer(ours, greeting.size() + 7), greeting + "ready\r\n");
    WriteToPeer(ours, "Q\r");
    EXPECT_EQ(ReadFromPeer(ours, 6), "got Q\r");
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    if (!terminal) close(ours);
  }
}

// A drop file names the board's descriptor; a number that the modem file
// would take for another channel is moved to one it takes as a descriptor.
TEST(HandedOverPort, ANumberOfAnotherChannelGetsACopy) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int usable = fcntl(fds[0], F_DUPFD, 40);
  EXPECT_EQ(HandedOverPort(usable), usable);
  for (const int taken : {744, 1016}) {  // COM base addresses name serial devices
    ASSERT_EQ(dup2(fds[0], taken), taken);
    const int port = HandedOverPort(taken);
    EXPECT_GE(port, 5);
    EXPECT_NE(port, taken);
    struct stat a, b;
    ASSERT_EQ(fstat(taken, &a), 0);
    ASSERT_EQ(fstat(port, &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(fcntl(port, F_GETFD) & FD_CLOEXEC, 0);  // inherited like the original
    close(port);
    close(taken);
  }
  const int ours = fcntl(fds[0], F_DUPFD_CLOEXEC, 40);
  EXPECT_EQ(HandedOverPort(ours), -1);  // our own, no board's
  EXPECT_EQ(HandedOverPort(999), -1);   // not open
  for (const int fd : {fds[0], fds[1], usable, ours}) close(fd);
}

}  // namespace
}  // namespace quarn::platform
