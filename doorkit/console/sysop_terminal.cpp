// The process's own terminal as the sysop's console: raw mode while the door runs (every key,
// Ctrl-C included, reaches the door; output goes out untouched, as the mirror writes its own
// line ends), the settings it had put back on every way out and while the sysop's shell runs.
#include "doorkit/console/sysop_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "doorkit/console/bounded_write.h"
#include "doorkit/serial/tty_restore.h"

namespace gramble {
namespace {

// The signals a program on the terminal starts with at their default, whatever the door does
// with them.
constexpr int kDefaultForProgram[] = {SIGINT,  SIGQUIT, SIGPIPE, SIGHUP,
                                      SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU};

// One signal's disposition changed for the life of the object.
class SignalDisposition {
 public:
  SignalDisposition(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_, &action, &previous_);
  }
  ~SignalDisposition() { sigaction(signal_, &previous_, nullptr); }
  SignalDisposition(const SignalDisposition&) = delete;
  SignalDisposition& operator=(const SignalDisposition&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
};

// Starts program with the door's environment and waits for it. As system() does, the door
// ignores the terminal's interrupt and quit keys meanwhile: they are the program's.
int SpawnAndWait(const std::string& program) {
  const SignalDisposition no_interrupt(SIGINT, SIG_IGN);
  const SignalDisposition no_quit(SIGQUIT, SIG_IGN);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : kDefaultForProgram) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t child = -1;
  const int error = posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return error;
  // A hang-up or terminate signal meanwhile is looked at once the program has ended.
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return 0;
}

termios RawSettings(termios settings) {
  settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  settings.c_oflag &= ~OPOST;
  settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag &= ~(CSIZE | PARENB);
  settings.c_cflag |= CS8;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

// A descriptor of our own for the terminal's output, non-blocking, so that a write never waits
// in the kernel for a terminal that stopped reading. Standard output's own file description is
// shared with the sysop's shell, so its flags are left alone. -1 when the terminal cannot be
// opened again.
int OpenOwnOutput() {
  if (const char* name = ttyname(STDOUT_FILENO)) {
    const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
  }
  return open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

class SysopTerminal final : public Terminal {
 public:
  SysopTerminal(bool utf8, Clock& clock) : utf8_(utf8), out_fd_(OpenOwnOutput()), writer_(clock) {
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &original_) != 0) return;
    // Remembered first, so a crash at any later point still restores the terminal.
    serial::RememberTtySettings(STDIN_FILENO, original_);
    const termios raw = RawSettings(original_);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
      serial::ForgetTtySettings(STDIN_FILENO);
      return;
    }
    raw_ = true;
    input_open_ = true;
  }

  ~SysopTerminal() override {
    if (out_fd_ >= 0) close(out_fd_);
    if (!raw_) return;
    // TCSADRAIN: the last frame goes out in raw mode before the line ends are translated
    // again; but a terminal that stopped reading is not waited for.
    tcsetattr(STDIN_FILENO, writer_.Stalled() ? TCSANOW : TCSADRAIN, &original_);
    serial::ForgetTtySettings(STDIN_FILENO);
  }

  SysopTerminal(const SysopTerminal&) = delete;
  SysopTerminal& operator=(const SysopTerminal&) = delete;

  bool Write(std::string_view bytes, int wait_ms) override {
    // Once the terminal has gone for good the door goes on without its mirror.
    return writer_.Write(bytes, wait_ms, OutFd(), [this](std::string_view rest) {
      return static_cast<long>(WriteSome(rest));
    });
  }

  std::size_t Read(char* buffer, std::size_t n) override {
    if (!input_open_ || n == 0) return 0;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
      ready = poll(&in, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return 0;
    ssize_t got;
    do {
      got = read(STDIN_FILENO, buffer, n);
    } while (got < 0 && errno == EINTR);
    if (got > 0) return static_cast<std::size_t>(got);
    // End of input or an error (a hang-up): stop polling a descriptor that is always ready.
    if (got == 0 || errno != EAGAIN) input_open_ = false;
    return 0;
  }

  int WaitHandle() const override { return input_open_ ? STDIN_FILENO : -1; }
  bool Utf8() const override { return utf8_; }
  // Asked at every frame, so that a window made shorter or taller is drawn again to fit.
  int Rows() const override {
    winsize size{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
  }

  void Suspend() override {
    if (raw_) tcsetattr(STDIN_FILENO, TCSADRAIN, &original_);
  }

  void Resume() override {
    if (!raw_) return;
    // A shell with job control gives the terminal's foreground back when it exits; one that was
    // killed may not have. Taking it back, or setting the mode, from the background would stop
    // the door unless it ignores SIGTTOU meanwhile.
    const SignalDisposition may_take_terminal(SIGTTOU, SIG_IGN);
    if (tcgetpgrp(STDIN_FILENO) != getpgrp()) tcsetpgrp(STDIN_FILENO, getpgrp());
    const termios raw = RawSettings(original_);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  }

  int RunProgram(const std::string& program) override { return SpawnAndWait(program); }

 private:
  int OutFd() const { return out_fd_ >= 0 ? out_fd_ : STDOUT_FILENO; }

  // One write that does not wait: on our own descriptor any write; on standard output (when
  // the terminal could not be opened again) only after poll() finds room, a small piece at a
  // time.
  ssize_t WriteSome(std::string_view bytes) const {
    if (out_fd_ >= 0) return write(out_fd_, bytes.data(), bytes.size());
    constexpr std::size_t kPiece = 256;
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&out, 1, 0) <= 0) {
      errno = EAGAIN;
      return -1;
    }
    return write(STDOUT_FILENO, bytes.data(), std::min(bytes.size(), kPiece));
  }

  bool utf8_;
  const int out_fd_;
  termios original_{};
  bool raw_ = false;
  bool input_open_ = false;
  BoundedWriter writer_;
};

}  // namespace

bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string lower(value);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;
}

std::unique_ptr<Terminal> OpenSysopTerminal(Clock& clock) {
  if (isatty(STDOUT_FILENO) == 0) return nullptr;
  return std::make_unique<SysopTerminal>(LocaleIsUtf8(), clock);
}

}  // namespace gramble
