#include "base/file_sync.h"

#include <fcntl.h>
#include <unistd.h>

namespace gramble {

int DiskSync::SyncData(int fd) { return fdatasync(fd); }

int DiskSync::SyncAll(int fd) { return fsync(fd); }

// A file the call cannot start (a pipe, a device) is left to its flush, which says what is wrong.
void DiskSync::StartWriteback(int fd) { sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

}  // namespace gramble
