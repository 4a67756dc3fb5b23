// The clock tests hand the door kit in place of the system's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "base/clock.h"

namespace gramble {

// A clock for tests: starts at a set moment and moves only when told, or when the code under
// test waits. A wait passes its whole timeout; one that watches descriptors passes it to each
// whole second in turn, and ends at the first where readable says one of them has become
// readable (a key typed, the line hung up), as poll() would.
class FakeClock : public Clock {
 public:
  explicit FakeClock(LocalTime start);

  LocalTime Now() override;
  std::int64_t MonotonicMs() override { return mono_ms_; }
  void WaitReadable(std::span<const int> fds, int timeout_ms) override;
  // Passes the whole timeout, as WaitReadable does, and finds no room: the writer tries again.
  WriteWait WaitWritable(int fd, int timeout_ms) override;

  // Both clocks move on.
  void Advance(std::int64_t ms);
  // Only the wall clock jumps (a daylight-saving change, a sysop setting the time).
  void JumpWallClock(std::int64_t seconds) { wall_offset_s_ += seconds; }

  // Called after every advance, with the monotonic time; tests feed input from here.
  std::function<void(std::int64_t)> on_advance;
  // Whether what a wait for input watches has something to read; unset: nothing ever does.
  std::function<bool()> readable;
  // Total time spent in WaitReadable and WaitWritable, and the length of the latest wait there
  // (0 while the clock is moved by Advance).
  std::int64_t waited_ms = 0;
  std::int64_t last_wait_ms = 0;
  // How many descriptors the latest wait watches (while it lasts).
  std::size_t last_wait_fds = 0;
  // The kit waits for a key now: GetInput watches both sides, the caller's line and the local
  // keyboard, however long it sleeps; a pause watches neither, a terminal's answer only one.
  bool WaitsForAKey() const { return last_wait_ms > 0 && last_wait_fds == 2; }

 private:
  std::int64_t start_epoch_s_;
  std::int64_t mono_ms_ = 0;
  std::int64_t wall_offset_s_ = 0;
};

}  // namespace gramble
