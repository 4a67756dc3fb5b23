// The BBS's own connection as the caller's line: the door's standard input and output, already
// connected by the BBS to a pseudo-terminal, a pipe or a socket.
//
// The descriptors' file descriptions are shared with the BBS, so their flags are never
// changed: reads and writes happen only after poll() says they cannot block.
#include "doorkit/serial/stdio_port.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "doorkit/serial/tty_restore.h"

namespace gramble::serial {
namespace {

// Small enough that a write after POLLOUT fits a pipe's free page or a tty's room and so does
// not block on a blocking descriptor.
constexpr std::size_t kWriteChunk = 512;
// PurgeInput on a pipe or socket reads away what waits; a caller who keeps sending must not
// keep it reading for ever.
constexpr std::size_t kPurgeLimit = 64 * 1024;

bool DescriptorOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

class StdioPort : public SerialPort {
 public:
  StdioPort(Clock& clock, int in_fd, int out_fd, int stall_limit_ms)
      : clock_(clock), in_fd_(in_fd), out_fd_(out_fd), stall_limit_ms_(stall_limit_ms) {}
  ~StdioPort() override;

  void OpenPort(int port, std::int16_t& status, std::int32_t speed, int flow) override;
  // Also the idle-window reset: standard input and output stay as they are.
  void ClosePort() override { open_ = false; }
  void PurgeInput() override;
  int DataWaiting() override;
  int ReadChar() override;
  int NoCarrier() override;
  // The BBS owns the modem, if there is one.
  void SetDtr(int /*on*/) override {}
  bool HasModem() const override { return false; }
  bool ReleasedOnClose() const override { return false; }
  void SendString(std::string_view bytes) override;
  void WaitSeconds(int n) override { SleepSeconds(clock_, n); }
  int WaitHandle() const override { return open_ ? in_fd_ : -1; }
  bool IsOpen() const override { return open_; }

 private:
  void MakeRaw(int flow);
  void FillBuffer();
  int ReadReady();

  Clock& clock_;
  const int in_fd_;
  const int out_fd_;
  const int stall_limit_ms_;
  bool open_ = false;
  bool raw_ = false;
  termios original_{};
  // End of input, a hang-up, a broken pipe or an output stall; the line never comes back.
  bool gone_ = false;
  std::array<unsigned char, 512> buffer_{};
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
};

StdioPort::~StdioPort() {
  if (!raw_) return;
  tcsetattr(in_fd_, TCSANOW, &original_);
  ForgetTtySettings(in_fd_);
}

void StdioPort::OpenPort(int /*port*/, std::int16_t& status, std::int32_t /*speed*/, int flow) {
  open_ = DescriptorOpen(in_fd_) && DescriptorOpen(out_fd_);
  status = open_ ? kFossilPresent : 0;
  if (open_ && !raw_) MakeRaw(flow);
}

// A pseudo-terminal from the BBS would otherwise echo, edit lines, turn Ctrl-C into a signal
// and add CRs; the settings come back in the destructor, not at ClosePort.
void StdioPort::MakeRaw(int flow) {
  termios settings{};
  if (tcgetattr(in_fd_, &settings) != 0) return;
  original_ = settings;
  RememberTtySettings(in_fd_, original_);
  cfmakeraw(&settings);
  settings.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (flow == kFlowXonXoff || flow == kFlowBoth) settings.c_iflag |= IXON | IXOFF;
  settings.c_cc[VSTART] = 17;
  settings.c_cc[VSTOP] = 19;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(in_fd_, TCSANOW, &settings) != 0) {
    ForgetTtySettings(in_fd_);
    return;
  }
  raw_ = true;
}

// poll()'s answer for input without waiting: 0 nothing, 1 a read will not block, -1 the
// descriptor is gone.
int StdioPort::ReadReady() {
  pollfd p{in_fd_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return 0;
  if ((p.revents & POLLNVAL) != 0) return -1;
  // POLLHUP and POLLERR also make read() return at once, with the rest of the data or the end.
  return 1;
}

// Reads only when everything read before has been taken, so the bytes that arrived before a
// hang-up are still delivered.
void StdioPort::FillBuffer() {
  if (gone_ || head_ < tail_) return;
  head_ = tail_ = 0;
  const int ready = ReadReady();
  if (ready == 0) return;
  if (ready < 0) {
    gone_ = true;
    return;
  }
  const ssize_t n = read(in_fd_, buffer_.data(), buffer_.size());
  if (n > 0) {
    tail_ = static_cast<std::size_t>(n);
  } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    gone_ = true;
  }
}

void StdioPort::PurgeInput() {
  if (!open_) return;
  head_ = tail_ = 0;
  if (raw_) {
    tcflush(in_fd_, TCIFLUSH);
    return;
  }
  std::array<unsigned char, 4096> scratch{};
  for (std::size_t total = 0; !gone_ && total < kPurgeLimit;) {
    const int ready = ReadReady();
    if (ready == 0) break;
    const ssize_t n = ready < 0 ? 0 : read(in_fd_, scratch.data(), scratch.size());
    if (n > 0) {
      total += static_cast<std::size_t>(n);
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      gone_ = true;
    } else {
      break;
    }
  }
}

int StdioPort::DataWaiting() {
  if (!open_) return 0;
  FillBuffer();
  if (gone_) {
    RaiseCarrierLoss();
    return 0;
  }
  return head_ < tail_ ? 1 : 0;
}

int StdioPort::ReadChar() {
  if (DataWaiting() == 0) return 0;
  return buffer_[head_++];
}

int StdioPort::NoCarrier() {
  if (!open_) return 0;
  FillBuffer();
  if (!gone_) return 0;
  RaiseCarrierLoss();
  return 1;
}

void StdioPort::SendString(std::string_view bytes) {
  if (!open_) return;
  // An input that has ended is a caller who has gone, even while output still drains.
  FillBuffer();
  if (gone_) {
    RaiseCarrierLoss();
    return;
  }
  // The descriptor may block: a piece is written only once poll() finds room for it.
  const SendEnd end =
      SendPaced(clock_, out_fd_, bytes, stall_limit_ms_, [this](std::string_view rest) {
        pollfd p{out_fd_, POLLOUT, 0};
        if (poll(&p, 1, 0) <= 0) {
          errno = EAGAIN;
          return -1L;
        }
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
          errno = EPIPE;
          return -1L;
        }
        return static_cast<long>(write(out_fd_, rest.data(), std::min(kWriteChunk, rest.size())));
      });
  if (end == SendEnd::kGone) gone_ = true;
  if (gone_) RaiseCarrierLoss();
}

}  // namespace

std::unique_ptr<SerialPort> MakeStdioPortOn(Clock& clock, int in_fd, int out_fd,
                                            int stall_limit_ms) {
  return std::make_unique<StdioPort>(clock, in_fd, out_fd, stall_limit_ms);
}

std::unique_ptr<SerialPort> MakeStdioPort(Clock& clock, int stall_limit_ms) {
  return MakeStdioPortOn(clock, STDIN_FILENO, STDOUT_FILENO, stall_limit_ms);
}

}  // namespace gramble::serial
