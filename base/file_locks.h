// Files that several door processes (one per BBS node) open at once, and the locks that keep
// them from corrupting each other. Locks are open-file-description locks, so they belong to one
// open of a file: closing another descriptor of the same file, even in this process, never drops
// them, and two opens in one process exclude each other as two processes do.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <mutex>

#include "base/lock_file.h"
#include "base/unique_fd.h"

namespace gramble {

// Place codes of the failures reported from here.
enum FileLockPlace : int {
  kPlaceOpenShared = 2101,
  kPlaceRangeLock = 2102,
  kPlaceLockFile = 2103,
};

// Opens a file for reading and writing by any number of processes at once, creating it empty
// when it is missing. Not inherited by programs the door starts. The open never waits, and what
// is not a regular file (a FIFO, a device, a directory) fails with error 75.
UniqueFd OpenShared(const std::filesystem::path& path);

enum class LockKind { kRead, kWrite };

// A wait for a lock that another process holds (another node, the exchange program, a node that
// is stuck) must not outlast the session it serves. While a stop check is installed, such a wait
// asks it whenever a signal interrupts the wait and once every kLockWaitCheckMs (a timer's signal
// wakes the wait; nothing runs in between), and throws LockWaitStopped once it answers true.
inline constexpr int kLockWaitCheckMs = 1000;

// Thrown by a lock wait that its stop check ended. Deliberately no std::exception, so that no
// handler of the door's failures takes it for one.
class LockWaitStopped final {};

// Installs stop as the check of every lock wait while it lives; the previous check comes back
// when it goes.
class LockWaitStopScope {
 public:
  explicit LockWaitStopScope(std::function<bool()> stop);
  ~LockWaitStopScope();
  LockWaitStopScope(const LockWaitStopScope&) = delete;
  LockWaitStopScope& operator=(const LockWaitStopScope&) = delete;

 private:
  std::function<bool()> previous_;
};

// Waits for an open-file-description lock (F_RDLCK or F_WRLCK) on bytes [start, start + length)
// of fd; false with errno set when it cannot be had, LockWaitStopped when the stop check ended
// the wait.
bool WaitForLock(int fd, short type, off_t start, off_t length);

// Waits for a lock on bytes [start, start + length) of an open file and releases it when it goes
// out of scope; a length of 0 reaches past the end of the file, however far it grows. Locks of
// the same descriptor merge: an inner lock on part of an outer one's range would, on release,
// leave a hole in the outer one, so do not nest them.
class RangeLock {
 public:
  RangeLock(int fd, LockKind kind, off_t start, off_t length);
  // Takes the lock only when nothing that excludes it is held; Held() says whether it did.
  RangeLock(int fd, LockKind kind, off_t start, off_t length, std::try_to_lock_t);
  ~RangeLock();
  bool Held() const { return held_; }
  RangeLock(const RangeLock&) = delete;
  RangeLock& operator=(const RangeLock&) = delete;

 private:
  int fd_;
  off_t start_;
  off_t length_;
  bool held_ = true;
};

// LockFileGuard (base/lock_file.h) is the lock of a file kept only to be locked.

}  // namespace gramble
