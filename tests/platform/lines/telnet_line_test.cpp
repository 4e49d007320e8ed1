// Telnet and the caller's character set as layers on a line: byte scripts from the client and
// what goes back to it, then the configuration that builds them.
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/devices/ports.h"
#include "platform/devices/uart.h"
#include "platform/lines/line_config.h"
#include "platform/lines/line_crlf.h"
#include "platform/lines/line_sim.h"
#include "platform/lines/line_telnet.h"
#include "platform/lines/line_utf8.h"
#include "tests/platform/platform_fixture.h"

namespace {

// A telnet command starts with the byte 255, and an option is negotiated as three bytes: 255, a
// verb and the option number. The constants are strings so that scripts can be joined with +, as
// kWill + kEcho gives FF FB 01.
const std::string kIac = "\xff";
const std::string kWill = "\xff\xfb", kWont = "\xff\xfc", kDo = "\xff\xfd", kDont = "\xff\xfe";
// Option 0 needs the count constructor: a literal "\0" would be taken as a C string and give an
// empty one.
const std::string kBinary(1, '\0');
const std::string kEcho = "\x01", kSga = "\x03", kTtype = "\x18", kNaws = "\x1f";
// The tests compare this text byte for byte, so the order of the four offers counts as well as
// their content.
const std::string kOffers = kWill + kEcho + kWill + kSga + kWill + kBinary + kDo + kBinary;

// Everything the layer lets through to the UART.
std::string Drain(pc::Line& line) {
  // The error flags are taken only because TakeInput wants somewhere to put them; nothing here
  // looks at them.
  std::string got;
  uint8_t errors = 0;
  while (line.HasInput()) got += char(line.TakeInput(errors));
  return got;
}

// Takes the opening offers out of the way in SetUp, so that what a test finds in below_ afterwards
// was caused by that test alone.
class TelnetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    telnet_.Activate();
    ASSERT_EQ(below_.TakeOutput(), kOffers);
  }
  // Plays bytes as if the client had sent them and returns what is left for the UART. Answers to
  // the client stay in below_ until TakeOutput collects them.
  std::string From(const std::string& bytes) {
    below_.Feed(bytes);
    return Drain(telnet_);
  }
  // Must stay declared before telnet_, which is built on a reference to it and is destroyed first.
  pc::SimLine below_;
  pc::TelnetLine telnet_{below_};
};

// SetUp has activated the line and emptied the output, so a second Activate that repeated the
// offers would show up here as twelve bytes.
TEST_F(TelnetTest, OffersOnceBeforeAnythingElse) {
  telnet_.Activate();
  EXPECT_TRUE(below_.activated);
  EXPECT_EQ(below_.TakeOutput(), "");
}

TEST_F(TelnetTest, CallerBytesLoseTheTelnet) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  // Where a hex digit follows an escape the literal is split, since "\xffb" would be read as one
  // escape and not as 255 and a b. The rows share one telnet_, so each must leave the parser
  // between commands and with no CR waiting for its partner.
  const std::vector<Case> cases = {
      {"plain keys", "N\x1b[A", "N\x1b[A"},
      {"255 doubled arrives once", "a" + kIac + kIac + "b",
       "a\xff"
       "b"},
      {"CR NUL is CR", "x\r" + std::string(1, '\0') + "y", "x\ry"},
      {"CR LF is CR", "x\r\ny", "x\ry"},
      {"a bare CR and a lone LF stay", "\ry\n", "\ry\n"},
      {"two Enters in CR LF form", "\r\n\r\n", "\r\r"},
      {"negotiation between keys", "1" + kWill + kTtype + kDo + kEcho + "2", "12"},
      {"subnegotiation with an escaped 255 inside",
       "a" + kIac + "\xfa\x1f" + kIac + kIac + "\x50" + kIac + "\xf0" + "b", "ab"},
      {"no-operation, go-ahead, are-you-there", kIac + "\xf1" + kIac + "\xf9" + kIac + "\xf6z",
       "z"},
      {"CR then a command then LF: the LF is a key of its own", "\r" + kIac + "\xf1\n", "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the caller's side is compared; what the layer answers to the commands in these rows is
    // left in below_.
    EXPECT_EQ(From(c.in), c.out);
  }
}

TEST_F(TelnetTest, NegotiationSplitAcrossReadsStillComesOut) {
  std::string script = "A" + kIac + kIac + "B\r" + std::string(1, '\0') + kWill + kNaws + "C";
  std::string got;
  // Each byte is fed and drained by itself, so the layer finds its input empty in the middle of a
  // doubled 255, of CR NUL and of WILL NAWS. What it has seen so far must outlive each call.
  for (char c : script) got += From(std::string(1, c));
  EXPECT_EQ(got,
            "A\xff"
            "B\rC");
}

TEST_F(TelnetTest, DoorOutputDoublesOnly255) {
  for (uint8_t b : {uint8_t('H'), uint8_t(0xFF), uint8_t(0xB3), uint8_t('\r'), uint8_t(0)})
    telnet_.Put(b);
  // Five bytes go in and six come out. The CR gets no NUL or LF of its own: the single NUL after
  // it is the one put last, added apart because it would end the literal.
  EXPECT_EQ(below_.TakeOutput(), std::string("H\xff\xff\xb3\r", 5) + std::string(1, '\0'));
}

// Each row starts from the option state the rows before it left, so their order matters. Echo, for
// example, is on from the offers, goes off with DONT ECHO (answered WONT), stays off without an
// answer when refused again, and comes back with DO ECHO (answered WILL). An answer goes out only
// when the state changes or a request is refused, which keeps two ends from answering each other
// forever.
TEST_F(TelnetTest, AnswersWithoutLooping) {
  struct Case {
    const char* what;
    std::string in, answer;
  };
  const std::vector<Case> cases = {
      // Answers to the offers are agreements already asked for: not acknowledged again.
      {"client agrees to our echo, go-ahead and binary",
       kDo + kEcho + kDo + kSga + kDo + kBinary + kWill + kBinary, ""},
      {"asked again after agreeing", kDo + kEcho + kWill + kBinary, ""},
      {"client offers its own echo: refused", kWill + kEcho, kDont + kEcho},
      {"client offers terminal type and window size: refused", kWill + kTtype + kWill + kNaws,
       kDont + kTtype + kDont + kNaws},
      {"client asks for an option we have not", kDo + kTtype, kWont + kTtype},
      {"client offers go-ahead suppression: accepted", kWill + kSga, kDo + kSga},
      {"and once more: nothing", kWill + kSga, ""},
      {"client takes binary back", kWont + kBinary, kDont + kBinary},
      {"client stops our echo", kDont + kEcho, kWont + kEcho},
      {"client refuses what is off already", kDont + kEcho + kWont + kTtype, ""},
      {"client asks for our echo again", kDo + kEcho, kWill + kEcho},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(From(c.in), "");
    EXPECT_EQ(below_.TakeOutput(), c.answer);
  }
  // The two directions of an option are kept apart: the client took back its own binary, while
  // ours stays agreed.
  EXPECT_TRUE(telnet_.WeDo(pc::kTelnetOptEcho));
  EXPECT_TRUE(telnet_.WeDo(pc::kTelnetOptBinary));
  EXPECT_FALSE(telnet_.TheyDo(pc::kTelnetOptBinary));
  EXPECT_TRUE(telnet_.TheyDo(pc::kTelnetOptSga));
}

// An offer still waiting for its reply is simply dropped when refused. A WONT or DONT in return
// would acknowledge a state the client has just stated itself.
TEST_F(TelnetTest, ClientRefusingTheOffersIsNotAnswered) {
  EXPECT_EQ(From(kDont + kEcho + kDont + kSga + kDont + kBinary + kWont + kBinary), "");
  EXPECT_EQ(below_.TakeOutput(), "");
  EXPECT_FALSE(telnet_.WeDo(pc::kTelnetOptEcho));
}

TEST_F(TelnetTest, AnEndlessSubnegotiationDoesNotSwallowTheCall) {
  // Past its limit the bytes are the caller's again: the key after it arrives.
  std::string got = From(kIac + "\xfa\x18" + std::string(600, 'x') + "Q");
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), 'Q');
  // Of the 601 bytes after the option number at most 99 may come through, so at least 502 must
  // have been swallowed first. The exact limit is left open.
  EXPECT_LT(got.size(), 100u);
}

TEST_F(TelnetTest, NoAnswersPileUpForAClientThatDoesNotRead) {
  below_.accepting = false;
  // The key still arrives although both negotiations before it would call for an answer that
  // cannot be sent.
  EXPECT_EQ(From(kWill + kTtype + kDo + kNaws + "k"), "k");
  EXPECT_EQ(below_.TakeOutput(), "");
  below_.accepting = true;
  From(kWill + kTtype);
  // Exactly one refusal shows that the earlier answers were dropped and not queued; a queue would
  // put another DONT TTYPE and a WONT NAWS in front of it.
  EXPECT_EQ(below_.TakeOutput(), kDont + kTtype);
}

TEST(CrLfLine, AnLfRightAfterACrIsDropped) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;  // bytes as they arrive, read by read
    std::string out;
  };
  // Only the LF directly behind a CR goes, and dropping it ends the pairing: in "\r\n\n" the first
  // LF is lost and the second is kept. Any other byte ends it too, as in "\rx\n".
  const std::vector<Case> cases = {
      {"Enter as CR LF after an answer", {"212\r\n"}, "212\r"},
      {"a bare CR stays", {"212\r"}, "212\r"},
      {"a lone LF stays", {"a\nb"}, "a\nb"},
      {"LF before CR stays", {"\n\r"}, "\n\r"},
      {"two Enters in CR LF form", {"\r\n\r\n"}, "\r\r"},
      {"a second LF is a key of its own", {"\r\n\n"}, "\r\n"},
      {"CR CR LF", {"\r\r\n"}, "\r\r"},
      {"the LF in a later read", {"3\r", "\n1"}, "3\r1"},
      {"a key between CR and LF", {"\rx\n"}, "\rx\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new pair of lines for each row, so that a CR at the end of one row cannot swallow an LF at
    // the start of the next.
    pc::SimLine below;
    pc::CrLfLine line(below);
    std::string got;
    for (const std::string& bytes : c.reads) {
      below.Feed(bytes);
      // Draining after each read makes the layer deliver the CR before the LF exists, so it has to
      // remember the CR across an empty input.
      got += Drain(line);
    }
    EXPECT_EQ(got, c.out);
    line.Put('\n');
    EXPECT_EQ(below.TakeOutput(), "\n") << "the door's own line ends go out unchanged";
  }
}

TEST(CallerCharset, Settings) {
  struct Case {
    const char* text;
    bool ok;
    pc::CallerCharset charset;
  };
  for (const Case& c : std::vector<Case>{{"", true, pc::CallerCharset::Cp437},
                                         {"cp437", true, pc::CallerCharset::Cp437},
                                         {"CP437", true, pc::CallerCharset::Cp437},
                                         {"utf8", true, pc::CallerCharset::Utf8},
                                         {"UTF-8", true, pc::CallerCharset::Utf8},
                                         {"latin1", false, pc::CallerCharset::Cp437}}) {
    // Starts at the value that a failed parse must not leave behind: "latin1" is refused and still
    // has to set Cp437.
    pc::CallerCharset got = pc::CallerCharset::Utf8;
    std::string error;
    EXPECT_EQ(pc::ParseCallerCharset(c.text, got, error), c.ok) << c.text;
    EXPECT_EQ(got, c.charset) << c.text;
    EXPECT_EQ(error.empty(), c.ok) << c.text;
  }
}

TEST(Utf8Line, CodePage437OutUtf8In) {
  pc::SimLine below;
  pc::Utf8Line line(below);
  // Box corner, rule, shade block, e acute, CR LF and an escape sequence.
  for (uint8_t b : {uint8_t(0xDA), uint8_t(0xC4), uint8_t(0xB1), uint8_t(0x82), uint8_t('\r'),
                    uint8_t('\n'), uint8_t(0x1B), uint8_t('['), uint8_t('m')})
    line.Put(b);
  // Each byte above 127 becomes its Unicode character, DAh for instance U+250C, while CR, LF and
  // the escape sequence pass unchanged.
  EXPECT_EQ(below.TakeOutput(), "\u250c\u2500\u2592\u00e9\r\n\x1b[m");
  line.Put('\f');
  // A form feed is the exception among the control bytes here: it goes out as the sequences that
  // clear the screen and home the cursor.
  EXPECT_EQ(below.TakeOutput(), "\x1b[2J\x1b[H");

  below.Feed("\u00e9t\u00e9 \u2502\x1b[A\r");
  EXPECT_EQ(Drain(line), "\x82t\x82 \xb3\x1b[A\r");
  // No such character in code page 437; a sequence broken off by a key.
  below.Feed("\u20ac\xc3Y");
  // The euro sign's three bytes give one question mark, not three. The lone lead byte C3 gives the
  // other, and the Y that broke it off is kept as a key.
  EXPECT_EQ(Drain(line), "??Y");
  // A character split across reads.
  below.Feed("\xe2\x94");
  // Two of the three bytes of U+2500 are held back without a placeholder until the last one
  // completes the character as C4h.
  EXPECT_EQ(Drain(line), "");
  below.Feed("\x80");
  EXPECT_EQ(Drain(line), "\xc4");
}

TEST(Utf8Line, TelnetBelowCharsetAbove) {
  pc::SimLine below;
  pc::TelnetLine telnet(below);
  pc::Utf8Line line(telnet);
  // Activating the top layer has to reach the telnet layer under it, or the offers would not go
  // out.
  line.Activate();
  EXPECT_EQ(below.TakeOutput(), kOffers);
  line.Put(0xFF);  // code page 437's non-breaking space: U+00A0, no telnet byte in it
  EXPECT_EQ(below.TakeOutput(), "\xc2\xa0");
  below.Feed(kWill + kNaws + "\u2591\r\n");
  // On the way in telnet goes first: it removes the negotiation and the LF, and the charset layer
  // then turns the remaining U+2591 into B0h.
  EXPECT_EQ(Drain(line), "\xb0\r");
}

class HandedOverLine : public PlatformTest {
 protected:
  // The environment belongs to the whole process, so settings left here would reach the tests that
  // run later.
  void TearDown() override {
    pc::RemoveSerialHardware();
    unsetenv("VOXA_COM1");
    unsetenv("VOXA_CALLER_CHARSET");
    PlatformTest::TearDown();
  }
  // Programs the UART at 3F8h the way the driver opens it and sends one byte.
  static void SendThroughUart(uint8_t byte) {
    pc::outb(0x3F8 + 4, pc::kMcrDtr | pc::kMcrRts | pc::kMcrOut2);
    pc::outb(0x3F8, byte);
    // The status values are not used; the reads and pauses give the line about 50 ms (100 rounds
    // of 500 us) to pass the byte on.
    for (int i = 0; i < 100; ++i) {
      pc::inb(0x3F8 + 5);
      usleep(500);
    }
  }
  // What the UART at 3F8h receives within a short while, read the way a program polls it.
  static std::string ReceiveThroughUart() {
    pc::outb(0x3F8 + 4, pc::kMcrDtr | pc::kMcrRts | pc::kMcrOut2);
    std::string got;
    // Runs all its rounds even after input has come, so that a surplus byte, such as an LF that
    // should have been dropped, is caught too.
    for (int i = 0; i < 100; ++i) {
      while (pc::inb(0x3F8 + 5) & pc::kLsrDataReady) got += char(pc::inb(0x3F8));
      usleep(500);
    }
    return got;
  }
  static std::string ReadSome(int fd) {
    std::string got;
    char buf[256];
    // Polls without blocking for about 40 ms and does not stop at the first bytes, because offers
    // and data may arrive in separate pieces.
    for (int i = 0; i < 20; ++i) {
      ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) got.append(buf, size_t(n));
      usleep(2000);
    }
    return got;
  }
};

TEST_F(HandedOverLine, TelnetSettingParses) {
  pc::LineSetting s;
  std::string error;
  ASSERT_TRUE(pc::ParseLineSetting("telnet:0", s, error)) << error;
  EXPECT_EQ(s.kind, pc::LineSetting::Kind::Fd);
  EXPECT_TRUE(s.telnet);
  // The same object is parsed into again, so this also checks that the telnet flag of the previous
  // setting is cleared.
  ASSERT_TRUE(pc::ParseLineSetting("fd:0", s, error));
  EXPECT_FALSE(s.telnet);
  EXPECT_FALSE(pc::ParseLineSetting("telnet:", s, error));
  EXPECT_FALSE(pc::ParseLineSetting("telnet:999", s, error));
}

TEST_F(HandedOverLine, EveryLineButTelnetDropsTheLfOfCrLf) {
  struct Case {
    const char* setting;
    std::string out;
  };
  // Telnet keeps its own rule: a CR LF is its bare CR, so the LF is gone there too.
  const Case cases[] = {{"fd:", "212\r5\n"}, {"telnet:", "212\r5\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    setenv("VOXA_COM1", (c.setting + std::to_string(sv[0])).c_str(), 1);
    pc::FitSerialHardware();
    // The LF behind the CR is dropped, and the one behind the 5 stays because no CR precedes it.
    ASSERT_EQ(write(sv[1], "212\r\n5\n", 7), 7);
    EXPECT_EQ(ReceiveThroughUart(), c.out);
    // The line lets go before its descriptor is closed, and the next round fits the port anew from
    // the changed variable.
    pc::RemoveSerialHardware();
    close(sv[0]);
    close(sv[1]);
  }
}

TEST_F(HandedOverLine, TakesThePlaceOfTheSettingBeforeAndAfterFitting) {
  for (bool fittedFirst : {false, true}) {
    SCOPED_TRACE(fittedFirst ? "hardware fitted before" : "hardware fitted after");
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // The variable names standard I/O on purpose: the handed-over line has to win over it.
    setenv("VOXA_COM1", "stdio", 1);
    setenv("VOXA_CALLER_CHARSET", "utf8", 1);
    if (fittedFirst) pc::FitSerialHardware();
    pc::LineSetting s;
    std::string error;
    ASSERT_TRUE(pc::ParseLineSetting("telnet:" + std::to_string(sv[0]), s, error));
    pc::HandOverLine(1, s);
    EXPECT_FALSE(pc::PortUsesStandardIo(1));
    // In the round that fitted earlier this is a second call, and it must leave the handed-over
    // line in place.
    pc::FitSerialHardware();
    SendThroughUart(0xC4);
    // One byte proves both layers: the offers come from telnet, and C4h arrives as U+2500 because
    // the charset variable applies to handed-over lines as well.
    EXPECT_EQ(ReadSome(sv[1]), kOffers + "\u2500");
    pc::RemoveSerialHardware();
    EXPECT_TRUE(pc::PortUsesStandardIo(1)) << "handed-over lines go with the hardware";
    close(sv[0]);
    close(sv[1]);
  }
}

}  // namespace
