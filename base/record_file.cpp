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

void RecordFile::Sync(FileSync& sync) const { SyncFile(Fd(), places_.sync, name_, sync); }

void RecordFile::Close() { CloseFile(std::move(fd_), places_.sync, name_); }

}  // namespace gramble
