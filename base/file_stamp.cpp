#include "base/file_stamp.h"

#include <sys/stat.h>

namespace gramble {
namespace {

std::uint64_t StampOf(const struct stat& status) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a over the parts' bytes
  for (const long long part :
       {static_cast<long long>(status.st_dev), static_cast<long long>(status.st_ino),
        static_cast<long long>(status.st_size), static_cast<long long>(status.st_mtim.tv_sec),
        static_cast<long long>(status.st_mtim.tv_nsec),
        static_cast<long long>(status.st_ctim.tv_sec),
        static_cast<long long>(status.st_ctim.tv_nsec)}) {
    for (int i = 0; i < 8; ++i) {
      hash = (hash ^ static_cast<unsigned char>(static_cast<unsigned long long>(part) >> (8 * i))) *
             0x100000001b3ULL;
    }
  }
  return hash == 0 ? 1 : hash;
}

}  // namespace

std::uint64_t FileStamp(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 ? StampOf(status) : 0;
}

std::uint64_t FileStampAt(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? StampOf(status) : 0;
}

}  // namespace gramble
