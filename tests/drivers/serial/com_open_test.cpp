// Opening, configuring and validating ports.
#include <array>

#include "platform/devices/memory.h"
#include "platform/devices/ports.h"
#include "platform/machine/interrupts.h"
#include "tests/drivers/serial/com_fixture.h"

namespace {

// The divisor is compared only for rows with err 0; the 0 in a refused row never reaches a check.
struct BaudCase {
  int16_t code;
  int16_t err;
  uint16_t divisor;
};

// Rates too big for int16_t have negative codes: -384 gives divisor 3, and 115200 / 3 is 38400.
// The literal 38400 itself wraps to -27136 in int16_t and is refused with -2.
TEST_F(ComTest, BaudCodesProgramTheirDivisorOrAreRefused) {
  const BaudCase cases[] = {
      {50, 0, 2304},
      {75, 0, 1536},
      {110, 0, 1047},
      {134, 0, 859},
      {150, 0, 768},
      {300, 0, 384},
      {600, 0, 192},
      {1200, 0, 96},
      {1800, 0, 64},
      {2000, 0, 57},
      {2400, 0, 48},
      {4800, 0, 24},
      {9600, 0, 12},
      {14400, 0, 8},
      {19200, 0, 6},
      {-384, 0, 3},
      {-576, 0, 2},
      {-1152, 0, 1},
      {-768, -2, 0},
      {int16_t(38400), -2, 0},
      {int16_t(57600), -2, 0},
      {0, -2, 0},
      {2401, -2, 0},
  };
  for (const BaudCase& c : cases) {
    SCOPED_TRACE(c.code);
    int16_t err = 1;
    ComOpen(1, c.code, 0, 1, 8, err);
    EXPECT_EQ(err, c.err);
    if (err != 0) continue;
    pc::Uart::Snapshot regs = Uart1().Peek();
    EXPECT_EQ(uint16_t(regs.dlm << 8 | regs.dll), c.divisor);
    // The line runs at the rate the whole divisor gives, which can differ from the code: 2000 has
    // divisor 57, and 115200 / 57 truncates to 2021.
    EXPECT_EQ(Line1().format.bitsPerSecond, 115200u / c.divisor);
    int16_t baud = 0, parity = 0, stop = 0, data = 0;
    ComGetSettings(1, baud, parity, stop, data, err);
    // The code itself comes back, so -384 is reported as -384 and not as 38400.
    EXPECT_EQ(baud, c.code);
    ComClose(1, err);
  }
}

TEST_F(ComTest, LineControlComposesParityStopAndDataBits) {
  struct Case {
    int16_t parity, stop, data;
    uint8_t lcr;
  };
  // The low two bits hold the data bits less 5, bit 2 is set for two stop bits, and a parity code
  // p above 0 puts 2p - 1 into bits 3 to 5. For {2, 1, 7} that is 2 + 0 + 3 * 8 = 26, or 0x1A.
  const Case cases[] = {
      {2, 1, 7, 0x1A}, {0, 1, 8, 0x03}, {1, 2, 5, 0x0C}, {3, 1, 6, 0x29}, {4, 2, 8, 0x3F}};
  for (const Case& c : cases) {
    int16_t err = 1;
    ComOpen(1, 2400, c.parity, c.stop, c.data, err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(Uart1().Peek().lcr, c.lcr) << c.parity << c.stop << c.data;
    EXPECT_EQ(int16_t(Line1().format.parity), c.parity);
    EXPECT_EQ(Line1().format.stopBits, c.stop);
    EXPECT_EQ(Line1().format.dataBits, c.data);
    ComClose(1, err);
  }
  EXPECT_EQ(Line1().format.dataBits, 8);  // closing put back the format found at the open
}

TEST_F(ComTest, OpenReportsTheFirstFailingSettingAndWritesNoRegister) {
  struct Case {
    int16_t baud, parity, stop, data, err;
  };
  // The settings are checked in the order baud, parity, stop, data, with the codes -2 to -5. Each
  // of the first three rows has several bad values, and the error names the first in that order.
  const Case cases[] = {
      {-768, 5, 3, 9, -2}, {9600, 5, 3, 9, -3}, {9600, 0, 3, 9, -4},
      {9600, 0, 0, 8, -4}, {9600, 0, 1, 9, -5}, {9600, 0, 1, 4, -5},
  };
  pc::Uart::Snapshot before = Uart1().Peek();
  for (const Case& c : cases) {
    int16_t err = 0;
    ComOpen(1, c.baud, c.parity, c.stop, c.data, err);
    EXPECT_EQ(err, c.err);
  }
  pc::Uart::Snapshot after = Uart1().Peek();
  EXPECT_EQ(after.lcr, before.lcr);
  EXPECT_EQ(after.mcr, before.mcr);
  EXPECT_EQ(after.ier, before.ier);
  EXPECT_FALSE(Line1().activated);  // nothing but the UART check touched the port

  int16_t err = 0;
  ComOpen(17, 9600, 0, 1, 8, err);
  EXPECT_EQ(err, -1);
  ComOpen(0, 9600, 0, 1, 8, err);
  EXPECT_EQ(err, -1);
}

// The driver has two slots, so port 3 is tried first: had the refused port kept a slot, port 2
// would have found none.
TEST_F(ComTest, PortWithoutUartGetsNoSlot) {
  int16_t err = 0;
  ComValidatePort(3, err);  // 3E8h: nothing fitted there
  EXPECT_EQ(err, -9);
  ComValidatePort(1, err);
  EXPECT_EQ(err, 0);
  ComValidatePort(2, err);
  EXPECT_EQ(err, 0);  // port 3 did not take the second slot
  // portSlot is indexed by the port number less one, and -1 means that the port has no slot.
  EXPECT_EQ(TheComDriver().portSlot[2], -1);
}

TEST_F(ComTest, ThirdPortNumberFindsNoSlotButKeepsItsConfig) {
  int16_t err = 0;
  ComValidatePort(1, err);
  ComValidatePort(2, err);
  ComValidatePort(5, err);  // same UART as port 1, but a port number of its own
  EXPECT_EQ(err, -26);
  uint16_t base = 0;
  int16_t irq = 0;
  // The base and IRQ live in a table by port number, so port 5 can be read although it has no
  // slot.
  ComGetPortConfig(5, base, irq, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(base, 0x3F8);
  EXPECT_EQ(irq, 4);
  ComGetPortConfig(6, base, irq, err);
  EXPECT_EQ(irq, 4);  // the built-in table's oddity for ports 6 and 8
  ComGetPortConfig(17, base, irq, err);
  EXPECT_EQ(err, -1);
  // A released slot serves the third number.
  ComRelease(2, err);
  EXPECT_EQ(err, 0);
  ComValidatePort(5, err);
  EXPECT_EQ(err, 0);
}

TEST_F(ComTest, SetPortConfigChecksTheIrqAndLeavesTheTableOnError) {
  int16_t err = 0;
  ComSetPortConfig(4, 0x2E8, 16, err);
  EXPECT_EQ(err, -14);
  uint16_t base = 0;
  int16_t irq = 0;
  ComGetPortConfig(4, base, irq, err);
  EXPECT_EQ(base, 0x2E8);
  EXPECT_EQ(irq, 3);
  // 744 is 0x2E8 in decimal, so this call changes only the IRQ, from 3 to 5.
  ComSetPortConfig(4, 744, 5, err);  // no UART there: still configurable
  EXPECT_EQ(err, 0);
  ComGetPortConfig(4, base, irq, err);
  EXPECT_EQ(base, 744);
  EXPECT_EQ(irq, 5);
  ComSetPortConfig(0, 744, 5, err);
  EXPECT_EQ(err, -1);
}

TEST_F(ComTest, BiosAddressesAndPs2LayoutFillTheTable) {
  // The BIOS keeps one word per port, so offset 4 is the third word, the one for COM3.
  pc::PokeWord(pc::kBiosDataSeg, pc::kBdaComBases + 4, 0x3E8);
  ComUsePs2Table();  // before initialisation: the BIOS address of port 3 wins
  int16_t err = 0;
  ComValidatePort(1, err);
  uint16_t base = 0;
  int16_t irq = 0;
  ComGetPortConfig(3, base, irq, err);
  EXPECT_EQ(base, 0x3E8);
  ComGetPortConfig(4, base, irq, err);
  EXPECT_EQ(base, 0x3228);
  ComGetPortConfig(8, base, irq, err);
  EXPECT_EQ(base, 0x5228);
  EXPECT_EQ(irq, 3);
  ComGetPortConfig(1, base, irq, err);
  EXPECT_EQ(base, 0x3F8);
  EXPECT_EQ(irq, 4);
  uint16_t c1, c2, c3, c4;
  ComBiosPorts(c1, c2, c3, c4);
  EXPECT_EQ(c1, 0x3F8);
  EXPECT_EQ(c3, 0x3E8);
}

TEST_F(ComTest, ModemControlNeedsAFirstOpen) {
  int16_t err = 0;
  ComDtrOn(1, err);
  EXPECT_EQ(err, -13);
  OpenCom1();
  ComDtrOff(1, err);
  EXPECT_EQ(err, 0);
  EXPECT_FALSE(Line1().dtr);
  EXPECT_TRUE(Line1().rts);
  ComRtsOff(1, err);
  EXPECT_FALSE(Line1().rts);
  ComDtrOn(1, err);
  EXPECT_TRUE(Line1().dtr);
  ComClose(1, err);
  ComRtsOn(1, err);  // closed, but opened once: the address is known
  EXPECT_EQ(err, 0);
}

TEST_F(ComTest, ReopenReusesTheSlotWithoutUartCheckAndKeepsSettings) {
  OpenCom1();
  int16_t err = 0;
  // Both settings are stored in the slot, and the later open passes neither, so finding them set
  // shows that the slot was kept.
  ComCtsFlowOn(1, err);
  ComXonXoffOn(1, err);
  ComClose(1, err);
  ASSERT_EQ(err, 0);
  ComClose(1, err);
  EXPECT_EQ(err, -7);
  pc::UnmapPorts(&Uart1());  // the base now reads FFh, as with no UART
  // A UART check here would end in -9, since nothing answers at the base any more.
  ComOpen(1, 2400, 0, 1, 8, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(TheComDriver().slot[0].ctsFlow, 1);
  EXPECT_EQ(TheComDriver().slot[0].xonXoff, 1);
}

TEST_F(ComTest, RoutinesThatNeedAnOpenPortSayMinus7) {
  int16_t err = 0, v = 0;
  uint16_t u = 0;
  ComInputCount(1, v, err);
  EXPECT_EQ(err, -7);
  ComOutputStatus(1, u, u, err);
  EXPECT_EQ(err, -7);
  EXPECT_EQ(ComRead(1, 10, err), "");
  EXPECT_EQ(err, -7);
  ComSend(1, "x", err);
  EXPECT_EQ(err, -7);
  ComModemBits(1, v, v, v, v, v, v, v, v, err);
  EXPECT_EQ(err, -7);
  ComRelease(1, err);  // closed: may be released
  EXPECT_EQ(err, 0);
  OpenCom1();
  ComRelease(1, err);
  EXPECT_EQ(err, -27);
}

TEST_F(ComTest, FifoIsFoundAndLeftDisabled) {
  EXPECT_EQ(ComHasFifo(1), 0);  // not open
  OpenCom1();
  EXPECT_EQ(ComHasFifo(1), -1);
  EXPECT_EQ(Uart1().Peek().fcr, 0);
}

TEST_F(ComTest, BufferSplitMovesTheBoundaryWithinTheArea) {
  int16_t err = 0, rx = 0, tx = 0;
  ComBufferSizes(1, rx, tx, err);
  EXPECT_EQ(rx, 8192);
  EXPECT_EQ(tx, 8192);
  // Each ring needs a minimum size: 127 makes the receive ring too small, and 16257 leaves the
  // transmit ring 127 of the 16384 bytes.
  for (int16_t bad : {int16_t(127), int16_t(16384 - 127), int16_t(-5)}) {
    ComSetBufferSplit(1, bad, err);
    EXPECT_EQ(err, -19) << bad;
  }
  ComSetBufferSplit(1, 1024, err);
  EXPECT_EQ(err, 0);
  ComBufferSizes(1, rx, tx, err);
  EXPECT_EQ(rx, 1024);
  EXPECT_EQ(tx, 15360);
  EXPECT_EQ(ComBufferTotal(), 16384);
  OpenCom1();
  Line1().Feed(std::string(1100, 'k'));
  Settle();
  EXPECT_EQ(InputCount(), 1024);  // the smaller ring is full
  EXPECT_EQ(Send(std::string(15360, 'o')), 0);
}

TEST_F(ComTest, ScanFindsTheFittedUarts) {
  // Entries are indexed by port number, with -1 for a UART that was found; entry 0 belongs to no
  // port and stays 0.
  std::array<int16_t, 9> found{};
  EXPECT_EQ(ComScanPorts(found), 0);
  EXPECT_EQ(found[0], 0);
  EXPECT_EQ(found[1], -1);
  EXPECT_EQ(found[2], -1);
  EXPECT_EQ(found[3], 0);
  EXPECT_EQ(found[4], 0);
}

}  // namespace

namespace {

TEST_F(ComTest, OpeningAnOpenPortReconfiguresIt) {
  pc::Uart::Snapshot before = Uart1().Peek();
  OpenCom1();
  int16_t err = 1;
  // The second open comes without a close. It must not save the registers again, or the close
  // below would restore the 9600 baud settings instead of the state before the first open.
  ComOpen(1, 2400, 2, 1, 7, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(Uart1().Peek().dll, 48);
  EXPECT_EQ(TheComDriver().irqShare[4].count, 1);  // listed once on its IRQ
  ComClose(1, err);
  EXPECT_EQ(Uart1().Peek().lcr, before.lcr);  // the state before the first open comes back
  EXPECT_EQ(Uart1().Peek().dll, before.dll);
}

}  // namespace
