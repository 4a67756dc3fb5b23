// A lock on a file that exists only to be locked and is never deleted, so that it outlives the
// data files it guards (which may be deleted and created again while others wait). Shared guards
// exclude only an exclusive one. Within one process the guards of one lock file nest: a guard
// taken while another is held shares the held lock instead of waiting for itself, so a routine
// that takes a shared guard may run inside an exclusive one. Asking for exclusive while only
// shared is held throws std::logic_error, as it could never be granted. The lock is an
// open-file-description lock of the whole file (base/file_locks.h has the waits' rules).
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace gramble {

class LockFileGuard {
 public:
  enum class Mode { kShared, kExclusive };

  LockFileGuard(const std::filesystem::path& path, Mode mode);
  ~LockFileGuard();
  LockFileGuard(const LockFileGuard&) = delete;
  LockFileGuard& operator=(const LockFileGuard&) = delete;

 private:
  dev_t device_;
  ino_t inode_;
};

}  // namespace gramble
