#include "league/league_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file_names.h"
#include "base/link_rule.h"

namespace league {

std::string LogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      out.push_back(c);
      continue;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    out += escape;
  }
  return out;
}

Log::Log(std::string path, const gramble::LocalTime& now) : path_(std::move(path)), now_(now) {}

void Log::Line(std::string_view text) const {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", now_.year, now_.month,
                now_.day, now_.hour, now_.minute, now_.second);
  const std::string line = stamp + LogText(text) + "\n";
  const int fd = gramble::OpenFileForWriting(path_, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) {
    const int error = errno;
    if (!trouble_.empty()) return;
    if (const auto link = error == EACCES ? gramble::RefusedLinkAt(path_) : std::nullopt) {
      trouble_ = "cannot write the log: " + gramble::RefusedLinkText(*link);
    } else {
      trouble_ = "cannot write the log " + path_ + ": " +
                 (error == ESPIPE || error == ENXIO ? std::string("not a regular file")
                                                    : std::strerror(error));
    }
    return;
  }
  // One write, so that lines of runs at two BBSes sharing a log never mix.
  const ssize_t written = write(fd, line.data(), line.size());
  const int error = errno;
  close(fd);
  if (written != static_cast<ssize_t>(line.size()) && trouble_.empty()) {
    trouble_ = "cannot write the log " + path_ + ": " +
               (written < 0 ? std::strerror(error) : "the disk is full");
  }
}

}  // namespace league
