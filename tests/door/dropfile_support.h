// Drop files for the reader, writer and exit tests: the fixture files of tests/door/fixtures,
// copied into the test's directory and edited line by line, and DoorState read back as a
// table of field names and values.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices/uart.h"
#include "platform/lines/line_sim.h"
#include "platform/machine/interrupts.h"
#include "tests/support/door/door_fixture.h"

using FieldTable = std::vector<std::pair<std::string, std::string>>;

class DropFileTest : public DoorFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A fresh run in the same directory: empty DoorState, blank screen, noon, no keys, a serial
  // driver never opened and simulated lines behind ports 1 (3F8h) and 2 (2F8h).
  void ResetRun();

  // The bytes of tests/door/fixtures/<name>.
  static std::string Fixture(const std::string& name);
  // Line n (1-based) of a CR LF text replaced; lines past the end are added empty first.
  static std::string WithLine(const std::string& text, size_t n, const std::string& line);
  static std::string FirstLines(const std::string& text, size_t count);
  // Bytes of a binary record replaced at an offset.
  static std::string WithBytes(std::string rec, size_t offset, const std::string& bytes);

  // Puts the bytes in the test directory under name and makes it the drop file of the run.
  std::string Install(const std::string& name, const std::string& bytes, const std::string& type);
  std::string Installed() const;

  pc::SimLine com1, com2;
  pc::Uart* uart1 = nullptr;

  // Port 1 seen at the hardware: the UART at 3F8h with all four interrupts enabled, IRQ 4
  // unmasked at the PIC and its vector (0Ch) taken over. The driver has the port open.
  bool Port1OpenAtTheHardware() const;
  // The UART at 3F8h with the registers it was fitted with, IRQ 4 masked and its vector as it
  // was: the driver never opened port 1, or put everything back.
  bool Port1AsFitted() const;

  // The fields the readers fill and the writers use, as text ("2400", "-1", "JANE DOE").
  static std::map<std::string, std::string> DoorFields();
  // Every named field has the value given.
  static void ExpectFields(const FieldTable& want);

 private:
  pc::Uart::Snapshot fittedUart_{};
  pc::Vector fittedVector_{};
};
