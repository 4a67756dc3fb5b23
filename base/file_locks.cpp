#include "base/file_locks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/door_error.h"
#include "base/file_names.h"

namespace gramble {
namespace {

std::function<bool()>& LockWaitStop() {
  static std::function<bool()> stop;
  return stop;
}

void OnWakeUp(int) {}

// While it lives, SIGALRM comes every kLockWaitCheckMs and interrupts a lock wait (its handler
// has no SA_RESTART). A periodic timer, so that a tick or a signal that comes just before the
// wait begins costs one period, never the whole wait.
class WakeUpTimer {
 public:
  WakeUpTimer() {
    struct sigaction action {};
    action.sa_handler = OnWakeUp;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previous_);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    armed_ = true;
    itimerspec every{};
    every.it_value.tv_sec = every.it_interval.tv_sec = kLockWaitCheckMs / 1000;
    every.it_value.tv_nsec = every.it_interval.tv_nsec = kLockWaitCheckMs % 1000 * 1000000L;
    timer_settime(timer_, 0, &every, nullptr);
  }
  ~WakeUpTimer() {
    // A tick still pending goes with the timer, so the old disposition never sees one.
    if (armed_) timer_delete(timer_);
    sigaction(SIGALRM, &previous_, nullptr);
  }
  WakeUpTimer(const WakeUpTimer&) = delete;
  WakeUpTimer& operator=(const WakeUpTimer&) = delete;

 private:
  struct sigaction previous_ {};
  timer_t timer_{};
  bool armed_ = false;
};

struct flock LockRequest(short type, off_t start, off_t length) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  lock.l_pid = 0;  // open-file-description locks require it
  return lock;
}

void Unlock(int fd, off_t start, off_t length) {
  struct flock lock = LockRequest(F_UNLCK, start, length);
  fcntl(fd, F_OFD_SETLK, &lock);
}

// The lock files this process holds a lock on; one thread, so a plain list will do.
struct HeldLockFile {
  dev_t device;
  ino_t inode;
  UniqueFd fd;
  LockFileGuard::Mode mode;
  int depth;
};

std::vector<HeldLockFile>& HeldLockFiles() {
  static std::vector<HeldLockFile> held;
  return held;
}

HeldLockFile* FindHeld(dev_t device, ino_t inode) {
  for (HeldLockFile& entry : HeldLockFiles()) {
    if (entry.device == device && entry.inode == inode) return &entry;
  }
  return nullptr;
}

}  // namespace

LockWaitStopScope::LockWaitStopScope(std::function<bool()> stop)
    : previous_(std::exchange(LockWaitStop(), std::move(stop))) {}

LockWaitStopScope::~LockWaitStopScope() { LockWaitStop() = std::move(previous_); }

bool WaitForLock(int fd, short type, off_t start, off_t length) {
  struct flock lock = LockRequest(type, start, length);
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
  const std::function<bool()>& stop = LockWaitStop();
  if (!stop) {
    while (fcntl(fd, F_OFD_SETLKW, &lock) == -1) {
      if (errno != EINTR) return false;
    }
    return true;
  }
  const WakeUpTimer wake_up;
  for (;;) {
    if (stop()) throw LockWaitStopped();
    if (fcntl(fd, F_OFD_SETLKW, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

UniqueFd OpenShared(const std::filesystem::path& path) {
  const int fd = OpenFileForWriting(path.string(), O_RDWR | O_CREAT);
  if (fd == -1) ThrowErrno(errno, kPlaceOpenShared, "open " + path.string());
  return UniqueFd(fd);
}

RangeLock::RangeLock(int fd, LockKind kind, off_t start, off_t length)
    : fd_(fd), start_(start), length_(length) {
  if (!WaitForLock(fd, kind == LockKind::kRead ? F_RDLCK : F_WRLCK, start, length)) {
    ThrowErrno(errno, kPlaceRangeLock, "lock a range of a shared file");
  }
}

RangeLock::RangeLock(int fd, LockKind kind, off_t start, off_t length, std::try_to_lock_t)
    : fd_(fd), start_(start), length_(length) {
  struct flock lock = LockRequest(kind == LockKind::kRead ? F_RDLCK : F_WRLCK, start, length);
  held_ = fcntl(fd, F_OFD_SETLK, &lock) == 0;
  if (!held_ && errno != EAGAIN && errno != EACCES) {
    ThrowErrno(errno, kPlaceRangeLock, "lock a range of a shared file");
  }
}

RangeLock::~RangeLock() {
  if (held_) Unlock(fd_, start_, length_);
}

LockFileGuard::LockFileGuard(const std::filesystem::path& path, Mode mode) {
  for (;;) {
    UniqueFd fd = OpenShared(path);
    struct stat opened;
    if (fstat(fd.Get(), &opened) == -1) ThrowErrno(errno, kPlaceLockFile, "stat " + path.string());
    device_ = opened.st_dev;
    inode_ = opened.st_ino;

    if (HeldLockFile* held = FindHeld(device_, inode_)) {
      if (mode == Mode::kExclusive && held->mode == Mode::kShared) {
        throw std::logic_error("exclusive lock asked for while this process holds it shared");
      }
      ++held->depth;
      return;
    }

    if (!WaitForLock(fd.Get(), mode == Mode::kShared ? F_RDLCK : F_WRLCK, 0, 0)) {
      ThrowErrno(errno, kPlaceLockFile, "lock " + path.string());
    }
    // Someone may have deleted or replaced the lock file while we waited; a lock on a file that
    // is no longer there excludes nobody, so lock the one that is.
    struct stat now;
    const bool there = stat(path.c_str(), &now) == 0;
    if (!there && errno != ENOENT) ThrowErrno(errno, kPlaceLockFile, "stat " + path.string());
    if (there && now.st_dev == device_ && now.st_ino == inode_) {
      HeldLockFiles().push_back({device_, inode_, std::move(fd), mode, 1});
      return;
    }
  }
}

LockFileGuard::~LockFileGuard() {
  std::vector<HeldLockFile>& held = HeldLockFiles();
  for (auto entry = held.begin(); entry != held.end(); ++entry) {
    if (entry->device == device_ && entry->inode == inode_) {
      if (--entry->depth == 0) {
        Unlock(entry->fd.Get(), 0, 0);
        held.erase(entry);
      }
      return;
    }
  }
}

}  // namespace gramble
