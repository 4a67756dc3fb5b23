#include "base/file_locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "base/door_error.h"

namespace gramble {
namespace {

// Waits for the lock, or releases it with F_UNLCK; false with errno set on failure.
bool SetLock(int fd, short type, off_t start, off_t length) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  lock.l_pid = 0;  // open-file-description locks require it
  while (fcntl(fd, F_OFD_SETLKW, &lock) == -1) {
    if (errno != EINTR) return false;
  }
  return true;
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

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

UniqueFd OpenShared(const std::filesystem::path& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  } while (fd == -1 && errno == EINTR);
  if (fd == -1) ThrowErrno(errno, kPlaceOpenShared, "open " + path.string());
  return UniqueFd(fd);
}

RangeLock::RangeLock(int fd, LockKind kind, off_t start, off_t length)
    : fd_(fd), start_(start), length_(length) {
  if (!SetLock(fd, kind == LockKind::kRead ? F_RDLCK : F_WRLCK, start, length)) {
    ThrowErrno(errno, kPlaceRangeLock, "lock a range of a shared file");
  }
}

RangeLock::~RangeLock() { SetLock(fd_, F_UNLCK, start_, length_); }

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

    if (!SetLock(fd.Get(), mode == Mode::kShared ? F_RDLCK : F_WRLCK, 0, 0)) {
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
        SetLock(entry->fd.Get(), F_UNLCK, 0, 0);
        held.erase(entry);
      }
      return;
    }
  }
}

}  // namespace gramble
