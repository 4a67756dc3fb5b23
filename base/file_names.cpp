#include "base/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>

#include "base/link_rule.h"

namespace gramble {

std::string FindFileAnyCase(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) == 0) return path;
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return path;
  // Of several spellings the first in byte order, so the choice does not depend on the order
  // the directory lists them in.
  std::optional<std::string> found;
  while (dirent* entry = readdir(d)) {
    const std::string candidate = entry->d_name;
    if (strcasecmp(candidate.c_str(), name.c_str()) == 0 && (!found || candidate < *found)) {
      found = candidate;
    }
  }
  closedir(d);
  if (!found) return path;
  return (slash == std::string::npos ? std::string() : dir) + *found;
}

std::vector<std::string> SplitTextLines(std::string_view data) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

namespace {

// fd when it is open on a regular file; otherwise -1 with errno saying what it is instead.
int KeepRegularFile(int fd) {
  if (fd < 0) {
    // A FIFO without a reader, a socket's name: no file to write.
    if (errno == ENXIO) errno = ESPIPE;
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : ESPIPE;
    return -1;
  }
  return fd;
}

int OpenNonBlocking(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int OpenFileForReading(const std::string& path) {
  // O_NONBLOCK only for the open: a regular file's reads never wait anyway.
  return KeepRegularFile(OpenNonBlocking(path, O_RDONLY, 0));
}

int OpenFileForWriting(const std::string& path, int flags, mode_t mode) {
  // A link that appears between the walk and the open is not followed (ELOOP): walked again.
  constexpr int kTries = 3;
  int fd = -1;
  for (int tries = 0; tries < kTries; ++tries) {
    const std::optional<std::string> reached = FollowLinksForWriting(path);
    if (!reached) return -1;
    fd = OpenNonBlocking(*reached, flags | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != ELOOP) break;
  }
  return KeepRegularFile(fd);
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t max_bytes) {
  const int fd = OpenFileForReading(path);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      errno = error;
      return std::nullopt;
    }
    if (n == 0) break;
    // Counted as it is read, not from the size at the open: the file may still be growing.
    if (data.size() + static_cast<std::size_t>(n) > max_bytes) {
      close(fd);
      errno = EFBIG;
      return std::nullopt;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return data;
}

}  // namespace gramble
