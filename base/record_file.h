// Files of fixed-size records. One RecordFile owns one descriptor; records are counted from 1; each
// failure throws DoorFailure with the place code of its step, naming the file.
//
//   RecordFile players(OpenShared(dir / "GRAMBLE.USR"), 133, {.read = 2112, .write = 2113},
//                      "GRAMBLE.USR");
//   const std::string third = players.Read(3);     // error 62 past the end
//   players.Write(players.Count() + 1, record);    // appends
//   players.Sync(sync);                             // through a FileSync (base/file_sync.h)
//
// The caller takes whatever locks the file's sharing needs (base/file_locks.h): the routines
// here never lock.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/file_locks.h"
#include "base/file_sync.h"
#include "base/file_writes.h"

namespace gramble {

// Where a record file's failures are logged.
struct RecordPlaces {
  int read = 0;   // reading, and reading past the end (62)
  int write = 0;  // writing, and a full disk (61)
  int sync = 0;   // the sync and the close; 0: as write
  int count = 0;  // counting the records; 0: as read
};

class RecordFile {
 public:
  RecordFile(UniqueFd fd, std::size_t record_size, RecordPlaces places, std::string name);

  int Fd() const { return fd_.Get(); }
  // Byte offset of record n.
  off_t Offset(long long n) const { return static_cast<off_t>(n - 1) * record_size_; }

  // Complete records; a partial record at the end is not counted.
  long long Count() const;
  // Records first .. first + count - 1 in one piece; error 62 when the file ends before them.
  std::string Read(long long first, long long count = 1) const;
  // Every complete record, in one piece.
  std::string ReadAll() const { return Read(1, Count()); }
  // Writes bytes (one record, or several) from the start of record n on.
  void Write(long long n, std::string_view bytes) const;
  // Writes bytes after the last complete record (over a partial one, if any).
  void Append(std::string_view bytes) const { Write(Count() + 1, bytes); }
  void Sync(FileSync& sync) const;
  // Closes the file; a failure of the close is reported like one of the sync.
  void Close();

 private:
  UniqueFd fd_;
  std::size_t record_size_;
  RecordPlaces places_;
  std::string name_;
};

// WriteAllAt, SyncFile and the other steps of a write are in base/file_writes.h.

}  // namespace gramble
