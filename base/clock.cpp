#include "base/clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <vector>

namespace gramble {

LocalTime SystemClock::Now() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::int64_t SystemClock::MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SystemClock::WaitReadable(std::span<const int> fds, int timeout_ms) {
  std::vector<pollfd> polled;
  for (int fd : fds) {
    if (fd >= 0) polled.push_back({fd, POLLIN, 0});
  }
  // An interrupting signal (a hang-up) ends the wait early so the caller looks at it.
  poll(polled.data(), polled.size(), timeout_ms < 0 ? 0 : timeout_ms);
}

WriteWait SystemClock::WaitWritable(int fd, int timeout_ms) {
  pollfd out{fd, POLLOUT, 0};
  const int ready = poll(&out, 1, timeout_ms < 0 ? 0 : timeout_ms);
  if (ready < 0) return errno == EINTR ? WriteWait::kInterrupted : WriteWait::kFailed;
  if (ready == 0) return WriteWait::kTimedOut;
  if ((out.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return WriteWait::kHungUp;
  return WriteWait::kReady;
}

}  // namespace gramble
