// The door's end of the watch socket: the listening socket and every connection sit in one
// epoll descriptor, which is the console's wait handle, so a door that nobody watches waits in
// the same poll() as before with one descriptor more. Nothing here ever blocks the door: a
// connection's request is read as it comes, and a watcher that stops reading has its screen
// dropped and drawn whole again once it reads.
#include <errno.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/console/bounded_write.h"
#include "doorkit/console/watch_listener.h"

namespace gramble {
namespace {

// A request line is short; anything longer without its line end is no request.
constexpr std::size_t kLongestRequest = 64;
// How long a connection may take to send its request.
constexpr std::int64_t kRequestWaitMs = 5000;
// Connections waiting for their request at once; a further one pushes out the oldest.
constexpr std::size_t kMostWaiting = 8;

std::string ErrorText(int error) { return std::strerror(error); }

// A short line to a connection, if it takes it at once: the door never waits for this.
void SendLine(int fd, std::string_view line) {
  const std::string text = std::string(line) + "\n";
  [[maybe_unused]] const ssize_t sent =
      send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Whether a door listens at path (its socket is live, not left behind by a killed door). Asked
// without waiting: a door that takes no connections now (stuck in a wait, or stopped) fills its
// backlog, and a connect() that waited would hold this door before it greets its caller.
bool DoorListens(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // EAGAIN: a listener whose backlog is full.
  const bool live = connected || errno == EAGAIN || errno == EINPROGRESS;
  close(fd);
  return live;
}

// The watcher's connection as the console's terminal.
class WatcherTerminal final : public Terminal {
 public:
  WatcherTerminal(int fd, const WatchRequest& request, std::string early_keys, Clock& clock)
      : fd_(fd),
        utf8_(request.Utf8),
        rows_(request.Rows),
        early_(std::move(early_keys)),
        writer_(clock) {}
  ~WatcherTerminal() override { close(fd_); }
  WatcherTerminal(const WatcherTerminal&) = delete;
  WatcherTerminal& operator=(const WatcherTerminal&) = delete;

  bool Write(std::string_view bytes, int wait_ms) override {
    if (gone_) return bytes.empty();
    // A watcher that stops reading is dropped behind, never waited for long.
    return writer_.Write(bytes, wait_ms, fd_, [this](std::string_view rest) {
      return static_cast<long>(send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT));
    });
  }

  std::size_t Read(char* buffer, std::size_t n) override {
    if (!early_.empty()) {
      const std::size_t taken = early_.copy(buffer, n);
      early_.erase(0, taken);
      return taken;
    }
    if (gone_ || n == 0) return 0;
    ssize_t got;
    do {
      got = recv(fd_, buffer, n, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) gone_ = true;
    return 0;
  }

  int WaitHandle() const override { return fd_; }
  bool Utf8() const override { return utf8_; }
  // The watcher's terminal keeps the height it had when it asked to watch.
  int Rows() const override { return rows_; }
  void Suspend() override {}
  void Resume() override {}
  // The watcher has a shell of its own; nothing runs on its terminal from here.
  int RunProgram(const std::string&) override { return ENOTTY; }

  int Fd() const { return fd_; }
  bool Gone() const { return gone_ || writer_.Gone(); }

 private:
  const int fd_;
  const bool utf8_;
  const int rows_;
  // Keys that came in the same read as the request line.
  std::string early_;
  BoundedWriter writer_;
  // The watcher closed its end or the connection failed.
  bool gone_ = false;
};

class WatchListener final : public TerminalSource {
 public:
  WatchListener(int listen_fd, int epoll_fd, std::string path, ino_t inode,
                std::function<NodeSummary()> describe, Clock& clock)
      : clock_(clock),
        listen_fd_(listen_fd),
        epoll_fd_(epoll_fd),
        path_(std::move(path)),
        inode_(inode),
        describe_(std::move(describe)) {}

  ~WatchListener() override {
    for (const Waiting& w : waiting_) close(w.fd);
    watcher_.reset();
    close(listen_fd_);
    close(epoll_fd_);
    // Only our own socket: one that a sysop put there meanwhile is not ours to remove.
    struct stat now {};
    if (lstat(path_.c_str(), &now) == 0 && S_ISSOCK(now.st_mode) && now.st_ino == inode_) {
      unlink(path_.c_str());
    }
  }
  WatchListener(const WatchListener&) = delete;
  WatchListener& operator=(const WatchListener&) = delete;

  int WaitHandle() const override { return epoll_fd_; }

  Terminal* Poll() override {
    // A watcher that went is reported gone before another can take its place, so the console
    // never takes a new watcher for the one it was drawing on.
    if (watcher_ && watcher_->Gone()) {
      Forget(watcher_->Fd());
      watcher_.reset();
      return nullptr;
    }
    epoll_event events[16];
    const int n = epoll_wait(epoll_fd_, events, 16, 0);
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == listen_fd_) {
        AcceptAll();
      } else if (watcher_ && fd == watcher_->Fd()) {
        // Its last keys are still read by the console; only the wake-ups end here.
        if (events[i].events & (EPOLLHUP | EPOLLRDHUP | EPOLLERR)) Forget(fd);
      } else {
        ReadRequest(fd);
      }
    }
    DropLateRequests();
    return watcher_.get();
  }

 private:
  struct Waiting {
    int fd;
    std::string request;
    std::int64_t deadline_ms;
  };

  void Forget(int fd) { epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr); }

  void Close(int fd) {
    Forget(fd);
    close(fd);
    std::erase_if(waiting_, [fd](const Waiting& w) { return w.fd == fd; });
  }

  void AcceptAll() {
    for (int accepted = 0; accepted < 16; ++accepted) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      ucred peer{};
      socklen_t size = sizeof peer;
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
          !WatcherAllowed(peer.uid, geteuid())) {
        SendLine(fd, kWatchRefused);
        close(fd);
        continue;
      }
      epoll_event event{};
      event.events = EPOLLIN | EPOLLRDHUP;
      event.data.fd = fd;
      if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) {
        close(fd);
        continue;
      }
      if (waiting_.size() >= kMostWaiting) Close(waiting_.front().fd);
      waiting_.push_back({fd, "", clock_.MonotonicMs() + kRequestWaitMs});
    }
  }

  void ReadRequest(int fd) {
    const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                 [fd](const Waiting& w) { return w.fd == fd; });
    if (it == waiting_.end()) {
      Forget(fd);
      return;
    }
    char buffer[kLongestRequest];
    const ssize_t got = recv(fd, buffer, kLongestRequest - it->request.size(), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (got <= 0) {
      Close(fd);  // gone before it asked: a probe, or a listing that gave up
      return;
    }
    it->request.append(buffer, static_cast<std::size_t>(got));
    const auto end = it->request.find('\n');
    if (end == std::string::npos) {
      if (it->request.size() >= kLongestRequest) {
        SendLine(fd, kWatchUnknown);
        Close(fd);
      }
      return;
    }
    std::string line = it->request.substr(0, end);
    if (line.ends_with('\r')) line.pop_back();
    std::string rest = it->request.substr(end + 1);
    Answer(fd, line, std::move(rest));
  }

  void Answer(int fd, std::string_view line, std::string rest) {
    if (line == kWatchList) {
      NodeSummary summary = describe_();
      summary.Watched = watcher_ != nullptr;
      SendLine(fd, NodeSummaryLine(summary));
      Close(fd);
    } else if (!ParseWatchRequest(line)) {
      SendLine(fd, kWatchUnknown);
      Close(fd);
    } else if (watcher_) {
      SendLine(fd, kWatchBusy);
      Close(fd);
    } else {
      SendLine(fd, kWatchOk);
      std::erase_if(waiting_, [fd](const Waiting& w) { return w.fd == fd; });
      watcher_ =
          std::make_unique<WatcherTerminal>(fd, *ParseWatchRequest(line), std::move(rest), clock_);
    }
  }

  void DropLateRequests() {
    const std::int64_t now = clock_.MonotonicMs();
    std::vector<int> late;
    for (const Waiting& w : waiting_) {
      if (now >= w.deadline_ms) late.push_back(w.fd);
    }
    for (const int fd : late) Close(fd);
  }

  Clock& clock_;
  const int listen_fd_;
  const int epoll_fd_;
  const std::string path_;
  const ino_t inode_;
  std::function<NodeSummary()> describe_;
  std::unique_ptr<WatcherTerminal> watcher_;
  std::vector<Waiting> waiting_;
};

// Makes way for the door's socket at path: nothing there, or a stale socket of this user,
// which is removed. Anything else stays as it is, and why says what it is.
bool ClearSocketPath(const std::string& path, std::string& why) {
  struct stat there {};
  if (lstat(path.c_str(), &there) != 0) {
    if (errno == ENOENT) return true;
    why = "cannot look at " + path + ": " + ErrorText(errno);
    return false;
  }
  if (!S_ISSOCK(there.st_mode)) {
    why = path + " exists and is not a socket";
    return false;
  }
  if (there.st_uid != geteuid()) {
    why = path + " belongs to another user";
    return false;
  }
  if (DoorListens(path)) {
    why = path + " is in use by another door";
    return false;
  }
  if (unlink(path.c_str()) != 0) {
    why = "cannot remove the stale " + path + ": " + ErrorText(errno);
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<TerminalSource> ListenForWatchers(const std::string& path,
                                                  std::function<NodeSummary()> describe,
                                                  std::string& why, Clock& clock) {
  sockaddr_un address;
  if (!FillAddress(path, address)) {
    why = path + " is too long a name for a socket";
    return nullptr;
  }
  if (!ClearSocketPath(path, why)) return nullptr;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = "cannot make a socket: " + ErrorText(errno);
    return nullptr;
  }
  // Owner-only from the moment it exists: the connect() of another user fails at the file.
  const mode_t mask = umask(077);
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bind_error = errno;
  umask(mask);
  if (bound != 0) {
    why = "cannot create " + path + ": " + ErrorText(bind_error);
    close(fd);
    return nullptr;
  }
  struct stat made {};
  const int epoll_fd = epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  if (chmod(path.c_str(), 0600) != 0 || lstat(path.c_str(), &made) != 0 || listen(fd, 8) != 0 ||
      epoll_fd < 0 || epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &event) != 0) {
    why = "cannot listen on " + path + ": " + ErrorText(errno);
    if (epoll_fd >= 0) close(epoll_fd);
    close(fd);
    unlink(path.c_str());
    return nullptr;
  }
  return std::make_unique<WatchListener>(fd, epoll_fd, path, made.st_ino, std::move(describe),
                                         clock);
}

}  // namespace gramble
