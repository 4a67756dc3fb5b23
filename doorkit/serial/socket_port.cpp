// The caller's line on a connected telnet socket that the BBS handed over. The BBS has done the
// telnet negotiation; the door only reads data through its commands and doubles a 255 it sends.
//
// The socket's file description is the BBS's too, so its flags are never changed: every
// receive and send is non-blocking on its own (MSG_DONTWAIT), and SIGPIPE is never raised
// (MSG_NOSIGNAL). The carrier is the connection: an orderly close, a reset or a broken pipe
// is its loss.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "doorkit/serial/serial_port.h"
#include "doorkit/serial/telnet.h"

namespace gramble::serial {
namespace {

constexpr std::size_t kReceiveChunk = 512;
// One read of the line hands over data when there is any: a caller who sends nothing but
// commands is read this far before the read gives up for now.
constexpr std::size_t kCommandsPerRead = 64 * 1024;
// PurgeInput reads away what waits; a caller who keeps sending must not keep it reading.
constexpr std::size_t kPurgeLimit = 64 * 1024;

// A host that listens for its door answers at once; one that does not is given a few seconds.
constexpr int kConnectTimeoutMs = 5000;

bool Retry(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

class SocketPort : public SerialPort {
 public:
  SocketPort(Clock& clock, int fd, int stall_limit_ms)
      : clock_(clock), fd_(fd), stall_limit_ms_(stall_limit_ms) {}

  void OpenPort(int port, std::int16_t& status, std::int32_t speed, int flow) override;
  // The idle-window reset closes and reopens the port: the connection stays.
  void ClosePort() override { open_ = false; }
  void PurgeInput() override;
  int DataWaiting() override;
  int ReadChar() override;
  int NoCarrier() override;
  // The caller asked to log off: dropping DTR ends the connection, both ways.
  void SetDtr(int on) override;
  bool HasModem() const override { return false; }
  bool ReleasedOnClose() const override { return false; }
  void SendString(std::string_view bytes) override;
  void WaitSeconds(int n) override { SleepSeconds(clock_, n); }
  int WaitHandle() const override { return open_ ? fd_ : -1; }
  bool IsOpen() const override { return open_; }

 private:
  // Receives once into the decoder; false when nothing came.
  bool ReceiveSome();
  void FillBuffer();

  Clock& clock_;
  const int fd_;
  const int stall_limit_ms_;
  bool open_ = false;
  // Closed by the caller, reset, ended by SetDtr(0) or an output stall; it never comes back.
  bool gone_ = false;
  TelnetDecoder decoder_;
  // Data decoded and not taken yet: never more than one receive's worth.
  std::string data_;
  std::size_t head_ = 0;
};

void SocketPort::OpenPort(int /*port*/, std::int16_t& /*status*/, std::int32_t /*speed*/,
                          int /*flow*/) {
  open_ = fcntl(fd_, F_GETFD) != -1;
  if (!open_) gone_ = true;
}

bool SocketPort::ReceiveSome() {
  std::array<char, kReceiveChunk> raw{};
  const ssize_t n = recv(fd_, raw.data(), raw.size(), MSG_DONTWAIT);
  if (n > 0) {
    decoder_.Decode(std::string_view(raw.data(), static_cast<std::size_t>(n)), data_);
    return true;
  }
  // 0 is the caller's orderly close; ECONNRESET, ETIMEDOUT and the rest end the call too.
  if (n == 0 || !Retry(errno)) gone_ = true;
  return false;
}

// Reads only once everything read before has been taken, so the bytes that came before a
// close are still delivered.
void SocketPort::FillBuffer() {
  if (gone_ || head_ < data_.size()) return;
  data_.clear();
  head_ = 0;
  for (std::size_t read = 0; data_.empty() && read < kCommandsPerRead; read += kReceiveChunk) {
    if (!ReceiveSome()) return;
  }
}

void SocketPort::PurgeInput() {
  if (!open_) return;
  data_.clear();
  head_ = 0;
  // Through the decoder, so that a command cut by the purge is still recognised as one.
  for (std::size_t total = 0; !gone_ && total < kPurgeLimit; total += kReceiveChunk) {
    if (!ReceiveSome()) break;
    data_.clear();
  }
}

int SocketPort::DataWaiting() {
  if (!open_) return 0;
  FillBuffer();
  if (head_ < data_.size()) return 1;
  if (gone_) RaiseCarrierLoss();
  return 0;
}

int SocketPort::ReadChar() {
  if (DataWaiting() == 0) return 0;
  return static_cast<unsigned char>(data_[head_++]);
}

int SocketPort::NoCarrier() {
  if (!open_) return 0;
  FillBuffer();
  if (!gone_) return 0;
  RaiseCarrierLoss();
  return 1;
}

void SocketPort::SetDtr(int on) {
  if (!open_ || on != 0 || gone_) return;
  shutdown(fd_, SHUT_RDWR);
  gone_ = true;
}

void SocketPort::SendString(std::string_view bytes) {
  if (!open_) return;
  // A connection the caller has closed is gone, even while output could still be queued.
  FillBuffer();
  if (!gone_) {
    const std::string out = TelnetEscape(bytes);
    const SendEnd end = SendPaced(clock_, fd_, out, stall_limit_ms_, [this](std::string_view rest) {
      return static_cast<long>(send(fd_, rest.data(), rest.size(), MSG_DONTWAIT | MSG_NOSIGNAL));
    });
    if (end == SendEnd::kGone) gone_ = true;
  }
  if (gone_) RaiseCarrierLoss();
}

}  // namespace

std::unique_ptr<SerialPort> MakeSocketPort(Clock& clock, int fd, int stall_limit_ms) {
  return std::make_unique<SocketPort>(clock, fd, stall_limit_ms);
}

DescriptorKind KindOfDescriptor(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return DescriptorKind::kNotOpen;
  if (S_ISSOCK(st.st_mode)) return DescriptorKind::kSocket;
  termios settings{};
  if (tcgetattr(fd, &settings) == 0) return DescriptorKind::kTerminal;
  return DescriptorKind::kOther;
}

int ConnectTo(const std::string& host_port, std::string& why) {
  const auto colon = host_port.rfind(':');
  std::string host = host_port.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const std::string port = host_port.substr(colon + 1);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0) {
    why = gai_strerror(error);
    return -1;
  }
  int fd = -1;
  why = "no address";
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int error = 0;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        error = poll(&p, 1, kConnectTimeoutMs) == 1 ? 0 : ETIMEDOUT;
        socklen_t size = sizeof error;
        if (error == 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      }
    }
    if (error != 0) {
      why = std::strerror(error);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  // The socket port reads and writes without blocking on its own; the descriptor itself is
  // left blocking, as a host's handed-over socket is.
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace gramble::serial
