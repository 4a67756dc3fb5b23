// A run-time failure of the door: an error number of the kit's table and the place code that
// says where it happened. Thrown where the failure is found; the session's fatal-error routine
// logs it and ends the program.
#pragma once

#include <stdexcept>
#include <string>

namespace gramble {

// Error numbers of the kit's table that the door's own failures use.
enum ErrorNumber : int {
  kErrIllegalFunctionCall = 5,
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrOutOfStringSpace = 14,
  kErrDeviceTimeout = 24,
  kErrBadFileNumber = 52,
  kErrFileNotFound = 53,
  kErrBadFileMode = 54,
  kErrDeviceIo = 57,
  kErrFileExists = 58,
  kErrDiskFull = 61,
  kErrInputPastEnd = 62,
  kErrBadRecordNumber = 63,
  kErrBadFileName = 64,
  kErrDeviceUnavailable = 68,
  kErrPermissionDenied = 70,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
};

class DoorFailure : public std::runtime_error {
 public:
  DoorFailure(int number, int place, const std::string& what = "door failure")
      : std::runtime_error(what), number_(number), place_(place) {}
  int Number() const { return number_; }
  int Place() const { return place_; }

 private:
  int number_;
  int place_;
};

// The table's number for an errno value.
int ErrorNumberFromErrno(int error);

// Throws the failure for errno at a place.
[[noreturn]] void ThrowErrno(int error, int place, const std::string& what);

// The same for a write that failed: a file that reached the process's size limit (EFBIG, with
// SIGXFSZ ignored) has found no room, as on a full disk, and is reported as one (61).
[[noreturn]] void ThrowWriteErrno(int error, int place, const std::string& what);

}  // namespace gramble
