// The sysop's terminal on a pseudo-terminal: a forked child puts the pseudo-terminal on its
// standard input and output, as a door run from the sysop's shell has its terminal there.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "doorkit/console/sysop_terminal.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

// The system's clock: these tests run on real terminals and sockets.
SystemClock real_clock;

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// What the child found wrong, as its exit status.
enum ChildResult {
  kPassed = 0,
  kOpenedWithoutTerminal,
  kNotOpened,
  kLocaleNotUtf8,
  kNotRaw,
  kKeysNotRead,
  kNotRestored,
  kLocaleUtf8,
};

const char* Describe(int result) {
  switch (result) {
    case kOpenedWithoutTerminal:
      return "opened with standard output not a terminal";
    case kNotOpened:
      return "not opened on a terminal";
    case kLocaleNotUtf8:
      return "LANG=en_US.UTF-8 not taken as UTF-8";
    case kNotRaw:
      return "terminal not in raw mode while open";
    case kKeysNotRead:
      return "typed bytes (Ctrl-C among them) not read";
    case kNotRestored:
      return "settings not restored after the terminal was closed";
    case kLocaleUtf8:
      return "LC_ALL=C taken as UTF-8";
    default:
      return "child failed";
  }
}

ChildResult RunChild(int slave) {
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  if (OpenSysopTerminal(real_clock) != nullptr) return kOpenedWithoutTerminal;

  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  termios before{};
  tcgetattr(STDIN_FILENO, &before);
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  setenv("LANG", "en_US.UTF-8", 1);
  {
    std::unique_ptr<Terminal> terminal = OpenSysopTerminal(real_clock);
    if (terminal == nullptr) return kNotOpened;
    if (!terminal->Utf8()) return kLocaleNotUtf8;
    termios during{};
    tcgetattr(STDIN_FILENO, &during);
    if ((during.c_lflag & (ECHO | ICANON | ISIG)) != 0 || (during.c_oflag & OPOST) != 0) {
      return kNotRaw;
    }
    terminal->Write("ready", 1000);
    std::string typed;
    char buffer[16];
    for (int tries = 0; tries < 50 && typed.size() < 2; ++tries) {
      pollfd in{terminal->WaitHandle(), POLLIN, 0};
      poll(&in, 1, 100);
      typed.append(buffer, terminal->Read(buffer, sizeof buffer));
    }
    if (typed != "k\x03") return kKeysNotRead;
  }
  termios after{};
  tcgetattr(STDIN_FILENO, &after);
  if (!SameSettings(before, after)) return kNotRestored;

  setenv("LC_ALL", "C", 1);
  if (OpenSysopTerminal(real_clock)->Utf8()) return kLocaleUtf8;
  return kPassed;
}

// Reads the pseudo-terminal's output until `wanted` shows or a few seconds have passed.
std::string ReadUntil(int master, std::string_view wanted) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (seen.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd out{master, POLLIN, 0};
    if (poll(&out, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return seen;
}

TEST(SysopTerminalTest, RawWhileOpenAndRestoredAfterwards) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(master);
    _exit(RunChild(slave));
  }
  close(slave);
  EXPECT_NE(ReadUntil(master, "ready").find("ready"), std::string::npos);
  ASSERT_EQ(write(master, "k\x03", 2), 2);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kPassed) << Describe(WEXITSTATUS(status));
}

// What the child of the next test found wrong, as its exit status.
enum StallResult {
  kStallPassed = 0,
  kStallNoTerminal = 1,
  kStallWriteTookEverything,
  kStallWriteWaitedTooLong,
  kStallWaitedAgain,
  kStallSharedOutputChanged,
  kStallNeverWroteAgain,
};

long long ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

// A sysop's terminal that nobody reads: a write gives up within its wait and the next one does
// not wait at all; standard output, shared with the sysop's shell, stays blocking; once the
// terminal is read again, writes go through.
StallResult RunStalledChild(int slave, int stalled_signal) {
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  std::unique_ptr<Terminal> terminal = OpenSysopTerminal(real_clock);
  if (terminal == nullptr) return kStallNoTerminal;
  const std::string flood(1 << 20, 'x');
  auto start = std::chrono::steady_clock::now();
  if (terminal->Write(flood, 100)) return kStallWriteTookEverything;
  if (ElapsedMs(start) > 1000) return kStallWriteWaitedTooLong;
  // Allowed a long wait, it takes none: the terminal has shown it is not reading.
  start = std::chrono::steady_clock::now();
  if (terminal->Write("more", 2000)) return kStallWriteTookEverything;
  if (ElapsedMs(start) > 500) return kStallWaitedAgain;
  if ((fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK) != 0) return kStallSharedOutputChanged;

  if (write(stalled_signal, "!", 1) != 1) return kStallNeverWroteAgain;
  for (int tries = 0; tries < 250; ++tries) {
    if (terminal->Write("again", 100)) return kStallPassed;
    usleep(20 * 1000);
  }
  return kStallNeverWroteAgain;
}

TEST(SysopTerminalTest, ATerminalThatStopsReadingNeverHoldsAWrite) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int stalled[2];
  ASSERT_EQ(pipe(stalled), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(master);
    close(stalled[0]);
    _exit(RunStalledChild(slave, stalled[1]));
  }
  close(slave);
  close(stalled[1]);
  pollfd signal{stalled[0], POLLIN, 0};
  const bool stalled_seen = poll(&signal, 1, 10000) == 1;
  if (stalled_seen) {
    EXPECT_NE(ReadUntil(master, "again").find("again"), std::string::npos);
  } else {
    kill(child, SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(stalled[0]);
  close(master);
  ASSERT_TRUE(stalled_seen) << "a write to the terminal nobody reads did not come back";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kStallPassed);
}

TEST(SysopTerminalTest, RestoredWhenTheProcessDiesOfAFatalSignal) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(master);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    std::unique_ptr<Terminal> terminal = OpenSysopTerminal(real_clock);
    terminal->Write("raw", 1000);
    // Dies only once the parent has seen the raw settings.
    pollfd in{STDIN_FILENO, POLLIN, 0};
    poll(&in, 1, 5000);
    std::abort();
  }
  EXPECT_NE(ReadUntil(master, "raw").find("raw"), std::string::npos);
  termios during{};
  ASSERT_EQ(tcgetattr(slave, &during), 0);
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);
  ASSERT_EQ(write(master, "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_TRUE(SameSettings(before, after));
  close(slave);
  close(master);
}

// What the child found wrong while it ran a program on the terminal, as its exit status.
enum ProgramResult {
  kProgramPassed = 0,
  kProgramNotRun,
  kNotNormalForProgram,
  kSignalsNotDefault,
  kInterruptReachedDoor,
  kHandlerNotBack,
  kNotRawAfterProgram,
  kMissingProgramStarted,
};

const char* DescribeProgram(int result) {
  switch (result) {
    case kProgramNotRun:
      return "the program did not run";
    case kNotNormalForProgram:
      return "the program found the terminal in raw mode";
    case kSignalsNotDefault:
      return "the program started with signals ignored";
    case kInterruptReachedDoor:
      return "an interrupt sent while the program ran reached the door";
    case kHandlerNotBack:
      return "the door's interrupt handler was not put back";
    case kNotRawAfterProgram:
      return "raw mode not back after the program";
    case kMissingProgramStarted:
      return "a missing program was not reported as ENOENT";
    default:
      return "child failed";
  }
}

volatile std::sig_atomic_t interrupted = 0;
void OnInterrupt(int) { interrupted = 1; }

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program reports the terminal's mode and its own ignored signals, then interrupts the
// door (its parent), as a Ctrl-C in a shell reaches every process on the terminal.
ProgramResult RunProgramChild(int slave, const std::string& dir) {
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  signal(SIGPIPE, SIG_IGN);  // as the door has it
  signal(SIGINT, OnInterrupt);
  const std::string script = dir + "/program";
  std::ofstream(script) << "#!/bin/sh\n"
                        << "stty -a > \"$OUT/stty\"\n"
                        << "grep SigIgn /proc/$$/status > \"$OUT/ignored\"\n"
                        << "kill -INT $PPID\n";
  chmod(script.c_str(), 0755);
  setenv("OUT", dir.c_str(), 1);

  std::unique_ptr<Terminal> terminal = OpenSysopTerminal(real_clock);
  terminal->Suspend();
  const int error = terminal->RunProgram(script);
  terminal->Resume();
  if (error != 0) return kProgramNotRun;
  const std::string modes = FileText(dir + "/stty");
  if (modes.find(" icanon") == std::string::npos || modes.find(" echo ") == std::string::npos) {
    return kNotNormalForProgram;
  }
  // The mask's bits are signals 1 and up; the C library's own (32 and up) do not count.
  const std::string ignored = FileText(dir + "/ignored");
  const std::size_t mask_at = ignored.find_first_of("0123456789abcdef", ignored.find(':'));
  if (mask_at == std::string::npos ||
      (std::stoull(ignored.substr(mask_at), nullptr, 16) & 0x7FFFFFFFu) != 0) {
    return kSignalsNotDefault;
  }
  if (interrupted != 0) return kInterruptReachedDoor;
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  if (now.sa_handler != OnInterrupt) return kHandlerNotBack;
  termios after{};
  tcgetattr(STDIN_FILENO, &after);
  if ((after.c_lflag & (ECHO | ICANON)) != 0) return kNotRawAfterProgram;
  if (terminal->RunProgram(dir + "/no-such-program") != ENOENT) return kMissingProgramStarted;
  return kProgramPassed;
}

TEST(SysopTerminalTest, ProgramRunsInNormalModeAndRawModeComesBack) {
  testing::TempDir dir;
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(master);
    _exit(RunProgramChild(slave, dir.Path()));
  }
  close(slave);
  // Whatever the terminal shows is read, so that nothing waits on a full pseudo-terminal.
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    pollfd out{master, POLLIN, 0};
    char buffer[256];
    if (poll(&out, 1, 50) > 0 && read(master, buffer, sizeof buffer) <= 0) usleep(10000);
  }
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kProgramPassed) << DescribeProgram(WEXITSTATUS(status));
}

}  // namespace
}  // namespace gramble
