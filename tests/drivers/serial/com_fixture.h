// A powered-on PC with simulated lines on COM1 and COM2, a manual clock and a fresh driver.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "drivers/serial/com.h"
#include "drivers/serial/com_driver.h"
#include "platform/machine/clock.h"
#include "platform/machine/world.h"
#include "tests/support/platform/sim_serial.h"

class ComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::ResetWorld();
    pc::UseManualClock();
    serial_ = std::make_unique<test::SimSerial>();
  }
  void TearDown() override {
    pc::ResetWorld();
    serial_.reset();
    pc::UseSystemClock();
  }

  // Port 1 at 9600 8N1; the test fails when it does not open.
  void OpenCom1(int16_t baud = 9600) {
    int16_t err = 1;
    ComOpen(1, baud, 0, 1, 8, err);
    ASSERT_EQ(err, 0);
  }
  static void Tick(int n = 1) { test::SimSerial::Tick(n); }
  static void Settle(int n = 1) { test::SimSerial::Settle(n); }
  static int16_t InputCount(int16_t port = 1) {
    int16_t count = -1, err = 0;
    ComInputCount(port, count, err);
    return count;
  }
  static uint16_t Pending(int16_t port = 1) {
    uint16_t sent = 0, pending = 0;
    int16_t err = 0;
    ComOutputStatus(port, sent, pending, err);
    return pending;
  }
  static int16_t Send(const std::string& text, int16_t port = 1) {
    int16_t err = 1;
    ComSend(port, text, err);
    return err;
  }

  pc::SimLine& Line1() { return serial_->com1; }
  pc::SimLine& Line2() { return serial_->com2; }
  pc::Uart& Uart1() { return *serial_->uart1; }
  // Lines for UARTs a test fits itself; they outlive the driver's clean-up in TearDown.
  pc::SimLine line3_, line4_;
  std::unique_ptr<test::SimSerial> serial_;
};
