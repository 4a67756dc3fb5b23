// POSIX file handling for IBBSNODE.HUB.
#include "nodeprep/hub_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

namespace nodeprep {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Keeps a terminal's interrupt from cutting the write short and leaving the scratch file behind.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&blocked, signal_number);
    sigprocmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_;
};

// A scratch file beside path, removed again unless it was kept by renaming it.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& path) : name_(path + ".XXXXXX") {
    fd_ = mkstemp(name_.data());
  }
  ~ScratchFile() {
    if (fd_ >= 0) close(fd_);
    if (fd_ != kNotOpened && !renamed_) unlink(name_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool opened() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Closes the file, reporting a late write failure as close() does.
  bool Close() {
    const int fd = fd_;
    fd_ = kClosed;
    return close(fd) == 0;
  }
  bool RenameTo(const std::string& path) {
    renamed_ = rename(name_.c_str(), path.c_str()) == 0;
    return renamed_;
  }

 private:
  static constexpr int kNotOpened = -1;
  static constexpr int kClosed = -2;

  std::string name_;
  int fd_;
  bool renamed_ = false;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The mode the file would get from a plain create over path: an earlier file's own, else the
// usual one under the umask, since mkstemp makes its file readable by its owner alone and the
// mail software may run as another user.
mode_t ModeFor(const std::string& path) {
  struct stat existing;
  if (stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string FileError::Reason() const {
  return std::error_code(error_number, std::generic_category()).message();
}

std::optional<FileError> ProbeHubFile(const std::string& path) {
  struct stat existing;
  if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    return FileError{path, EISDIR};
  }
  ScratchFile probe(path);
  if (!probe.opened()) return FileError{path, errno};
  return std::nullopt;
}

std::optional<FileError> WriteHubFile(const std::string& path,
                                      const std::vector<HubEntry>& entries) {
  SignalBlock signals_held;
  std::string contents;
  contents.reserve(entries.size() * (kHubEntryLength + kLineEnd.size()));
  for (const HubEntry& entry : entries) {
    contents += entry.Text();
    contents += kLineEnd;
  }

  const mode_t mode = ModeFor(path);
  ScratchFile scratch(path);
  if (!scratch.opened()) return FileError{path, errno};
  if (!WriteAll(scratch.fd(), contents) || fchmod(scratch.fd(), mode) != 0 ||
      fsync(scratch.fd()) != 0 || !scratch.Close() || !scratch.RenameTo(path)) {
    return FileError{path, errno};
  }
  return std::nullopt;
}

}  // namespace nodeprep
