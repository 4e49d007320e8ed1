// Lines behind the UARTs: configuration, descriptors and serial devices.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/devices/ports.h"
#include "platform/devices/uart.h"
#include "platform/lines/descriptor_kind.h"
#include "platform/lines/line_config.h"
#include "platform/lines/line_fd.h"
#include "platform/lines/line_tty.h"
#include "tests/platform/platform_fixture.h"
#include "tests/support/platform/loopback.h"
#include "tests/support/platform/pty.h"

namespace {

// A UART at COM1's address, for the tests that put one over a descriptor line.
constexpr uint16_t kUartBase = 0x3F8;
uint16_t Reg(pc::UartReg r) {
  return uint16_t(kUartBase + uint16_t(r));
}

class LineTest : public PlatformTest {
 protected:
  void TearDown() override {
    pc::RemoveSerialHardware();
    for (int i = 1; i <= 16; ++i) unsetenv(("VOXA_COM" + std::to_string(i)).c_str());
    PlatformTest::TearDown();
  }
  // Lets the line move bytes (it looks at its descriptors at most every 200 us).
  static void Pump(pc::FdLine& line) {
    for (int i = 0; i < 50 && !line.Service(); ++i) usleep(300);
  }
};

TEST_F(LineTest, SettingsAreStdioDescriptorsOrDevicePaths) {
  struct Case {
    const char* text;
    bool ok;
    pc::LineSetting::Kind kind;
  };
  const Case cases[] = {
      {"", true, pc::LineSetting::Kind::Stdio},
      {"stdio", true, pc::LineSetting::Kind::Stdio},
      {"fd:0", true, pc::LineSetting::Kind::Fd},
      {"/dev/ttyS0", true, pc::LineSetting::Kind::Device},
      {"fd:", false, {}},
      {"fd:3x", false, {}},
      {"fd:999", false, {}},
      {"ttyS0", false, {}},
      {"STDIO", false, {}},
  };
  for (const Case& c : cases) {
    pc::LineSetting s;
    std::string error;
    EXPECT_EQ(pc::ParseLineSetting(c.text, s, error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(s.kind, c.kind) << c.text;
    } else {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
}

TEST_F(LineTest, EachPortNumberHasItsVariableAndHigherNumbersShareAddresses) {
  EXPECT_TRUE(pc::PortUsesStandardIo(1));  // the default
  setenv("VOXA_COM2", "fd:0", 1);
  setenv("VOXA_COM7", "/dev/null", 1);  // port 7 uses port 3's address
  EXPECT_FALSE(pc::PortUsesStandardIo(2));
  EXPECT_FALSE(pc::PortUsesStandardIo(6));
  EXPECT_FALSE(pc::PortUsesStandardIo(3));
  EXPECT_EQ(pc::LineSettingForComPort(3).path, "/dev/null");
  EXPECT_TRUE(pc::PortUsesStandardIo(4));
  EXPECT_FALSE(pc::PortUsesStandardIo(17));
}

TEST_F(LineTest, UnusableSettingLeavesNoUartAtThatAddress) {
  setenv("VOXA_COM2", "fd:nope", 1);
  testing::internal::CaptureStderr();
  pc::FitSerialHardware();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("VOXA_COM2"), std::string::npos);
  EXPECT_EQ(pc::inb(0x2F8 + 5), 0xFF);
  EXPECT_NE(pc::inb(0x3F8 + 5), 0xFF);
}

TEST_F(LineTest, DescriptorLineHoldsOutputWhileTheFarEndDoesNotRead) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  {
    pc::FdLine line(sv[0], sv[0]);
    line.Activate();
    EXPECT_TRUE(line.Carrier());
    size_t put = 0;
    for (int round = 0; round < 200 && line.CanAccept(); ++round) {
      while (line.CanAccept() && put < 10000000) {
        line.Put(uint8_t(put % 251));
        ++put;
      }
      Pump(line);
    }
    EXPECT_FALSE(line.CanAccept());
    EXPECT_FALSE(line.ClearToSend());
    // The far end reads everything: every byte arrives, in order.
    std::string got;
    char buf[65536];
    while (got.size() < put) {
      Pump(line);
      struct pollfd p {
        sv[1], POLLIN, 0
      };
      if (poll(&p, 1, 1000) <= 0) break;
      ssize_t n = read(sv[1], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    ASSERT_EQ(got.size(), put);
    size_t wrong = 0;
    for (size_t i = 0; i < put; ++i) wrong += uint8_t(got[i]) != uint8_t(i % 251);
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(line.CanAccept());
    close(sv[1]);
    Pump(line);
    EXPECT_FALSE(line.Carrier());
  }
  close(sv[0]);
}

// Between its register accesses the UART looks at a descriptor line only when the line moved:
// a byte that came and a far end that went still show in LSR, RBR and IIR after the next
// safe points, without a look at MSR.
TEST_F(LineTest, UartFollowsADescriptorLineAtItsSafePoints) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  {
    pc::FdLine line(sv[0], sv[0]);
    pc::Uart uart(kUartBase, 4, nullptr, &line);
    uart.Out(Reg(pc::UartReg::IntEnable), pc::kIerReceived | pc::kIerModemStatus);
    uart.In(Reg(pc::UartReg::ModemStatus));  // the change flags of the start
    auto safePointsUntil = [&](auto done) {
      for (int i = 0; i < 20000 && !done(); ++i) {
        pc::SafePoint();
        usleep(100);
      }
    };
    ASSERT_EQ(write(sv[1], "xy", 2), 2);
    safePointsUntil(
        [&] { return (uart.In(Reg(pc::UartReg::LineStatus)) & pc::kLsrDataReady) != 0; });
    EXPECT_EQ(uart.In(Reg(pc::UartReg::Data)), 'x');
    // The second byte was waiting on the line: it is in the register as soon as the first left.
    EXPECT_TRUE(uart.In(Reg(pc::UartReg::LineStatus)) & pc::kLsrDataReady);
    EXPECT_EQ(uart.In(Reg(pc::UartReg::Data)), 'y');
    EXPECT_EQ(uart.In(Reg(pc::UartReg::IntId)), pc::kIirNonePending);

    close(sv[1]);
    safePointsUntil([&] { return uart.In(Reg(pc::UartReg::IntId)) == pc::kIirModemStatus; });
    EXPECT_EQ(uart.In(Reg(pc::UartReg::IntId)), pc::kIirModemStatus);
    uint8_t msr = uart.In(Reg(pc::UartReg::ModemStatus));
    EXPECT_FALSE(msr & pc::kMsrDcd);
    EXPECT_TRUE(msr & pc::kMsrDeltaDcd);
  }
  close(sv[0]);
}

// Writes to a socket whose far end reads nothing until it takes no more; returns the bytes.
size_t FillTowardTheFarEnd(int fd) {
  EXPECT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
  char fill[4096] = {};
  size_t filled = 0;
  for (ssize_t n; (n = write(fd, fill, sizeof fill)) > 0;) filled += size_t(n);
  return filled;
}

// A byte sent skips the UART's look at the line unless the line moved its count: the byte
// that fills a descriptor line must move it, so CTS drops in MSR with that byte taken, not a
// byte later when the line refuses one.
TEST_F(LineTest, UartSeesCtsDropWithTheByteThatFillsADescriptorLine) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  {
    pc::FdLine line(sv[0], sv[0]);
    pc::Uart uart(kUartBase, 4, nullptr, &line);
    uart.Out(Reg(pc::UartReg::IntEnable), pc::kIerModemStatus);
    // The far end reads nothing and its socket is full: nothing the line holds leaves.
    FillTowardTheFarEnd(sv[0]);
    ASSERT_TRUE(uart.In(Reg(pc::UartReg::ModemStatus)) & pc::kMsrCts);
    size_t sent = 0;
    uint8_t msr = 0;
    do {
      uart.Out(Reg(pc::UartReg::Data), uint8_t('a' + sent % 26));
      ++sent;
      msr = uart.In(Reg(pc::UartReg::ModemStatus));
    } while ((msr & pc::kMsrCts) && sent <= pc::FdLine::kOutLimit);
    EXPECT_EQ(sent, pc::FdLine::kOutLimit);
    EXPECT_TRUE(msr & pc::kMsrDeltaCts);
    EXPECT_TRUE(uart.In(Reg(pc::UartReg::LineStatus)) & pc::kLsrThre);
    EXPECT_EQ(line.PendingOutput(), pc::FdLine::kOutLimit);
  }
  close(sv[0]);
  close(sv[1]);
}

// A full line that the far end empties raises CTS again; bytes written out from a line that
// was not full change nothing the UART sees.
TEST_F(LineTest, UartSeesCtsRiseWhenAFullDescriptorLineDrains) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  {
    pc::FdLine line(sv[0], sv[0]);
    pc::Uart uart(kUartBase, 4, nullptr, &line);
    uart.Out(Reg(pc::UartReg::IntEnable), pc::kIerModemStatus);
    size_t filled = FillTowardTheFarEnd(sv[0]);
    uart.In(Reg(pc::UartReg::ModemStatus));
    size_t sent = 0;
    for (; uart.In(Reg(pc::UartReg::ModemStatus)) & pc::kMsrCts; ++sent) {
      ASSERT_LE(sent, pc::FdLine::kOutLimit);
      uart.Out(Reg(pc::UartReg::Data), 'x');
    }
    std::string got;
    uint8_t msr = 0;
    for (int round = 0; round < 100000 && !(msr & pc::kMsrCts); ++round) {
      char buf[8192];
      ssize_t n = recv(sv[1], buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) got.append(buf, size_t(n));
      pc::NoteActivity();  // news: the line's pump looks at its descriptor
      pc::SafePoint();
      msr = uart.In(Reg(pc::UartReg::ModemStatus));
    }
    EXPECT_TRUE(msr & pc::kMsrCts);
    EXPECT_TRUE(msr & pc::kMsrDeltaCts);
    for (int round = 0; round < 100000 && got.size() < filled + sent; ++round) {
      char buf[8192];
      ssize_t n = recv(sv[1], buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) got.append(buf, size_t(n));
      pc::NoteActivity();
      pc::SafePoint();
    }
    EXPECT_EQ(got.size(), filled + sent);
  }
  close(sv[0]);
  close(sv[1]);
}

// A far end that takes the door's output in small pieces: every write is partial, the line
// keeps what is left and moves it to the front of its buffer, and nothing is lost or reordered.
TEST_F(LineTest, OutputTakenInSmallPiecesArrivesWholeAndInOrder) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  constexpr size_t kTotal = 100000;
  std::string got;
  {
    pc::FdLine line(sv[0], sv[0]);
    line.Activate();
    size_t next = 0;
    for (int round = 0; round < 200000 && got.size() < kTotal; ++round) {
      while (next < kTotal && line.CanAccept()) line.Put(uint8_t('a' + next++ % 23));
      line.Service();
      char buf[700];
      ssize_t n = recv(sv[1], buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0)
        got.append(buf, size_t(n));
      else
        usleep(100);
    }
  }
  ASSERT_EQ(got.size(), kTotal);
  for (size_t i = 0; i < kTotal; ++i) ASSERT_EQ(got[i], char('a' + i % 23)) << "at " << i;
  close(sv[0]);
  close(sv[1]);
}

TEST_F(LineTest, CarrierDropsWhenEitherStreamGoes) {
  for (bool closeInput : {true, false}) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    {
      pc::FdLine line(in[0], out[1]);
      line.Activate();
      Pump(line);
      EXPECT_TRUE(line.Carrier());
      close(closeInput ? in[1] : out[0]);
      line.Put('x');  // a writer only learns of a gone reader when it writes
      Pump(line);
      EXPECT_FALSE(line.Carrier()) << (closeInput ? "input" : "output");
    }
    close(in[0]);
    close(out[1]);
    close(closeInput ? out[0] : in[1]);
  }
}

TEST_F(LineTest, DeviceLineIsRawAndFollowsTheSpeed) {
  test::Pty pty;
  char name[128];
  ASSERT_EQ(ttyname_r(pty.Slave(), name, sizeof name), 0);
  pc::DeviceLine line(name);
  line.Activate();
  pc::LineFormat now;
  ASSERT_TRUE(line.CurrentFormat(now));
  EXPECT_EQ(now.dataBits, 8);
  EXPECT_EQ(now.parity, pc::Parity::None);
  line.SetFormat(pc::LineFormat{19200, 7, pc::Parity::Even, 1});
  ASSERT_TRUE(line.CurrentFormat(now));
  EXPECT_EQ(now.bitsPerSecond, 19200u);  // a pseudo-terminal keeps 8N1 whatever it is told
  struct termios t;
  ASSERT_EQ(tcgetattr(pty.Slave(), &t), 0);
  EXPECT_FALSE(t.c_lflag & (ECHO | ICANON | ISIG));
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_cflag & HUPCL);

  pty.Type("\x03z");
  std::string got;
  for (int i = 0; i < 100 && got.size() < 2; ++i) {
    Pump(line);
    uint8_t errors = 0;
    while (line.HasInput()) got += char(line.TakeInput(errors));
  }
  EXPECT_EQ(got, "\x03z");
  line.Put('!');
  Pump(line);
  EXPECT_EQ(pty.Drain(), "!");
  EXPECT_TRUE(line.Carrier());
}

TEST_F(LineTest, DeviceThatCannotBeOpenedHasNoCarrier) {
  pc::DeviceLine line("/nonexistent/ttyS9");
  line.Activate();
  EXPECT_FALSE(line.Carrier());
  EXPECT_TRUE(line.CanAccept());  // bytes for nobody are dropped, not waited on
}

}  // namespace

// What a handed-over descriptor is, and which end of a TCP connection a server accepted: the
// caller's own connection gets telnet, a host's relay (its end opened by connecting) does not.
TEST(DescriptorKindTest, KindsAndTheAcceptedEndOfATcpConnection) {
  uint16_t port = 0;
  int listener = test::LoopbackListener(port);
  ASSERT_GE(listener, 0);
  int connecting = test::ConnectLoopback(port, false);
  int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  int pair[2], ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  int file = open("/etc/passwd", O_RDONLY | O_CLOEXEC);

  EXPECT_TRUE(pc::AcceptedTcpConnection(accepted));
  EXPECT_FALSE(pc::AcceptedTcpConnection(connecting));
  EXPECT_FALSE(pc::AcceptedTcpConnection(pair[0]));
  EXPECT_FALSE(pc::AcceptedTcpConnection(listener));
  EXPECT_EQ(pc::DescriptorKindText(accepted), "a connected socket");
  EXPECT_EQ(pc::DescriptorKindText(pair[0]), "a connected socket");
  EXPECT_EQ(pc::DescriptorKindText(listener), "a listening socket");
  EXPECT_EQ(pc::DescriptorKindText(ends[0]), "a pipe");
  EXPECT_EQ(pc::DescriptorKindText(file), "a regular file");
  EXPECT_FALSE(pc::IsConnectedStreamSocket(listener));
  EXPECT_TRUE(pc::OpenForReading(ends[0]));
  EXPECT_FALSE(pc::OpenForWriting(ends[0]));
  for (int fd : {listener, connecting, accepted, pair[0], pair[1], ends[0], ends[1], file})
    close(fd);
  EXPECT_EQ(pc::DescriptorKindText(file), "not open");
}
