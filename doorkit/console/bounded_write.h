// How the console writes to a terminal it mirrors to (the sysop's own, a watcher's): a terminal
// that stops reading is waited for once, briefly, and then not until it takes output again,
// so it never holds the door.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/clock.h"

namespace gramble {

class BoundedWriter {
 public:
  // The waits and the time they may take go by the clock.
  explicit BoundedWriter(Clock& clock) : clock_(clock) {}

  // write_some writes what it can of the bytes without blocking: how many, or -1 with errno
  // (EAGAIN, EWOULDBLOCK: no room now; EINTR: a signal, which ends the wait, since the door is
  // on its way out). Between pieces it waits for room on fd, wait_ms in all. False
  // when bytes were left untaken (or the terminal has gone).
  bool Write(std::string_view bytes, int wait_ms, int fd,
             const std::function<long(std::string_view)>& write_some);
  // The last write left bytes the terminal did not take.
  bool Stalled() const { return stalled_; }
  // A write failed for good: the door goes on without this terminal.
  bool Gone() const { return gone_; }

 private:
  Clock& clock_;
  bool stalled_ = false;
  bool gone_ = false;
};

}  // namespace gramble
