#include "base/file_sync.h"

#include <unistd.h>

namespace gramble {

int DiskSync::SyncData(int fd) { return fdatasync(fd); }

int DiskSync::SyncAll(int fd) { return fsync(fd); }

}  // namespace gramble
