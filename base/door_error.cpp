#include "base/door_error.h"

#include <cerrno>
#include <cstring>

namespace gramble {

int ErrorNumberFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOSPC:
    case EDQUOT:
      return kErrDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrPermissionDenied;
    case ENOTDIR:
      return kErrPathNotFound;
    case ENAMETOOLONG:
    case EINVAL:
      return kErrBadFileName;
    case EISDIR:
    case ELOOP:
    case ESPIPE:  // a FIFO, a socket or a device where a file was expected
      return kErrPathFileAccess;
    case EFBIG:  // a file too large to take in; a write past a size limit is ThrowWriteErrno's
      return kErrOutOfStringSpace;
    case EEXIST:
      return kErrFileExists;
    case EBADF:
      return kErrBadFileNumber;
    case EIO:
      return kErrDeviceIo;
    case ENXIO:
    case ENODEV:
    case EBUSY:
      return kErrDeviceUnavailable;
    case ETIMEDOUT:
      return kErrDeviceTimeout;
    default:
      return kErrDeviceIo;
  }
}

void ThrowErrno(int error, int place, const std::string& what) {
  throw DoorFailure(ErrorNumberFromErrno(error), place, what + ": " + std::strerror(error));
}

void ThrowWriteErrno(int error, int place, const std::string& what) {
  if (error == EFBIG) {
    throw DoorFailure(kErrDiskFull, place, what + ": " + std::strerror(error));
  }
  ThrowErrno(error, place, what);
}

}  // namespace gramble
