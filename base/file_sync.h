// Putting what was written on the disk: the one place the door's files and the league's go
// through to flush a file or a folder, so that a test can count the flushes without waiting
// for a disk (tests/support's CountingSync) while the programs flush for real (DiskSync).
#pragma once

namespace gramble {

class FileSync {
 public:
  virtual ~FileSync() = default;
  // The data of an open file and what reading it back needs (fdatasync); 0, or -1 with errno.
  virtual int SyncData(int fd) = 0;
  // The whole of an open file or folder, its times too (fsync): a folder's flush puts on the
  // disk the files made, renamed or removed in it. 0, or -1 with errno.
  virtual int SyncAll(int fd) = 0;
  // Starts writing an open file's data to the disk and returns without waiting, so that the
  // flushes of several files that follow wait for writes already under way, not for each
  // file's in turn. Only a head start: a file is on the disk once SyncData or SyncAll returns.
  virtual void StartWriteback(int fd) { (void)fd; }
};

// The disk's own flushes.
class DiskSync final : public FileSync {
 public:
  int SyncData(int fd) override;
  int SyncAll(int fd) override;
  void StartWriteback(int fd) override;
};

}  // namespace gramble
