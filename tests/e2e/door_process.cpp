#include "tests/e2e/door_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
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

// A TCP connection over the loopback: the connecting end (the caller's terminal) and the
// accepted end (the BBS's, handed to the door).
void ConnectOverLoopback(int& caller, int& accepted) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("listen on 127.0.0.1");
  }
  caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (caller < 0 || connect(caller, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    throw std::runtime_error("connect to 127.0.0.1");
  }
  accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  if (accepted < 0) throw std::runtime_error("accept");
}

}  // namespace

DoorProcess::DoorProcess(const std::string& binary, const std::vector<std::string>& args,
                         const std::string& dir, Line line, const std::vector<std::string>& env,
                         int rows) {
  int slave = -1;
  termios raw{};
  cfmakeraw(&raw);
  winsize size{static_cast<unsigned short>(rows), 80, 0, 0};
  const bool socket_line = line == Line::kSocket || line == Line::kSocketAndConsole;
  std::string slave_path;
  if (socket_line) {
    ConnectOverLoopback(master_, bbs_socket_);
  } else {
    if (openpty(&master_, &slave, nullptr, line == Line::kTerminal ? nullptr : &raw, &size) != 0) {
      throw std::runtime_error("openpty");
    }
    slave_path = ttyname(slave);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
  }
  int sysop_slave = -1;
  drain_sysop_ = line == Line::kSerialAndConsole || line == Line::kSocketAndConsole;
  if (line == Line::kSerialWithSysopTerminal || drain_sysop_) {
    if (openpty(&sysop_master_, &sysop_slave, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty");
    }
    fcntl(sysop_master_, F_SETFD, FD_CLOEXEC);
  }

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    if (line == Line::kSerial || line == Line::kSocket) {
      if (!socket_line) setenv("GRAMBLE_COM1", slave_path.c_str(), 1);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      if (slave >= 0) close(slave);
    } else if (line == Line::kSerialWithSysopTerminal || drain_sysop_) {
      if (!socket_line) setenv("GRAMBLE_COM1", slave_path.c_str(), 1);
      if (slave >= 0) close(slave);
      setsid();
      ioctl(sysop_slave, TIOCSCTTY, 0);
      dup2(sysop_slave, 0);
      dup2(sysop_slave, 1);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 2);
      close(sysop_slave);
      setenv("LANG", "C.UTF-8", 0);
    } else {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      // A program on a terminal of its own says what went wrong there too.
      const int null = open("/dev/null", O_RDWR);
      dup2(line == Line::kTerminal ? slave : null, 2);
      setenv("LANG", "C.UTF-8", 0);  // unless the test asked for another locale
    }
    // Last, so that nothing opened above takes the number. dup2 clears close-on-exec, but not
    // when the connection already has that number.
    if (socket_line && bbs_socket_ != kSocketDescriptor) dup2(bbs_socket_, kSocketDescriptor);
    if (socket_line) fcntl(kSocketDescriptor, F_SETFD, 0);
    // The door inherits its standard descriptors and the caller's connection, nothing of the
    // test runner's: any other number a drop file names is not open when the door starts.
    for (int fd = 3; fd < 1024; ++fd) {
      if (!socket_line || fd != kSocketDescriptor) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    RemoveFaketimeFiles(getpid());
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  if (slave >= 0) close(slave);
  if (sysop_slave >= 0) close(sysop_slave);
}

DoorProcess::~DoorProcess() {
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (pid_ > 0) RemoveFaketimeFiles(pid_);
  if (master_ >= 0) close(master_);
  if (sysop_master_ >= 0) close(sysop_master_);
  if (bbs_socket_ >= 0) close(bbs_socket_);
}

// With kSerialAndConsole the sysop's terminal is read whenever either side has something, so
// that it never fills up.
void DoorProcess::Drain(int timeout_ms) {
  pollfd p[2] = {{master_, POLLIN, 0}, {drain_sysop_ ? sysop_master_ : -1, POLLIN, 0}};
  if (p[0].fd < 0 && p[1].fd < 0) return;
  if (poll(p, 2, timeout_ms) <= 0) return;
  std::string* into[2] = {&received_, &console_received_};
  bool closed = false;
  for (int i = 0; i < 2; ++i) {
    if (p[i].fd < 0 || p[i].revents == 0) continue;
    char buffer[4096];
    const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
    if (n > 0) into[i]->append(buffer, static_cast<std::size_t>(n));
    if (n > 0 && i == 0) read_ends_.push_back(received_.size());
    if (n <= 0) closed = true;
  }
  if (closed) usleep(10000);  // the other side closed: no busy loop while we wait
}

bool DoorProcess::ReadUntil(const std::string& needle, int timeout_ms, std::size_t from) {
  if (from == kSinceTyped) from = typed_at_;
  return ReadInto(received_, needle, timeout_ms, from);
}

bool DoorProcess::ReadConsoleUntil(const std::string& needle, int timeout_ms) {
  if (!drain_sysop_) throw std::logic_error("no line that reads the sysop's terminal");
  return ReadInto(console_received_, needle, timeout_ms, console_typed_at_);
}

bool DoorProcess::ReadInto(const std::string& into, const std::string& needle, int timeout_ms,
                           std::size_t from) {
  const long long until = NowMs() + timeout_ms;
  while (into.find(needle, from) == std::string::npos) {
    const long long left = until - NowMs();
    if (left <= 0) return false;
    Drain(static_cast<int>(left));
  }
  return true;
}

bool DoorProcess::ReadPrompt(const std::string& needle, int timeout_ms) {
  if (!ReadUntil(needle, timeout_ms)) return false;
  // The rest of the frame the prompt came in, if it is there already; no wait for more.
  for (std::size_t before = SIZE_MAX; before != received_.size() + console_received_.size();) {
    before = received_.size() + console_received_.size();
    Drain(0);
  }
  return true;
}

bool DoorProcess::Answer(const std::string& prompt, const std::string& keys, int timeout_ms) {
  if (!ReadPrompt(prompt, timeout_ms)) return false;
  Type(keys);
  return true;
}

std::string DoorProcess::ReadSysopTerminal() {
  std::string got;
  char buffer[4096];
  pollfd p{sysop_master_, POLLIN, 0};
  while (sysop_master_ >= 0 && poll(&p, 1, kSettleMs) > 0) {
    const ssize_t n = read(sysop_master_, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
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

void DoorProcess::Type(const std::string& bytes) {
  typed_at_ = received_.size();
  WriteAll(master_, bytes);
}

void DoorProcess::TypeAtConsole(const std::string& bytes) {
  console_typed_at_ = console_received_.size();
  WriteAll(sysop_master_, bytes);
}

// A pseudo-terminal's master reports the settings of its slave side.
bool DoorProcess::ConsoleIsRaw() const {
  termios settings{};
  if (tcgetattr(sysop_master_ >= 0 ? sysop_master_ : master_, &settings) != 0) return false;
  return (settings.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

bool DoorProcess::ConnectionOpen() {
  char buffer[4096];
  pollfd p{master_, POLLIN, 0};
  while (master_ >= 0 && poll(&p, 1, kSettleMs) > 0) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(n));
  }
  return master_ >= 0;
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
      // What the door wrote just before it ended may not have been read yet.
      for (std::size_t before = SIZE_MAX; before != received_.size() + console_received_.size();) {
        before = received_.size() + console_received_.size();
        Drain(0);
      }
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

bool FaketimeInstalled() { return access(kFaketimeLibrary, R_OK) == 0; }

std::vector<std::string> FaketimeEnvironment(const std::string& faketime) {
  return {std::string("LD_PRELOAD=") + kFaketimeLibrary, "FAKETIME=" + faketime};
}

void RemoveFaketimeFiles(pid_t pid) {
  const std::string number = std::to_string(pid);
  unlink(("/dev/shm/sem.faketime_sem_" + number).c_str());
  unlink(("/dev/shm/faketime_shm_" + number).c_str());
}

void WriteCallerDoorSys(const std::string& path, const std::string& port,
                        const std::string& local_display) {
  std::vector<std::string> lines(52);
  lines[0] = port;
  lines[1] = "38400";
  lines[3] = "2";
  lines[5] = local_display;
  lines[9] = "Pat Caller";
  lines[14] = "20";
  lines[18] = "45";
  lines[19] = "GR";
  std::ofstream doorsys(path, std::ios::binary);
  for (const auto& line : lines) doorsys << line << "\r\n";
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
  std::ofstream(dir + "/GRAMBLE.CFG", std::ios::binary) << drop_file << "\r\n"
                                                        << bbs_name << "\r\nSam\r\nSysop\r\n"
                                                        << game_lines;
}

}  // namespace gramble::testing
