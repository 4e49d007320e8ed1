#include "platform/lines/line_tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/machine/signals.h"

namespace pc {

namespace {

struct Speed {
  uint32_t bps;
  speed_t code;
};
constexpr Speed kSpeeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},
    {150, B150},     {300, B300},     {600, B600},     {1200, B1200},
    {1800, B1800},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// Divisors give speeds the device may not know (2000, 14400): the nearest it knows is used.
speed_t NearestSpeed(uint32_t bps) {
  speed_t best = B9600;
  uint32_t bestGap = UINT32_MAX;
  for (const Speed& s : kSpeeds) {
    uint32_t gap = s.bps > bps ? s.bps - bps : bps - s.bps;
    if (gap < bestGap) bestGap = gap, best = s.code;
  }
  return best;
}

uint32_t SpeedRate(speed_t code) {
  for (const Speed& s : kSpeeds)
    if (s.code == code) return s.bps;
  return 0;
}

}  // namespace

DeviceLine::DeviceLine(std::string path) : FdLine(-1, -1), path_(std::move(path)) {}

DeviceLine::~DeviceLine() {
  Release();
  if (fd_ >= 0) close(fd_);
}

void DeviceLine::Activate() {
  if (Active()) return;
  // Non-blocking open: a modem line without carrier must not hold the door at the open.
  fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  inFd_ = outFd_ = fd_;
  FdLine::Activate();
  if (fd_ < 0) {
    std::fprintf(stderr, "%s cannot be opened: %s; the line shows no carrier\n", path_.c_str(),
                 std::strerror(errno));
    NoteGone();
    return;
  }
  struct termios t;
  if (tcgetattr(fd_, &t) == 0) {
    // Raw input and output, but the character format stays as the BBS set it: the UART
    // starts out showing it, and closing the port puts it back.
    tcflag_t format = t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    cfmakeraw(&t);
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB)) | format;
    // Carrier is read from the modem lines, not enforced by the kernel; the door never
    // hangs the modem up by closing the device.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(HUPCL | CRTSCTS);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &t);
  }
  RefreshSignals();
}

void DeviceLine::RefreshSignals() {
  if (fd_ < 0) return;
  int bits = 0;
  modemLines_ = ioctl(fd_, TIOCMGET, &bits) == 0;
  bits_ = modemLines_ ? bits : 0;
}

bool DeviceLine::Carrier() {
  if (!FdLine::Carrier()) return false;
  return !modemLines_ || (bits_ & TIOCM_CAR);
}

bool DeviceLine::ClearToSend() {
  return CanAccept() && (!modemLines_ || (bits_ & TIOCM_CTS));
}

bool DeviceLine::DataSetReady() {
  if (!modemLines_) return Carrier();
  return (bits_ & TIOCM_DSR) != 0;
}

bool DeviceLine::RingIndicator() {
  return modemLines_ && (bits_ & TIOCM_RNG);
}

bool DeviceLine::CurrentFormat(LineFormat& f) {
  struct termios t;
  if (fd_ < 0 || tcgetattr(fd_, &t) != 0) return false;
  f.bitsPerSecond = SpeedRate(cfgetospeed(&t));
  if (f.bitsPerSecond == 0) return false;
  switch (t.c_cflag & CSIZE) {
    case CS5:
      f.dataBits = 5;
      break;
    case CS6:
      f.dataBits = 6;
      break;
    case CS7:
      f.dataBits = 7;
      break;
    default:
      f.dataBits = 8;
      break;
  }
  f.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
  if (!(t.c_cflag & PARENB))
    f.parity = Parity::None;
  else if (t.c_cflag & CMSPAR)
    f.parity = (t.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
  else
    f.parity = (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
  return true;
}

void DeviceLine::SetFormat(const LineFormat& f) {
  struct termios t;
  // After the release (the uninstall restores registers last) the device is left alone.
  if (!Active() || fd_ < 0 || tcgetattr(fd_, &t) != 0) return;
  // A divisor of 0 is not a speed; B0 would hang up the modem.
  if (f.bitsPerSecond > 0) {
    speed_t s = NearestSpeed(f.bitsPerSecond);
    cfsetispeed(&t, s);
    cfsetospeed(&t, s);
  }
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  t.c_cflag |= kSizes[(f.dataBits - 5) & 3];
  if (f.stopBits == 2) t.c_cflag |= CSTOPB;
  switch (f.parity) {
    case Parity::Odd:
      t.c_cflag |= PARENB | PARODD;
      break;
    case Parity::Even:
      t.c_cflag |= PARENB;
      break;
    case Parity::Mark:
      t.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case Parity::Space:
      t.c_cflag |= PARENB | CMSPAR;
      break;
    case Parity::None:
      break;
  }
  tcsetattr(fd_, TCSANOW, &t);
}

void DeviceLine::SetModemControl(bool dtr, bool rts) {
  if (!Active() || fd_ < 0) return;
  int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
  if (on) ioctl(fd_, TIOCMBIS, &on);
  if (off) ioctl(fd_, TIOCMBIC, &off);
}

}  // namespace pc
