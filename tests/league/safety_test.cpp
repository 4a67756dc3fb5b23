// What another user or a mailer may leave where the league writes: a symbolic link of another
// user's, a FIFO or a folder at a file it appends to or a folder it writes into. The run never
// waits on one and never writes through one: it names it, leaves it as it was, goes on with the
// rest and ends with 1; once it is gone, the next run finishes what was put off.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "league/packet.h"
#include "tests/league/league_world.h"

namespace league::testing {
namespace {

// Another user's: tests run as root, whose own links are always followed.
constexpr uid_t kNobody = 65534;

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

// The node file of the world with node B entered without a mailer: the hub writes B's packets
// into a folder of their own.
void CarriedByHand(const LeagueWorld& world) {
  std::string node_file;
  for (const Bbs& b : world.all()) {
    node_file += HubLine(b.ibbs, b.location, gramble::UpperAscii(b.name), b.address, "1:100/1",
                         b.ibbs != "003") +
                 "\r\n";
  }
  for (const Bbs& b : world.all()) WriteFile(b.door() + "/IBBSNODE.HUB", node_file);
}

TEST(SharedFolderTest, ALinkAFifoOrAFolderWhereTheLeagueWritesIsNamedAndPassedBy) {
  const struct {
    const char* name;
    std::function<std::string(const LeagueWorld&)> set_up;  // the place
    bool at_hub;
    bool folder;  // the place is a folder the league writes into
    bool logged;  // the log itself cannot say so
  } places[] = {
      {"the hub's flow file at a node",
       [](const LeagueWorld& w) { return w.a().out() + "/00640001.flo"; }, false, false, true},
      {"the league's log",
       [](const LeagueWorld& w) { return w.a().door() + "/GRAMBLE.LEAGUE.LOG"; }, false, false,
       false},
      {"the folder of a node without a mailer",
       [](const LeagueWorld& w) {
         CarriedByHand(w);
         return w.hub().out() + "/003";
       },
       true, true, true},
  };
  const struct {
    const char* name;
    std::function<void(const std::string& at, const std::string& outside)> make;
    bool for_folders;
  } kinds[] = {
      {"another user's link",
       [](const std::string& at, const std::string& outside) {
         ASSERT_EQ(symlink(outside.c_str(), at.c_str()), 0);
         ASSERT_EQ(lchown(at.c_str(), kNobody, kNobody), 0);
       },
       true},
      {"FIFO", [](const std::string& at, const std::string&) { mkfifo(at.c_str(), 0666); }, false},
      {"folder", [](const std::string& at, const std::string&) { fs::create_directory(at); },
       false},
  };
  for (const auto& place : places) {
    for (const auto& kind : kinds) {
      if (place.folder && !kind.for_folders) continue;
      SCOPED_TRACE(std::string(kind.name) + " at " + place.name);
      LeagueWorld world;
      world.Play(world.a(), {{"ALICE", 10}});
      const std::string path = place.set_up(world);
      // What a followed link would write into: outside every folder of the league.
      const std::string outside = world.hub().root + "/../outside-" + world.a().ibbs;
      if (place.folder) {
        fs::create_directory(outside);
      } else {
        WriteFile(outside, "precious\n");
      }
      kind.make(path, outside);
      const Bbs& bbs = place.at_hub ? world.hub() : world.a();
      const Ended ended = RunInChild(world, bbs, "run");
      ASSERT_FALSE(ended.hung);
      EXPECT_EQ(ended.status, kExitFailed);
      // Read only where it is the log's: a FIFO would hold the test.
      const std::string told =
          place.logged ? ReadFile(bbs.door() + "/GRAMBLE.LEAGUE.LOG") : ended.err;
      EXPECT_NE(told.find(path), std::string::npos) << told;
      if (place.folder) {
        EXPECT_TRUE(fs::is_empty(outside));
      } else {
        EXPECT_EQ(ReadFile(outside), "precious\n");
      }
      EXPECT_EQ(fs::is_symlink(path), kind.for_folders);
      fs::remove_all(outside);
      // The rest went: at the hub, node A's answer.
      if (place.at_hub) {
        EXPECT_EQ(world.Carry(), 1);
      }

      // Gone, and the next run puts right what was put off.
      fs::remove(path);
      std::string err;
      EXPECT_EQ(world.Run(bbs, "run", kJune10, nullptr, &err), kExitDone) << err;
      if (place.at_hub) {
        EXPECT_EQ(fs::directory_iterator(path)->path().extension(), ".glp");
      } else {
        // The packet of the first run is named for the mailer.
        EXPECT_NE(ReadFile(world.a().out() + "/00640001.flo")
                      .find(world.a().out() + "/" + PacketFileName("002", "001", 1)),
                  std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace league::testing
