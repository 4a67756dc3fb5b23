// The file syncs a test hands the code in place of the disk's: each flush is counted (a file's
// data, a whole file, a folder) and none waits for the disk, so that a test that writes many
// files takes no longer on a busy machine. A descriptor the disk would refuse is refused alike:
// a closed one with EBADF, a pipe or a device with EINVAL.
#pragma once

#include <sys/stat.h>

#include <cerrno>

#include "base/file_sync.h"

namespace gramble::testing {

class CountingSync final : public FileSync {
 public:
  int SyncData(int fd) override { return Count(fd, data); }
  int SyncAll(int fd) override { return Count(fd, whole); }

  int refuse = 0;   // an errno every flush fails with, as a failing disk's would; 0: none
  int data = 0;     // fdatasync of a file
  int whole = 0;    // fsync of a file
  int folders = 0;  // fsync of a folder
  int Total() const { return data + whole + folders; }

 private:
  int Count(int fd, int& files) {
    struct stat s {};
    if (fstat(fd, &s) != 0) return -1;
    if (refuse != 0) {
      errno = refuse;
      return -1;
    }
    if (S_ISDIR(s.st_mode)) {
      ++folders;
    } else if (S_ISREG(s.st_mode)) {
      ++files;
    } else {
      errno = EINVAL;
      return -1;
    }
    return 0;
  }
};

}  // namespace gramble::testing
