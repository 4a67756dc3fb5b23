// The mailer's busy file: taken when free or left by a mailer that is gone, waited for on the
// clock while a running mailer holds it, and never taken from it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "league/outbound.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace league {
namespace {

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

}  // namespace
}  // namespace league
