// The write, sync and close steps every file the door and the league write goes through, each
// failure thrown as a DoorFailure with its place, naming the file.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/file_sync.h"
#include "base/unique_fd.h"

namespace gramble {

// bytes at offset of fd in full (a short write goes on; a write that makes no progress is a
// full disk).
void WriteAllAt(int fd, off_t offset, std::string_view bytes, int place, const std::string& what);
// bytes at the descriptor's position in full.
void WriteAllBytes(int fd, std::string_view bytes, int place, const std::string& what);
// The sync and the close report a disk that filled, or failed, after the writes were taken. The
// sync goes through sync, or straight to the disk.
void SyncFile(int fd, int place, const std::string& what, FileSync& sync);
void SyncFile(int fd, int place, const std::string& what);
void CloseFile(UniqueFd fd, int place, const std::string& what);

}  // namespace gramble
