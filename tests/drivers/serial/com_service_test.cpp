// The interrupt side: shared and slave IRQs, the tick, the DOS hooks and the uninstall.
#include "drivers/serial/com_service.h"

#include "platform/devices/pic.h"
#include "platform/devices/ports.h"
#include "platform/lines/line_config.h"
#include "platform/machine/dos.h"
#include "platform/machine/dos_exec.h"
#include "platform/machine/interrupts.h"
#include "tests/drivers/serial/com_fixture.h"

namespace {

int dosCalls = 0;
void CountingDos(void*, pc::Regs& r) {
  ++dosCalls;
  r.carry = true;
}

TEST_F(ComTest, TwoPortsOnOneIrqAreBothServicedAndTheLastCloseUnhooks) {
  pc::SimLine& line3 = line3_;
  pc::FitUart(0x3E8, 4, &line3);  // port 3: the same IRQ 4 as port 1
  pc::Vector original = pc::GetVector(0x0C);
  OpenCom1();
  int16_t err = 0;
  ComOpen(3, 2400, 0, 1, 8, err);
  ASSERT_EQ(err, 0);
  Line1().Feed("one");
  line3.Feed("three");
  Settle();
  EXPECT_EQ(InputCount(1), 3);
  EXPECT_EQ(InputCount(3), 5);

  ComClose(1, err);
  EXPECT_NE(pc::GetVector(0x0C), original);
  EXPECT_EQ(pc::MachinePic().Master().imr & 0x10, 0);  // port 3 still needs IRQ 4
  line3.Feed("!");
  Settle();
  EXPECT_EQ(InputCount(3), 6);
  ComClose(3, err);
  EXPECT_EQ(pc::GetVector(0x0C), original);
  EXPECT_EQ(pc::MachinePic().Master().imr & 0x10, 0x10);
}

TEST_F(ComTest, ClosingInTheOtherOrderRestoresTheOriginalVectorToo) {
  pc::SimLine& line3 = line3_;
  pc::FitUart(0x3E8, 4, &line3);
  pc::Vector original = pc::GetVector(0x0C);
  OpenCom1();
  int16_t err = 0;
  ComOpen(3, 2400, 0, 1, 8, err);
  ComClose(3, err);
  ComClose(1, err);
  EXPECT_EQ(pc::GetVector(0x0C), original);
}

TEST_F(ComTest, IrqOnTheSlaveIsUnmaskedThroughTheCascadeAndEndsAtBothControllers) {
  pc::SimLine& line4 = line4_;
  pc::FitUart(0x2E8, 10, &line4);
  int16_t err = 0;
  ComSetPortConfig(4, 0x2E8, 10, err);
  ComOpen(4, 9600, 0, 1, 8, err);
  ASSERT_EQ(err, 0);
  const pc::Pic& pic = pc::MachinePic();
  EXPECT_EQ(pic.Slave().imr & 0x04, 0);
  EXPECT_EQ(pic.Master().imr & 0x04, 0);
  EXPECT_EQ(pc::GetVector(0x72), ComIrqHandler(10));
  line4.Feed("slave");
  Settle();
  EXPECT_EQ(InputCount(4), 5);
  EXPECT_EQ(pic.Slave().isr, 0);
  EXPECT_EQ(pic.Master().isr, 0);
  // A second interrupt comes through: the first was ended at both controllers.
  line4.Feed("again");
  Settle();
  EXPECT_EQ(InputCount(4), 10);
}

TEST_F(ComTest, WatchdogServicesAPortWhoseIrqNeverArrives) {
  int16_t err = 0;
  ComSetPortConfig(1, 0x3F8, 7, err);  // the UART drives IRQ 4, the driver hooks IRQ 7
  OpenCom1();
  Line1().Feed("w");
  Settle();
  EXPECT_EQ(InputCount(), 0);
  Tick(2);
  EXPECT_EQ(InputCount(), 1);
}

TEST_F(ComTest, HeldTransmitterIsLookedAtAgainAtTheNextTick) {
  OpenCom1();
  int16_t err = 0;
  ComHoldOn(1, err);
  Send("h");
  ComHoldOff(1, err);
  EXPECT_EQ(Line1().Output(), "");
  Tick();
  EXPECT_EQ(Line1().Output(), "h");
}

TEST_F(ComTest, UninstallAtExitRestoresVectorsAndUartRegisters) {
  pc::Uart::Snapshot before = Uart1().Peek();
  pc::Vector irq4 = pc::GetVector(0x0C), tick = pc::GetVector(0x1C);
  pc::Vector term = pc::GetVector(0x20), dos = pc::GetVector(0x21);
  // The vector the kicks are raised through, as something else left it.
  int owner = 0;
  pc::SetVector(0xF1, pc::Vector{[](void*, pc::Regs&) {}, &owner});
  pc::Vector kick = pc::GetVector(0xF1);
  OpenCom1(-1152);
  int16_t err = 0;
  ComDtrOff(1, err);
  EXPECT_NE(pc::GetVector(0x1C), tick);
  EXPECT_NE(pc::GetVector(0x21), dos);
  EXPECT_NE(pc::GetVector(0xF1), kick);
  ComSend(1, "k", err);  // kicked through the driver's own vector
  EXPECT_EQ(Line1().Output(), "k");
  pc::DosRunAtExit();
  pc::Uart::Snapshot after = Uart1().Peek();
  EXPECT_EQ(after.dll, before.dll);
  EXPECT_EQ(after.dlm, before.dlm);
  EXPECT_EQ(after.lcr, before.lcr);
  EXPECT_EQ(after.ier, before.ier);
  EXPECT_EQ(after.mcr, before.mcr);
  EXPECT_TRUE(Line1().dtr);  // DTR as the BBS left it
  EXPECT_EQ(pc::GetVector(0x0C), irq4);
  EXPECT_EQ(pc::GetVector(0x1C), tick);
  EXPECT_EQ(pc::GetVector(0x20), term);
  EXPECT_EQ(pc::GetVector(0x21), dos);
  EXPECT_EQ(pc::GetVector(0xF1), kick);
  EXPECT_EQ(pc::MachinePic().Master().imr & 0x10, 0x10);
  EXPECT_EQ(TheComDriver().portSlot[0], -1);
  // A second uninstall finds nothing; a new open hooks again.
  ComUninstall(TheComDriver());
  OpenCom1();
  EXPECT_NE(pc::GetVector(0x1C), tick);
}

TEST_F(ComTest, ChildTerminateKeepsTheDriverAndTheProgramsOwnEndUninstalls) {
  pc::SetVector(pc::kVecDosFunction, pc::Vector{&CountingDos, nullptr});
  pc::Vector irq4 = pc::GetVector(0x0C);
  OpenCom1();
  pc::DosLoadEvent();
  pc::DosTerminateEvent(0);  // the child's end
  EXPECT_EQ(TheComDriver().hooks.childDepth, 0);
  EXPECT_TRUE(TheComDriver().hooks.installed);
  EXPECT_NE(pc::GetVector(0x0C), irq4);
  dosCalls = 0;
  pc::DosTerminateEvent(0);  // the program's own end
  EXPECT_FALSE(TheComDriver().hooks.installed);
  EXPECT_EQ(pc::GetVector(0x0C), irq4);
  EXPECT_EQ(dosCalls, 1);  // passed on after the uninstall

  OpenCom1();
  pc::DosLoadEvent();
  pc::DosTerminateInterrupt();
  EXPECT_TRUE(TheComDriver().hooks.installed);
  pc::DosTerminateInterrupt();
  EXPECT_FALSE(TheComDriver().hooks.installed);
}

TEST_F(ComTest, SettingTheTickVectorIsSwallowedUnlessAChildRuns) {
  pc::SetVector(pc::kVecDosFunction, pc::Vector{&CountingDos, nullptr});
  OpenCom1();
  dosCalls = 0;
  pc::Regs r;
  r.ax = 0x251C;
  r.carry = true;
  pc::CallVector(pc::kVecDosFunction, r);
  EXPECT_EQ(dosCalls, 0);
  EXPECT_FALSE(r.carry);
  pc::DosLoadEvent();
  r.ax = 0x251C;
  pc::CallVector(pc::kVecDosFunction, r);
  EXPECT_EQ(dosCalls, 2);  // the load and the set both went through
  r.ax = 0x2A00;
  pc::CallVector(pc::kVecDosFunction, r);
  EXPECT_EQ(dosCalls, 3);
}

TEST_F(ComTest, ExecRunsAChildBetweenLoadAndTerminate) {
  OpenCom1();
  EXPECT_EQ(pc::DosExec("exit 3"), 3);
  EXPECT_TRUE(TheComDriver().hooks.installed);
  EXPECT_EQ(TheComDriver().hooks.childDepth, 0);
}

}  // namespace
