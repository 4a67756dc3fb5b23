// The caller's line on a tty device through termios: a serial port with modem lines, or a
// pseudo-terminal whose other side a BBS or a test holds. The device is opened by name, or is
// a descriptor the BBS opened and handed over.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "base/door_error.h"
#include "doorkit/serial/serial_port.h"
#include "doorkit/serial/tty_restore.h"

namespace gramble::serial {
namespace {

struct Rate {
  std::int32_t bps;
  speed_t code;
};

constexpr std::array<Rate, 13> kRates = {{{300, B300},
                                          {600, B600},
                                          {1200, B1200},
                                          {2400, B2400},
                                          {4800, B4800},
                                          {9600, B9600},
                                          {19200, B19200},
                                          {38400, B38400},
                                          {57600, B57600},
                                          {115200, B115200},
                                          {230400, B230400},
                                          {460800, B460800},
                                          {921600, B921600}}};

// The line as the door wants it: 8-bit clean both ways, flow control per the mode, and no
// hang-up when the port is closed, so the idle-window reset keeps the caller.
termios RawSettings(const termios& original, std::int32_t speed, int flow) {
  termios raw = original;
  cfmakeraw(&raw);
  // CLOCAL: open() and read() never wait for DCD; the carrier is read from the modem lines.
  raw.c_cflag |= CREAD | CLOCAL;
  raw.c_cflag &= ~(HUPCL | CRTSCTS);
  raw.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (flow == kFlowXonXoff || flow == kFlowBoth) raw.c_iflag |= IXON | IXOFF;
  if (flow == kFlowRtsCts || flow == kFlowBoth) raw.c_cflag |= CRTSCTS;
  raw.c_cc[VSTART] = 17;
  raw.c_cc[VSTOP] = 19;
  // VMIN 1 on a non-blocking descriptor: "nothing yet" is EAGAIN, so a read of 0 can only
  // mean the line hung up.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (speed != 0) {
    const auto rate =
        std::find_if(kRates.begin(), kRates.end(), [&](const Rate& r) { return r.bps == speed; });
    if (rate != kRates.end()) cfsetspeed(&raw, rate->code);
  }
  return raw;
}

// Small enough that a write after POLLOUT fits a tty's room and so does not block on a
// blocking descriptor handed over by the BBS.
constexpr std::size_t kInheritedWriteChunk = 512;

class UartPort : public SerialPort {
 public:
  // inherited_fd -1: the device is opened by name at OpenPort.
  UartPort(Clock& clock, int stall_limit_ms, int inherited_fd)
      : clock_(clock), stall_limit_ms_(stall_limit_ms), inherited_fd_(inherited_fd) {}
  ~UartPort() override {
    ClosePort();
    ReleaseHeld();
  }

  void OpenPort(int port, std::int16_t& status, std::int32_t speed, int flow) override;
  void ClosePort() override;
  void PurgeInput() override;
  int DataWaiting() override;
  int ReadChar() override;
  int NoCarrier() override;
  void SetDtr(int on) override;
  void SendString(std::string_view bytes) override;
  void WaitSeconds(int n) override { SleepSeconds(clock_, n); }
  int WaitHandle() const override { return fd_; }
  bool IsOpen() const override { return fd_ >= 0; }
  // Only a device with modem lines that the door opened itself is closed by ClosePort: the
  // BBS's descriptor and a line without modem lines (a pseudo-terminal) are kept open.
  bool ReleasedOnClose() const override { return inherited_fd_ < 0 && has_modem_lines_; }

 private:
  bool LineGone();
  void FillBuffer();
  void ReleaseHeld();
  int OpenDevice(int port, const std::string& name);
  // Whether a read or write cannot block now: always on a descriptor of our own, which is
  // non-blocking; on one the BBS shares, whose flags stay as the BBS set them, when poll() says
  // so.
  bool Ready(short events) const;

  Clock& clock_;
  const int stall_limit_ms_;
  // The BBS's descriptor: never closed, its flags never changed.
  const int inherited_fd_;
  int fd_ = -1;
  termios restore_{};
  // Set when the device answers TIOCMGET; a pseudo-terminal has no modem lines.
  bool has_modem_lines_ = false;
  // A pseudo-terminal tells its other side of a hang-up when its last descriptor closes, so
  // ClosePort keeps one open until the port is opened again (the idle-window reset).
  int held_fd_ = -1;
  // Sticky until the port is opened again: a hang-up, a lost DCD or an output stall.
  bool gone_ = false;
  // Only what one read returns; the kernel's queue holds the rest, so its flow control sees
  // the real fill level.
  std::array<unsigned char, 512> buffer_{};
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
};

// Where port n's device came from, for the sysop: the variable that named it, or the one
// that would.
std::string DeviceSource(int port) {
  const std::string name = "GRAMBLE_COM" + std::to_string(port);
  const char* device = std::getenv(name.c_str());
  if (device != nullptr && *device != '\0') return name;
  return "no " + name + " set to name another device";
}

// A port the door opens by name that is missing or no terminal: error 68, naming the device
// and the variable behind it.
[[noreturn]] void PortUnavailable(int port, const std::string& path, const std::string& why) {
  throw DoorFailure(
      kErrDeviceUnavailable, 0,
      "serial port " + std::to_string(port) + ": " + path + " (" + DeviceSource(port) + ") " + why);
}

int UartPort::OpenDevice(int port, const std::string& path) {
  if (inherited_fd_ >= 0) return inherited_fd_;
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) PortUnavailable(port, path, std::string("cannot be opened: ") + std::strerror(errno));
  if (isatty(fd) == 0) {
    close(fd);
    PortUnavailable(port, path, "is not a terminal");
  }
  return fd;
}

bool UartPort::Ready(short events) const {
  if (inherited_fd_ < 0) return true;
  pollfd p{fd_, events, 0};
  return poll(&p, 1, 0) > 0;
}

void UartPort::OpenPort(int port, std::int16_t& /*status*/, std::int32_t speed, int flow) {
  ClosePort();
  const bool inherited = inherited_fd_ >= 0;
  const std::string path =
      inherited ? "descriptor " + std::to_string(inherited_fd_) : UartDevicePath(port);
  const int fd = OpenDevice(port, path);
  auto fail = [&](int error) {
    if (!inherited) close(fd);
    throw std::system_error(error, std::generic_category(), path);
  };
  termios original{};
  if (tcgetattr(fd, &original) != 0) fail(errno);
  restore_ = original;
  // A device of our own must not hang up as it closes; the BBS's keeps what the BBS set.
  if (!inherited) restore_.c_cflag &= ~HUPCL;
  RememberTtySettings(fd, restore_);
  const termios raw = RawSettings(original, speed, flow);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    const int error = errno;
    ForgetTtySettings(fd);
    fail(error);
  }
  int lines = 0;
  has_modem_lines_ = ioctl(fd, TIOCMGET, &lines) == 0;
  ReleaseHeld();
  fd_ = fd;
  gone_ = false;
  head_ = tail_ = 0;
}

void UartPort::ClosePort() {
  if (fd_ < 0) return;
  // Output that can no longer leave, or that a stopping door gave up, would hold close() for
  // the driver's closing wait.
  if (gone_ || StopRequested()) tcflush(fd_, TCOFLUSH);
  tcsetattr(fd_, TCSANOW, &restore_);
  if (fd_ == inherited_fd_) {
    ForgetTtySettings(fd_);  // the BBS's descriptor stays open, as the BBS left it
  } else if (!has_modem_lines_ && !gone_) {
    held_fd_ = fd_;
  } else {
    ForgetTtySettings(fd_);
    close(fd_);
  }
  fd_ = -1;
  head_ = tail_ = 0;
}

void UartPort::ReleaseHeld() {
  if (held_fd_ < 0) return;
  ForgetTtySettings(held_fd_);
  close(held_fd_);
  held_fd_ = -1;
}

void UartPort::PurgeInput() {
  if (fd_ < 0) return;
  tcflush(fd_, TCIFLUSH);
  head_ = tail_ = 0;
}

bool UartPort::LineGone() {
  if (gone_) return true;
  if (has_modem_lines_) {
    int lines = 0;
    // A failing TIOCMGET on a device that had modem lines: the adapter went away.
    if (ioctl(fd_, TIOCMGET, &lines) != 0 || (lines & TIOCM_CD) == 0) gone_ = true;
  } else {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) gone_ = true;
  }
  return gone_;
}

// Reads more once the buffer has room. An empty buffer starts again at its front first: a
// buffer left full of bytes already taken would never read again while poll() keeps saying
// the line is readable, and the input loop would spin.
void UartPort::FillBuffer() {
  if (gone_) return;
  if (head_ == tail_) head_ = tail_ = 0;
  if (tail_ == buffer_.size() || !Ready(POLLIN)) return;
  const ssize_t n = read(fd_, buffer_.data() + tail_, buffer_.size() - tail_);
  if (n > 0) {
    tail_ += static_cast<std::size_t>(n);
  } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    gone_ = true;
  }
}

int UartPort::DataWaiting() {
  if (fd_ < 0) return 0;
  FillBuffer();
  if (LineGone()) {
    RaiseCarrierLoss();
    return 0;
  }
  return head_ < tail_ ? 1 : 0;
}

int UartPort::ReadChar() {
  if (DataWaiting() == 0) return 0;
  return buffer_[head_++];
}

int UartPort::NoCarrier() {
  if (fd_ < 0) return 0;
  if (!LineGone()) return 0;
  RaiseCarrierLoss();
  return 1;
}

void UartPort::SetDtr(int on) {
  if (fd_ < 0) return;
  int bit = TIOCM_DTR;
  // Fails on a pseudo-terminal, which has no DTR to drop.
  ioctl(fd_, on != 0 ? TIOCMBIS : TIOCMBIC, &bit);
}

void UartPort::SendString(std::string_view bytes) {
  if (fd_ < 0) return;
  if (LineGone()) {
    RaiseCarrierLoss();
    return;
  }
  const std::size_t chunk = inherited_fd_ >= 0 ? kInheritedWriteChunk : bytes.size();
  const SendEnd end = SendPaced(
      clock_, fd_, bytes, stall_limit_ms_,
      [this, chunk](std::string_view rest) {
        if (!Ready(POLLOUT)) {
          errno = EAGAIN;
          return -1L;
        }
        return static_cast<long>(write(fd_, rest.data(), std::min(chunk, rest.size())));
      },
      [this] { return LineGone(); });
  if (end == SendEnd::kGone) gone_ = true;
  if (gone_) RaiseCarrierLoss();
}

}  // namespace

std::string UartDevicePath(int port) {
  const std::string name = "GRAMBLE_COM" + std::to_string(port);
  const char* device = std::getenv(name.c_str());
  if (device != nullptr && *device != '\0') return device;
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::unique_ptr<SerialPort> MakeUartPort(Clock& clock, int stall_limit_ms) {
  return std::make_unique<UartPort>(clock, stall_limit_ms, -1);
}

std::unique_ptr<SerialPort> MakeUartPortOn(Clock& clock, int fd, int stall_limit_ms) {
  return std::make_unique<UartPort>(clock, stall_limit_ms, fd);
}

}  // namespace gramble::serial
