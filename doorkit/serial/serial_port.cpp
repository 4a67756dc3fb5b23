#include "doorkit/serial/serial_port.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace gramble::serial {

void SerialPort::WaitSeconds(int n) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::seconds(n);
  for (auto now = Clock::now(); now < until && !StopRequested(); now = Clock::now()) {
    std::this_thread::sleep_for(
        std::min<Clock::duration>(until - now, std::chrono::milliseconds(kWaitSliceMs)));
  }
}

SerialPort::SendEnd SerialPort::SendPaced(int fd, std::string_view bytes, int stall_limit_ms,
                                          const std::function<long(std::string_view)>& write_some,
                                          const std::function<bool()>& line_gone) {
  using Clock = std::chrono::steady_clock;
  const auto stall_limit = std::chrono::milliseconds(stall_limit_ms);
  auto deadline = Clock::now() + stall_limit;
  while (!bytes.empty()) {
    errno = 0;
    const long n = write_some(bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      deadline = Clock::now() + stall_limit;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EPIPE, ECONNRESET, EIO from a hung-up terminal: the caller has gone.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return SendEnd::kGone;
    // Paused by XOFF or CTS, or the caller's side reads slower than the door writes: wait for
    // room, not for ever, and not at all once the door is told to stop.
    if (StopRequested()) return SendEnd::kStopped;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return SendEnd::kGone;
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, kWaitSliceMs)));
    if (ready < 0 && errno != EINTR) return SendEnd::kGone;
    if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return SendEnd::kGone;
    if (line_gone && line_gone()) return SendEnd::kGone;
  }
  return SendEnd::kSent;
}

}  // namespace gramble::serial
