#include "tests/e2e/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace gramble::testing {
namespace {

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// An 80x25 pseudo-terminal pair, raw or in a terminal's usual settings; the master is not
// inherited by the door.
void OpenPty(int& master, int& slave, bool raw = true) {
  termios settings{};
  cfmakeraw(&settings);
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, raw ? &settings : nullptr, &size) != 0) {
    throw std::runtime_error("openpty");
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
}

// Makes slave the controlling terminal and the standard input and output of this process.
void BecomeConsole(int slave) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 2);
  setenv("LANG", "C.UTF-8", 0);  // unless the test asked for another locale
}

}  // namespace

DoorProcess::DoorProcess(const std::string& binary, const std::vector<std::string>& args,
                         const std::string& dir, Line line, const std::vector<std::string>& env) {
  int slave = -1;
  OpenPty(master_, slave);
  const std::string slave_path = ttyname(slave);
  int console_slave = -1;
  // The sysop's terminal as the sysop's shell leaves it: the door makes it raw itself.
  if (line == Line::kSerialAndConsole) OpenPty(console_master_, console_slave, false);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    if (line == Line::kSerial) {
      setenv("GRAMBLE_COM1", slave_path.c_str(), 1);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      close(slave);
    } else if (line == Line::kSerialAndConsole) {
      setenv("GRAMBLE_COM1", slave_path.c_str(), 1);
      close(slave);
      BecomeConsole(console_slave);
      close(console_slave);
    } else {
      BecomeConsole(slave);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(slave);
  if (console_slave >= 0) close(console_slave);
}

DoorProcess::~DoorProcess() {
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (console_master_ >= 0) close(console_master_);
}

// Both sides are read whenever either has something, so that a sysop's terminal nobody
// looks at still never fills up.
void DoorProcess::Drain(int timeout_ms) {
  pollfd p[2] = {{master_, POLLIN, 0}, {console_master_, POLLIN, 0}};
  if (master_ < 0 && console_master_ < 0) return;
  if (poll(p, 2, timeout_ms) <= 0) return;
  std::string* into[2] = {&received_, &console_received_};
  bool closed = false;
  for (int i = 0; i < 2; ++i) {
    if (p[i].fd < 0 || p[i].revents == 0) continue;
    char buffer[4096];
    const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
    if (n > 0) into[i]->append(buffer, static_cast<std::size_t>(n));
    if (n <= 0) closed = true;
  }
  if (closed) usleep(10000);  // the other side closed: no busy loop while we wait
}

bool DoorProcess::ReadUntil(const std::string& needle, int timeout_ms, std::size_t from) {
  const long long until = NowMs() + timeout_ms;
  while (received_.find(needle, from) == std::string::npos) {
    const long long left = until - NowMs();
    if (left <= 0) return false;
    Drain(static_cast<int>(left));
  }
  return true;
}

namespace {

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void DoorProcess::Type(const std::string& bytes) { WriteAll(master_, bytes); }

void DoorProcess::TypeAtConsole(const std::string& bytes) { WriteAll(console_master_, bytes); }

// A pseudo-terminal's master reports the settings of its slave side.
bool DoorProcess::ConsoleIsRaw() const {
  termios settings{};
  if (tcgetattr(console_master_, &settings) != 0) return false;
  return (settings.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

void DoorProcess::HangUp() {
  close(master_);
  master_ = -1;
}

int DoorProcess::Wait(int timeout_ms) {
  const long long until = NowMs() + timeout_ms;
  while (!reaped_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (NowMs() >= until) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      reaped_ = true;
      return -1;
    }
    Drain(20);
  }
  return exit_code_;
}

void PrepareDoorDirectory(const std::string& data_dir, const std::string& dir,
                          const std::string& drop_file, const std::string& bbs_name) {
  for (const char* name : {"brimlow.dic", "BRIMLOW.DIX", "GRAMBLE.INS"}) {
    std::filesystem::copy_file(data_dir + "/" + name, dir + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::ifstream sample(data_dir + "/GRAMBLE.CFG", std::ios::binary);
  std::string line;
  std::string game_lines;
  for (int n = 1; std::getline(sample, line); ++n) {
    if (n > 4) game_lines += line + "\n";
  }
  std::ofstream(dir + "/GRAMBLE.CFG", std::ios::binary)
      << drop_file << "\r\n" << bbs_name << "\r\nSam\r\nSysop\r\n" << game_lines;
}

}  // namespace gramble::testing
