#include "doorkit/serial/serial_port.h"

#include <algorithm>
#include <cerrno>

namespace gramble::serial {

void SerialPort::SleepSeconds(Clock& clock, int n) {
  const std::int64_t until = clock.MonotonicMs() + std::int64_t{n} * 1000;
  for (std::int64_t now = clock.MonotonicMs(); now < until && !StopRequested();
       now = clock.MonotonicMs()) {
    clock.WaitReadable({}, static_cast<int>(std::min<std::int64_t>(until - now, kWaitSliceMs)));
  }
}

SerialPort::SendEnd SerialPort::SendPaced(Clock& clock, int fd, std::string_view bytes,
                                          int stall_limit_ms,
                                          const std::function<long(std::string_view)>& write_some,
                                          const std::function<bool()>& line_gone) {
  std::int64_t deadline = clock.MonotonicMs() + stall_limit_ms;
  while (!bytes.empty()) {
    errno = 0;
    const long n = write_some(bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      deadline = clock.MonotonicMs() + stall_limit_ms;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EPIPE, ECONNRESET, EIO from a hung-up terminal: the caller has gone.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return SendEnd::kGone;
    // Paused by XOFF or CTS, or the caller's side reads slower than the door writes: wait for
    // room, not for ever, and not at all once the door is told to stop.
    if (StopRequested()) return SendEnd::kStopped;
    const std::int64_t left = deadline - clock.MonotonicMs();
    if (left <= 0) return SendEnd::kGone;
    const WriteWait wait =
        clock.WaitWritable(fd, static_cast<int>(std::min<std::int64_t>(left, kWaitSliceMs)));
    if (wait == WriteWait::kFailed || wait == WriteWait::kHungUp) return SendEnd::kGone;
    if (line_gone && line_gone()) return SendEnd::kGone;
  }
  return SendEnd::kSent;
}

}  // namespace gramble::serial
