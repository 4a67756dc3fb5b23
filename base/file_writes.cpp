#include "base/file_writes.h"

#include <unistd.h>

#include <cerrno>

#include "base/door_error.h"

namespace gramble {

void WriteAllAt(int fd, off_t offset, std::string_view bytes, int place, const std::string& what) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put =
        pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (put == -1 && errno == EINTR) continue;
    if (put == -1) ThrowWriteErrno(errno, place, "write " + what);
    if (put == 0) ThrowErrno(ENOSPC, place, "write " + what);
    done += static_cast<std::size_t>(put);
  }
}

void WriteAllBytes(int fd, std::string_view bytes, int place, const std::string& what) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put == -1 && errno == EINTR) continue;
    if (put == -1) ThrowWriteErrno(errno, place, "write " + what);
    if (put == 0) ThrowErrno(ENOSPC, place, "write " + what);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void SyncFile(int fd, int place, const std::string& what, FileSync& sync) {
  // A device or a pipe cannot be synced (EINVAL) and needs no sync.
  if (sync.SyncData(fd) == -1 && errno != EINVAL) ThrowWriteErrno(errno, place, "sync " + what);
}

void SyncFile(int fd, int place, const std::string& what) {
  DiskSync disk;
  SyncFile(fd, place, what, disk);
}

void CloseFile(UniqueFd fd, int place, const std::string& what) {
  // A close that fails has still released the descriptor: it is never closed again.
  if (close(fd.Release()) == -1 && errno != EINTR) ThrowWriteErrno(errno, place, "close " + what);
}

}  // namespace gramble
