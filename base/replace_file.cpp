#include "base/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "base/door_error.h"
#include "base/link_rule.h"

namespace gramble {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The temporary file's name beside target, and its directory; the name ends in the six
// characters mkostemp fills in.
struct TemporaryName {
  std::string dir;
  std::string prefix;  // "." + the file's name + "."
};
TemporaryName TemporaryNameOf(const std::string& target) {
  const auto slash = target.rfind('/');
  return {slash == std::string::npos ? "." : target.substr(0, slash),
          "." + (slash == std::string::npos ? target : target.substr(slash + 1)) + "."};
}
constexpr std::size_t kUniqueLength = 6;

bool IsTemporaryOf(std::string_view name, const std::string& prefix) {
  if (name.size() != prefix.size() + kUniqueLength || !name.starts_with(prefix)) return false;
  for (const char c : name.substr(prefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The permissions a new file gets from the process's umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view bytes, int place, FileSync& sync) {
  // The rename replaces whatever is at the name then, never what a link planted later names.
  const std::optional<std::string> reached = FollowLinksForWriting(path);
  if (!reached) ThrowErrno(errno, place, "cannot write " + path);
  const std::string& target = *reached;
  const TemporaryName temporary = TemporaryNameOf(target);
  const std::string& dir = temporary.dir;

  struct stat old {};
  const bool existed = stat(target.c_str(), &old) == 0;
  std::string temp = dir + "/" + temporary.prefix + std::string(kUniqueLength, 'X');
  // Made readable by its owner alone until it has the old file's permissions.
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, place, "cannot write beside " + path);

  auto fail = [&](const char* what) {
    const int error = errno;
    close(fd);
    unlink(temp.c_str());
    ThrowWriteErrno(error, place, std::string(what) + " " + path);
  };
  if (!WriteAll(fd, bytes)) fail("cannot write");
  // The old owner and group, as far as this process may give them away (a door run as root,
  // or a group of its user); otherwise the file stays the door's, with the old permissions.
  if (existed && fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Neither: nothing more this process may do.
    }
  }
  if (fchmod(fd, existed ? old.st_mode & 07777 : NewFileMode()) != 0)
    fail("cannot set the mode of");
  if (sync.SyncAll(fd) != 0) fail("cannot flush");
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    ThrowWriteErrno(error, place, "cannot write " + path);
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    ThrowErrno(error, place, "cannot replace " + path);
  }
  // The rename itself reaches the disk with the directory.
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    sync.SyncAll(dir_fd);
    close(dir_fd);
  }
}

void ReplaceFile(const std::string& path, std::string_view bytes, int place) {
  DiskSync disk;
  ReplaceFile(path, bytes, place, disk);
}

void RemoveLeftoverTemporaries(const std::string& path) {
  // Through a refused link no write-back of ours ever went.
  if (RefusedLinkAt(path)) return;
  const TemporaryName temporary = TemporaryNameOf(FollowLinksForWriting(path).value_or(path));
  DIR* dir = opendir(temporary.dir.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    if (!IsTemporaryOf(entry->d_name, temporary.prefix)) continue;
    const std::string leftover = temporary.dir + "/" + entry->d_name;
    struct stat st {};
    if (lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(leftover.c_str());
  }
  closedir(dir);
}

}  // namespace gramble
