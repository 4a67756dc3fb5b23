// Time as the door sees it: the wall clock (what is shown and written), a monotonic clock (what
// limits are counted on) and every wait, in poll(), for input or for room to write. Each layer
// that waits is handed the one clock main makes; tests hand it a clock they move themselves.
#pragma once

#include <cstdint>
#include <span>

#include "base/local_time.h"

namespace gramble {

// How a wait for room to write on a descriptor ended.
enum class WriteWait {
  kReady,        // there is room (or the descriptor is ready for some other reason)
  kTimedOut,     // the time passed first
  kInterrupted,  // a signal came
  kHungUp,       // the other side hung up, or the descriptor is in error
  kFailed,       // the wait itself failed
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time.
  virtual LocalTime Now() = 0;
  // Milliseconds on a clock that never jumps.
  virtual std::int64_t MonotonicMs() = 0;
  // Sleeps until one of the descriptors is readable (or hangs up) or timeout_ms have passed.
  // Descriptors below 0 are skipped; with none it only sleeps.
  virtual void WaitReadable(std::span<const int> fds, int timeout_ms) = 0;
  // Sleeps until fd has room for output or timeout_ms have passed.
  virtual WriteWait WaitWritable(int fd, int timeout_ms) = 0;
};

// The system's clocks and poll().
class SystemClock : public Clock {
 public:
  LocalTime Now() override;
  std::int64_t MonotonicMs() override;
  void WaitReadable(std::span<const int> fds, int timeout_ms) override;
  WriteWait WaitWritable(int fd, int timeout_ms) override;
};

}  // namespace gramble
