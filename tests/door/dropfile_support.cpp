#include "tests/door/dropfile_support.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "door/core/door_state.h"
#include "door/core/dropfile_io.h"
#include "drivers/serial/com.h"
#include "platform/devices/pic.h"
#include "platform/devices/ports.h"
#include "platform/lines/line_config.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/world.h"

namespace {

constexpr uint8_t kIrq4Vector = 0x0C;
constexpr uint8_t kIrq4Bit = 0x10;
constexpr uint8_t kAllUartInterrupts = 0x0F;  // received data, THR empty, line and modem status

std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

}  // namespace

void DropFileTest::SetUp() {
  DoorFixture::SetUp();
  ResetRun();
}

void DropFileTest::ResetRun() {
  pc::ResetWorld();
  SetTime(12, 0);
  DefineWindows();
  com1 = pc::SimLine();
  com2 = pc::SimLine();
  pc::FitBareSerialHardware();
  uart1 = &pc::FitUart(0x3F8, 4, &com1);
  pc::FitUart(0x2F8, 3, &com2);
  fittedUart_ = uart1->Peek();
  fittedVector_ = pc::GetVector(kIrq4Vector);
  door.sysopFirstName = "SAM";
  door.sysopLastName = "SYSOP";
  door.boardName = "TEST BBS";
}

bool DropFileTest::Port1OpenAtTheHardware() const {
  const pc::Uart* uart = pc::UartAt(0x3F8);  // a handed-over line refits the UART
  return uart && uart->Peek().ier == kAllUartInterrupts &&
         (pc::inb(pc::kPortPicMasterMask) & kIrq4Bit) == 0 &&
         pc::GetVector(kIrq4Vector) != fittedVector_;
}

bool DropFileTest::Port1AsFitted() const {
  const pc::Uart* uart = pc::UartAt(0x3F8);
  if (!uart) return false;
  pc::Uart::Snapshot now = uart->Peek();
  return now.ier == fittedUart_.ier && now.lcr == fittedUart_.lcr && now.mcr == fittedUart_.mcr &&
         now.dll == fittedUart_.dll && now.dlm == fittedUart_.dlm &&
         (pc::inb(pc::kPortPicMasterMask) & kIrq4Bit) != 0 &&
         pc::GetVector(kIrq4Vector) == fittedVector_;
}

void DropFileTest::TearDown() {
  DoorFixture::TearDown();
}

std::string DropFileTest::Fixture(const std::string& name) {
  std::string path = SourceDir() + "/tests/door/fixtures/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "fixture " << path;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string DropFileTest::WithLine(const std::string& text, size_t n, const std::string& line) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find("\r\n", from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  if (lines.size() < n) lines.resize(n);
  lines[n - 1] = line;
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::string DropFileTest::FirstLines(const std::string& text, size_t count) {
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    at = text.find("\r\n", at);
    if (at == std::string::npos) return text;
    at += 2;
  }
  return text.substr(0, at);
}

std::string DropFileTest::WithBytes(std::string rec, size_t offset, const std::string& bytes) {
  rec.replace(offset, bytes.size(), bytes);
  return rec;
}

std::string DropFileTest::Install(const std::string& name, const std::string& bytes,
                                  const std::string& type) {
  std::string path = WriteFile(name, bytes);
  door.dropFilePath = path;
  door.dropFileType = type;
  // The readers as the sysop runs them at the door's own terminal: a local caller stays local.
  door.localSwitch = true;
  return path;
}

std::string DropFileTest::Installed() const {
  std::ifstream in(door.dropFilePath, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::map<std::string, std::string> DropFileTest::DoorFields() {
  const DoorState& d = door;
  return {
      {"sysopName", d.sysopName},
      {"baudRate", Num(d.baudRate)},
      {"connectBaud", Num(d.connectBaud)},
      {"comPort", Num(d.comPort)},
      {"comPortName", d.comPortName},
      {"dataBits", Num(d.dataBits)},
      {"userName", d.userName},
      {"firstName", d.firstName},
      {"lastName", d.lastName},
      {"graphicsMode", Num(d.graphicsMode)},
      {"isSysop", Num(d.isSysop)},
      {"nodeNumber", Num(d.nodeNumber)},
      {"userRecordNumber", Num(d.userRecordNumber)},
      {"minutesAtEntry", Num(d.minutesAtEntry)},
      {"endMinute", Num(d.endMinute)},
      {"timeLeft", Num(d.timeLeft)},
      {"timeOnText", d.timeOnText},
      {"displayOn", Num(d.displayOn)},
      {"printerOn", Num(d.printerOn)},
      {"pageBell", Num(d.pageBell)},
      {"callerAlarm", Num(d.callerAlarm)},
      {"sysopNextFlag", Num(d.sysopNextFlag)},
      {"dosExitFlag", Num(d.dosExitFlag)},
      {"localEchoOff", Num(d.localEchoOff)},
      {"currentFore", Num(d.currentFore)},
      {"doorEntryTime", d.doorEntryTime},
      {"city", d.city},
      {"password", d.password},
      {"dataPhone", d.dataPhone},
      {"homePhone", d.homePhone},
      {"lastDateOn", d.lastDateOn},
      {"expertFlag", d.expertFlag},
      {"protocol", d.protocol},
      {"callinfoText10", d.callinfoText10},
      {"securityLevel", Num(d.securityLevel)},
      {"timesOn", Num(d.timesOn)},
      {"pageLength", Num(d.pageLength)},
      {"uploads", Num(d.uploads)},
      {"downloads", Num(d.downloads)},
      {"minutesUsed", Num(d.minutesUsed)},
      {"conferences", d.conferences},
      {"downloadKToday", Num(d.downloadKToday)},
      {"logonTimeText", d.logonTimeText},
      {"conferenceNumber", Num(d.conferenceNumber)},
      {"lastMessageRead", Num(d.lastMessageRead)},
      {"callinfoCount13", Num(d.callinfoCount13)},
      {"callinfoCount24", Num(d.callinfoCount24)},
      {"callinfoReal14", Num(d.callinfoReal14)},
      {"dailyKLimit", Num(d.dailyKLimit)},
      {"expirationDate", d.expirationDate},
  };
}

void DropFileTest::ExpectFields(const FieldTable& want) {
  std::map<std::string, std::string> have = DoorFields();
  for (const auto& [name, value] : want) {
    auto it = have.find(name);
    if (it == have.end()) {
      ADD_FAILURE() << "no field " << name << " in the table";
      continue;
    }
    EXPECT_EQ(it->second, value) << "field " << name;
  }
}
