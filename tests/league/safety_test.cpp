// What another user or a mailer may leave where the league writes: a FIFO or a folder at a file
// it appends to. The run never waits on one, names it, leaves it as it was and ends with 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/league/league_world.h"

namespace league::testing {
namespace {

struct Ended {
  bool hung = false;
  int status = -1;
  std::string err;
};

// The command in a child process, given a deadline that only a run waiting for ever misses.
Ended RunInChild(const LeagueWorld& world, const Bbs& bbs, const std::string& command) {
  const std::string err_file = bbs.root + "/stderr";
  const pid_t child = fork();
  if (child == 0) {
    std::string err;
    const int status = world.Run(bbs, command, kJune10, nullptr, &err);
    WriteFile(err_file, err);
    _exit(status);
  }
  Ended ended;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ended.hung = true;
      return ended;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ended.err = ReadFile(err_file);
  return ended;
}

TEST(SharedFolderTest, AFifoOrAFolderWhereTheLeagueWritesIsRefusedWithoutWaiting) {
  const struct {
    const char* name;
    std::function<std::string(const LeagueWorld&)> where;
    bool logged;  // the log itself cannot say so
  } places[] = {
      {"the hub's flow file at a node",
       [](const LeagueWorld& w) { return w.a().out() + "/00640001.flo"; }, true},
      {"the league's log",
       [](const LeagueWorld& w) { return w.a().door() + "/GRAMBLE.LEAGUE.LOG"; }, false},
  };
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    bool is_fifo;
  } kinds[] = {
      {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }, true},
      {"folder", [](const std::string& p) { fs::create_directory(p); }, false},
  };
  for (const auto& place : places) {
    for (const auto& kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + " at " + place.name);
      LeagueWorld world;
      world.Play(world.a(), {{"ALICE", 10}});
      const std::string path = place.where(world);
      kind.make(path);
      const Ended ended = RunInChild(world, world.a(), "run");
      ASSERT_FALSE(ended.hung);
      EXPECT_EQ(ended.status, kExitFailed);
      EXPECT_NE(ended.err.find(path), std::string::npos) << ended.err;
      if (place.logged) {
        EXPECT_NE(ReadFile(world.a().door() + "/GRAMBLE.LEAGUE.LOG").find(path), std::string::npos);
      }
      EXPECT_EQ(fs::is_fifo(path), kind.is_fifo);
      EXPECT_EQ(fs::is_directory(path), !kind.is_fifo);
    }
  }
}

}  // namespace
}  // namespace league::testing
