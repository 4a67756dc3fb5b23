#include "base/record_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/door_error.h"

namespace gramble {

RecordFile::RecordFile(UniqueFd fd, std::size_t record_size, RecordPlaces places, std::string name)
    : fd_(std::move(fd)), record_size_(record_size), places_(places), name_(std::move(name)) {
  if (places_.sync == 0) places_.sync = places_.write;
  if (places_.count == 0) places_.count = places_.read;
}

long long RecordFile::Count() const {
  struct stat status;
  if (fstat(Fd(), &status) == -1) ThrowErrno(errno, places_.count, "stat " + name_);
  return static_cast<long long>(status.st_size / static_cast<off_t>(record_size_));
}

std::string RecordFile::Read(long long first, long long count) const {
  std::string bytes(static_cast<std::size_t>(count) * record_size_, '\0');
  const off_t start = Offset(first);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        pread(Fd(), bytes.data() + done, bytes.size() - done, start + static_cast<off_t>(done));
    if (got == -1 && errno == EINTR) continue;
    if (got == -1) ThrowErrno(errno, places_.read, "read " + name_);
    if (got == 0) {
      throw DoorFailure(kErrInputPastEnd, places_.read,
                        "record " + std::to_string(first) + " past the end of " + name_);
    }
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

void RecordFile::Write(long long n, std::string_view bytes) const {
  WriteAllAt(Fd(), Offset(n), bytes, places_.write, name_);
}

void RecordFile::Sync() const { SyncFile(Fd(), places_.sync, name_); }

void RecordFile::Close() { CloseFile(std::move(fd_), places_.sync, name_); }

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

void SyncFile(int fd, int place, const std::string& what) {
  // A device or a pipe cannot be synced (EINVAL) and needs no sync.
  if (fdatasync(fd) == -1 && errno != EINVAL) ThrowWriteErrno(errno, place, "sync " + what);
}

void CloseFile(UniqueFd fd, int place, const std::string& what) {
  // A close that fails has still released the descriptor: it is never closed again.
  if (close(fd.Release()) == -1 && errno != EINTR) ThrowWriteErrno(errno, place, "close " + what);
}

}  // namespace gramble
