#include "base/file_stamp.h"

#include <sys/stat.h>

namespace gramble {
namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t Mixed(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
  return hash;
}

std::uint64_t StampOf(const struct stat& status) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a's start
  for (const long long part :
       {static_cast<long long>(status.st_dev), static_cast<long long>(status.st_ino),
        static_cast<long long>(status.st_size), static_cast<long long>(status.st_mtim.tv_sec),
        static_cast<long long>(status.st_mtim.tv_nsec),
        static_cast<long long>(status.st_ctim.tv_sec),
        static_cast<long long>(status.st_ctim.tv_nsec)}) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) {
      bytes[i] = static_cast<char>(static_cast<unsigned long long>(part) >> (8 * i));
    }
    hash = Mixed(hash, std::string_view(bytes, sizeof bytes));
  }
  return hash == 0 ? 1 : hash;
}

}  // namespace

std::uint64_t FileStamp(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 ? StampOf(status) : 0;
}

std::uint64_t StampWith(std::uint64_t stamp, std::string_view bytes) {
  if (stamp == 0) return 0;
  const std::uint64_t hash = Mixed(stamp, bytes);
  return hash == 0 ? 1 : hash;
}

std::uint64_t FileStampAt(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? StampOf(status) : 0;
}

}  // namespace gramble
