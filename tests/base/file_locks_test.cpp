// Waits for locks that another process holds: with a stop check installed they end when it says
// so (asked on a signal and once a tick, never in a busy loop), and they still get the lock once
// it is free. The other process is a forked child that holds the lock for a while and exits, so
// that a wait that never asks its check ends too, and the test fails instead of hanging.
#include "base/file_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

using Clock = std::chrono::steady_clock;

// A child process that holds a write lock on the whole of path for hold_ms, then exits.
class LockHolder {
 public:
  LockHolder(const std::string& path, int hold_ms, pid_t signal_to = 0, int signal_after_ms = 0) {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      const UniqueFd fd = OpenShared(path);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      if (fcntl(fd.Get(), F_OFD_SETLK, &lock) != 0) _exit(1);
      [[maybe_unused]] const ssize_t told = write(ready[1], "x", 1);
      if (signal_to != 0) {
        usleep(static_cast<useconds_t>(signal_after_ms) * 1000);
        kill(signal_to, SIGUSR1);
        hold_ms -= signal_after_ms;
      }
      usleep(static_cast<useconds_t>(hold_ms) * 1000);
      _exit(0);
    }
    close(ready[1]);
    char byte;
    if (read(ready[0], &byte, 1) != 1) throw std::runtime_error("the holder did not lock");
    close(ready[0]);
  }
  ~LockHolder() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  pid_t pid_ = -1;
};

volatile sig_atomic_t usr1_came = 0;
void OnUsr1(int) { usr1_came = 1; }

class LockWaitTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir.Path("GRAMBLE.ISC"); }
  testing::TempDir dir;
};

TEST_F(LockWaitTest, AWaitEndsWhenItsStopCheckSaysSo) {
  const LockHolder holder(Path(), 8000);
  const UniqueFd fd = OpenShared(Path());
  int asked = 0;
  const LockWaitStopScope scope([&] { return ++asked == 3; });
  EXPECT_THROW(RangeLock(fd.Get(), LockKind::kWrite, 0, 0), LockWaitStopped);
  EXPECT_EQ(asked, 3);
}

// A signal wakes the wait at once: its handler's flag is what the check looks at.
TEST_F(LockWaitTest, ASignalEndsTheWait) {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = OnUsr1;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, &previous);
  usr1_came = 0;
  {
    const LockHolder holder(Path(), 8000, getpid(), 200);
    const UniqueFd fd = OpenShared(Path());
    const LockWaitStopScope scope([] { return usr1_came != 0; });
    EXPECT_THROW(RangeLock(fd.Get(), LockKind::kRead, 0, 0), LockWaitStopped);
  }
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(usr1_came, 1);
}

// The lock file's guard waits the same way.
TEST_F(LockWaitTest, ALockFileGuardStopsToo) {
  const std::string lock_file = dir.Path("GRAMBLE.LCK");
  const LockHolder holder(lock_file, 8000);
  const LockWaitStopScope scope([] { return true; });
  EXPECT_THROW(LockFileGuard(lock_file, LockFileGuard::Mode::kShared), LockWaitStopped);
}

// The check is asked a tick at a time, not in a loop: a wait of two and a half seconds asks it
// a handful of times. The lock comes once the holder has gone, and a free lock asks nothing.
TEST_F(LockWaitTest, AWaitCostsATickAndGetsTheLockOnceItIsFree) {
  const UniqueFd fd = OpenShared(Path());
  int asked = 0;
  const LockWaitStopScope scope([&] {
    ++asked;
    return false;
  });
  const auto start = Clock::now();
  {
    const LockHolder holder(Path(), 2500);
    const RangeLock lock(fd.Get(), LockKind::kWrite, 0, 0);
  }
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2000));
  EXPECT_GE(asked, 2);
  EXPECT_LE(asked, 6);
  asked = 0;
  const RangeLock free(fd.Get(), LockKind::kWrite, 0, 0);
  EXPECT_EQ(asked, 0);
}

// The wait's wake-ups are its own: SIGALRM's disposition is as it was before, and no tick comes
// after the wait.
TEST_F(LockWaitTest, TheWakeUpsEndWithTheWait) {
  static volatile sig_atomic_t alarms = 0;
  struct sigaction counting {};
  struct sigaction previous {};
  counting.sa_handler = [](int) { alarms = alarms + 1; };
  sigemptyset(&counting.sa_mask);
  sigaction(SIGALRM, &counting, &previous);
  {
    const UniqueFd fd = OpenShared(Path());
    const LockWaitStopScope scope([] { return false; });
    const LockHolder holder(Path(), 1500);
    const RangeLock lock(fd.Get(), LockKind::kWrite, 0, 0);
  }
  struct sigaction now {};
  sigaction(SIGALRM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, counting.sa_handler);
  usleep(1500 * 1000);
  EXPECT_EQ(alarms, 0);
  sigaction(SIGALRM, &previous, nullptr);
}

}  // namespace
}  // namespace gramble
