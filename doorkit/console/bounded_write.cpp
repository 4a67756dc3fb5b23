#include "doorkit/console/bounded_write.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

namespace gramble {

std::int64_t MonotonicNowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool BoundedWriter::Write(std::string_view bytes, int wait_ms, int fd,
                          const std::function<long(std::string_view)>& write_some) {
  if (gone_) return bytes.empty();
  // A terminal that left output untaken is not waited for again until it takes some.
  const std::int64_t deadline = MonotonicNowMs() + (stalled_ ? 0 : wait_ms);
  while (!bytes.empty()) {
    errno = 0;
    const long n = write_some(bytes);
    const int error = n < 0 ? errno : 0;
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      stalled_ = false;
      continue;
    }
    if (n < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
      gone_ = true;
      break;
    }
    // A signal (a hang-up or a terminate) ends the wait: the door is on its way out.
    const std::int64_t left = deadline - MonotonicNowMs();
    if (error == EINTR || left <= 0) break;
    pollfd out{fd, POLLOUT, 0};
    if (poll(&out, 1, static_cast<int>(left)) < 0) break;
  }
  if (bytes.empty()) return true;
  stalled_ = true;
  return false;
}

}  // namespace gramble
