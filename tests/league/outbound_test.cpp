// The mailer's busy file: taken when free or left by a mailer that is gone, waited for on the
// clock while a running mailer holds it, and never taken from it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/local_time.h"
#include "league/outbound.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace league {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A process number no process has: a child that has ended and been reaped.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST(BusyLockTest, TakesAFreeOrStaleBusyFileAndWaitsOnTheClockForALiveOne) {
  const struct {
    const char* name;
    std::optional<pid_t> holder;  // the number in the busy file; none: no busy file
    bool held;
    std::int64_t waited_ms;
  } cases[] = {
      {"no busy file", std::nullopt, true, 0},
      {"left by a mailer that is gone", EndedProcess(), true, 0},
      {"held by a running mailer", getpid(), false, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gramble::testing::TempDir dir;
    const std::string busy = dir.Path() + "/00010002.bsy";
    if (c.holder) std::ofstream(busy) << *c.holder << "\n";
    gramble::FakeClock clock({2026, 6, 10, 12, 0, 0});
    const std::int64_t start = clock.MonotonicMs();
    {
      const BusyLock lock(busy, clock, 3);
      EXPECT_EQ(lock.Held(), c.held);
      EXPECT_EQ(clock.MonotonicMs() - start, c.waited_ms);
      EXPECT_TRUE(std::filesystem::exists(busy));
    }
    // Ours is removed when it goes; a running mailer's stays.
    EXPECT_EQ(std::filesystem::exists(busy), !c.held);
  }
}

void SetAge(const std::string& path, gramble::Clock& clock, std::int64_t seconds) {
  const timespec when{static_cast<time_t>(gramble::EpochSeconds(clock.Now()) - seconds), 0};
  const timespec times[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(BusyLockTest, ABusyFileThatNamesNoProcessIsTakenOverOnlyOnceAMinuteOld) {
  const auto empty = [](const std::string& p) { std::ofstream{p}; };
  const auto fifo = [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); };
  const auto garbage = [](const std::string& p) { std::ofstream(p) << "busy\n"; };
  const auto folder = [](const std::string& p) { std::filesystem::create_directory(p); };
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    std::int64_t age_s;  // on the clock
    bool held;
    std::int64_t waited_ms;
    std::string logged;  // a part of the one log line, or empty for none
  } cases[] = {
      {"empty, left by a kill", empty, 120, true, 0, "names no process"},
      {"empty, fresh: its mailer may be writing it", empty, 10, false, 3000, ""},
      // Judged on the clock as it goes on during the wait.
      {"empty, a minute old during the wait", empty, 59, true, 2000, "names no process"},
      {"a FIFO: unreadable, never opened to wait", fifo, 120, true, 0, "names no process"},
      {"no number in it", garbage, 120, true, 0, "names no process"},
      {"a folder, which cannot be taken", folder, 120, false, 0, "cannot remove"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gramble::testing::TempDir dir;
    const std::string busy = dir.Path() + "/00010002.bsy";
    gramble::FakeClock clock({2026, 6, 10, 12, 0, 0});
    c.make(busy);
    SetAge(busy, clock, c.age_s);
    const std::int64_t start = clock.MonotonicMs();
    std::vector<std::string> log;
    {
      const BusyLock lock(busy, clock, 3, [&](const std::string& line) { log.push_back(line); });
      EXPECT_EQ(lock.Held(), c.held);
      // Only the folder stands in the way for another reason than a holder.
      EXPECT_EQ(lock.Failed(), c.logged == "cannot remove");
      EXPECT_EQ(clock.MonotonicMs() - start, c.waited_ms);
      if (c.held) {
        EXPECT_EQ(ReadFile(busy), std::to_string(getpid()) + "\n");
      }
    }
    ASSERT_EQ(log.size(), c.logged.empty() ? 0u : 1u);
    if (!c.logged.empty()) {
      EXPECT_NE(log[0].find(c.logged), std::string::npos) << log[0];
      EXPECT_NE(log[0].find(busy), std::string::npos) << log[0];
    }
    // Nothing of the lock's own is left beside the busy file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), c.held ? 0 : 1);
  }
}

TEST(BusyLockTest, AKillBeforeTheBusyFileIsInPlaceLeavesNoneAndNothingThatHoldsTheNext) {
  gramble::testing::TempDir dir;
  const std::string busy = dir.Path() + "/00010002.bsy";
  gramble::FakeClock clock({2026, 6, 10, 12, 0, 0});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const BusyLock lock(busy, clock, 3, {}, [](const std::string& step) {
      if (step == "busy:written") raise(SIGKILL);
    });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  // Its content was whole under the temporary name; the busy file's name was never taken.
  EXPECT_FALSE(std::filesystem::exists(busy));
  const std::string leftover = dir.Path() + "/.00010002.bsy." + std::to_string(child);
  EXPECT_EQ(ReadFile(leftover), std::to_string(child) + "\n");

  const std::int64_t start = clock.MonotonicMs();
  {
    const BusyLock lock(busy, clock, 3);
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(clock.MonotonicMs(), start);
    EXPECT_EQ(ReadFile(busy), std::to_string(getpid()) + "\n");
    EXPECT_FALSE(std::filesystem::exists(leftover));
  }
  EXPECT_FALSE(std::filesystem::exists(busy));
}

// One sweep for a run's busy files removes the temporaries dead runs left of each of them, in
// every folder, and nothing else: not a live process's, not another busy file's, not a packet.
TEST(BusyLockTest, ASweepOfManyBusyFilesRemovesOnlyTheirTemporariesOfEndedProcesses) {
  gramble::testing::TempDir dir;
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string zone = dir.Path() + "/out.002";
  std::filesystem::create_directories(zone);
  const std::string dead = std::to_string(ended);
  const std::string live = std::to_string(getpid());
  const std::vector<std::string> removed = {dir.Path() + "/.00010002.bsy." + dead,
                                            dir.Path() + "/.00010003.bsy." + dead,
                                            zone + "/.00010004.bsy." + dead};
  const std::vector<std::string> kept = {
      dir.Path() + "/.00010002.bsy." + live,  // its process runs
      dir.Path() + "/.00010009.bsy." + dead,  // not a busy file of this run's
      dir.Path() + "/.00010002.bsy.x" + dead, dir.Path() + "/00010003.bsy." + dead,
      dir.Path() + "/gl00100200000004.glp"};
  for (const std::string& path : removed) std::ofstream(path) << "1\n";
  for (const std::string& path : kept) std::ofstream(path) << "1\n";
  RemoveLeftoverBusyTemporaries({dir.Path() + "/00010002.bsy", dir.Path() + "/00010003.bsy",
                                 zone + "/00010004.bsy", dir.Path() + "/missing/00010005.bsy"});
  for (const std::string& path : removed) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

// Locks that share their content hold busy files made whole from one temporary a folder; each
// is released alone, and nothing of them stays once all are.
TEST(BusyLockTest, LocksThatShareTheirContentMakeOneTemporaryAFolder) {
  gramble::testing::TempDir dir;
  gramble::FakeClock clock({2026, 6, 10, 12, 0, 0});
  const std::string zone = dir.Path() + "/out.002";
  const std::vector<std::string> busy = {dir.Path() + "/00010002.bsy", dir.Path() + "/00010003.bsy",
                                         zone + "/00020004.bsy"};
  const auto count = [](const std::string& folder) {
    return std::distance(std::filesystem::directory_iterator(folder), {});
  };
  {
    BusyContent content;
    std::vector<std::unique_ptr<BusyLock>> locks;
    for (const std::string& path : busy)
      locks.push_back(std::make_unique<BusyLock>(path, clock, 3, BusyLock::LogLine{},
                                                 std::function<void(const std::string&)>{},
                                                 &content));
    for (std::size_t i = 0; i < busy.size(); ++i) {
      EXPECT_TRUE(locks[i]->Held()) << busy[i];
      EXPECT_EQ(ReadFile(busy[i]), std::to_string(getpid()) + "\n");
    }
    EXPECT_EQ(count(dir.Path()), 4);  // two busy files, one temporary, the zone's folder
    EXPECT_EQ(count(zone), 2);
    locks[0].reset();
    EXPECT_FALSE(std::filesystem::exists(busy[0]));
    EXPECT_EQ(ReadFile(busy[1]), std::to_string(getpid()) + "\n");
    // A busy file taken stops only its own lock.
    const BusyLock again(busy[1], clock, 0, {}, {}, &content);
    EXPECT_FALSE(again.Held());
  }
  EXPECT_EQ(count(dir.Path()), 1);
  EXPECT_EQ(count(zone), 0);
}

}  // namespace
}  // namespace league
