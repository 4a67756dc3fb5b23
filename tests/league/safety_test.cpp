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

// What the league keeps or writes at one place, and what a run that met an obstacle there still
// did and the next run puts right.
struct Place {
  const char* name;
  std::function<std::string(LeagueWorld&)> set_up;  // the path of the place
  bool at_hub;
  bool folder;  // a folder the league writes into: only another user's link is put there
  bool logged;  // the log itself cannot say so: standard error does
  bool moved;   // the obstacle goes to the inbound's bad/
  std::function<void(LeagueWorld&)> rest;  // what the refused run still did
  std::function<void(LeagueWorld&)> next;  // after a next round: put right
};

bool Waits(const std::string& flow_file, const std::string& packet) {
  return ReadFile(flow_file).find(packet) != std::string::npos;
}

const Place kPlaces[] = {
    {"the hub's flow file at a node", [](LeagueWorld& w) { return w.a().out() + "/00640001.flo"; },
     false, false, true, false, [](LeagueWorld&) {},
     [](LeagueWorld& w) {
       // The packet of the refused run is named for the mailer.
       EXPECT_TRUE(Waits(w.a().out() + "/00640001.flo", PacketFileName("002", "001", 1)));
     }},
    {"the league's log", [](LeagueWorld& w) { return w.a().door() + "/GRAMBLE.LEAGUE.LOG"; }, false,
     false, false, false,
     [](LeagueWorld& w) {
       EXPECT_TRUE(Waits(w.a().out() + "/00640001.flo", PacketFileName("002", "001", 1)));
     },
     [](LeagueWorld&) {}},
    {"the folder of a node without a mailer",
     [](LeagueWorld& w) {
       CarriedByHand(w);
       return w.hub().out() + "/003";
     },
     true, true, true, false, [](LeagueWorld& w) { EXPECT_EQ(w.Carry(), 1); },  // A's answer
     [](LeagueWorld& w) {
       EXPECT_TRUE(fs::exists(w.hub().out() + "/003/" + PacketFileName("001", "003", 1)));
     }},
    {"GRAMBLE.T10 at a node",
     [](LeagueWorld& w) {
       w.Play(w.hub(), {{"HANNA", 20}});
       EXPECT_EQ(w.Run(w.hub(), "run", kJune10), kExitDone);
       w.Carry();
       return w.a().door() + "/GRAMBLE.T10";
     },
     false, false, true, false,
     [](LeagueWorld& w) {
       // The standings came all the same.
       EXPECT_EQ(LeagueWorld::Standings(w.a()).count("HANNA@Hub BBS=20 NY "), 1u);
     },
     [](LeagueWorld& w) {
       EXPECT_EQ(w.Run(w.hub(), "run", kJune10), kExitDone);
       w.Carry();
       EXPECT_EQ(w.Run(w.a(), "receive", kJune10), kExitDone);
       EXPECT_NE(ReadFile(w.a().door() + "/GRAMBLE.T10").find("Top Ten"), std::string::npos);
     }},
    {"GRAMBLE.LEAGUE.DAT at a node",
     [](LeagueWorld& w) { return w.a().door() + "/GRAMBLE.LEAGUE.DAT"; }, false, false, true, false,
     [](LeagueWorld& w) {
       // Stopped before anything: nothing was sent.
       EXPECT_FALSE(fs::exists(w.a().out() + "/00640001.flo"));
     },
     [](LeagueWorld& w) {
       EXPECT_TRUE(Waits(w.a().out() + "/00640001.flo", PacketFileName("002", "001", 1)));
     }},
    {"GRAMBLE.ISC at the hub",
     [](LeagueWorld& w) {
       EXPECT_EQ(w.Run(w.a(), "run", kJune10), kExitDone);
       w.Carry();
       return w.hub().door() + "/GRAMBLE.ISC";
     },
     true, false, true, false, [](LeagueWorld&) {},
     [](LeagueWorld& w) {
       EXPECT_EQ(LeagueWorld::Standings(w.hub()).count("ALICE@Node A=10 CA "), 1u);
     }},
    {"GRAMBLE.MSG at the hub",
     [](LeagueWorld& w) {
       w.Message(w.a(), "ALICE", "HANNA", "HUB BBS", "HELLO HUB");
       EXPECT_EQ(w.Run(w.a(), "run", kJune10), kExitDone);
       w.Carry();
       return w.hub().door() + "/GRAMBLE.MSG";
     },
     true, false, true, false, [](LeagueWorld&) {},
     [](LeagueWorld& w) {
       EXPECT_EQ(LeagueWorld::Waiting(w.hub()),
                 std::vector<std::string>{"HANNA@HUB BBS ALICE: HELLO HUB"});
     }},
    {"GRAMBLE.LEAGUE.HIS at a hub with a web page",
     [](LeagueWorld& w) {
       WriteFile(w.hub().config(), ReadFile(w.hub().config()) + "web_dir = web\n");
       fs::create_directory(w.hub().root + "/web");
       w.Play(w.hub(), {{"HANNA", 20}});
       return w.hub().door() + "/GRAMBLE.LEAGUE.HIS";
     },
     true, false, true, false,
     [](LeagueWorld& w) {
       // The page came all the same.
       EXPECT_NE(ReadFile(w.hub().root + "/web/index.html").find("HANNA"), std::string::npos);
     },
     [](LeagueWorld& w) {
       EXPECT_TRUE(fs::is_regular_file(w.hub().door() + "/GRAMBLE.LEAGUE.HIS"));
     }},
    {"index.html in the hub's web folder",
     [](LeagueWorld& w) {
       WriteFile(w.hub().config(), ReadFile(w.hub().config()) + "web_dir = web\n");
       fs::create_directory(w.hub().root + "/web");
       w.Play(w.hub(), {{"HANNA", 20}});
       return w.hub().root + "/web/index.html";
     },
     true, false, true, false,
     [](LeagueWorld& w) {
       // The feed beside it came all the same.
       EXPECT_NE(ReadFile(w.hub().root + "/web/standings.json").find("HANNA"), std::string::npos);
     },
     [](LeagueWorld& w) {
       EXPECT_NE(ReadFile(w.hub().root + "/web/index.html").find("HANNA"), std::string::npos);
     }},
    {"the name of the hub's next packet for a node",
     [](LeagueWorld& w) {
       w.Play(w.hub(), {{"HANNA", 20}});
       return w.hub().out() + "/" + PacketFileName("001", "002", 1);
     },
     true, false, true, false,
     [](LeagueWorld& w) {
       // Never named for the mailer, which would send what it leads to; the other node's went.
       EXPECT_FALSE(Waits(w.hub().out() + "/00640002.flo", PacketFileName("001", "002", 1)));
       EXPECT_TRUE(Waits(w.hub().out() + "/00640003.flo", PacketFileName("001", "003", 1)));
     },
     [](LeagueWorld& w) {
       EXPECT_TRUE(Waits(w.hub().out() + "/00640002.flo", PacketFileName("001", "002", 1)));
     }},
    {"the hub's inbound/bad",
     [](LeagueWorld& w) {
       EXPECT_EQ(w.Run(w.a(), "send", kJune10), kExitDone);
       w.Carry();
       WriteFile(w.hub().in() + "/gl0020010000009a.glp", "not a packet");
       return w.hub().in() + "/bad";
     },
     true, true, true, false,
     [](LeagueWorld& w) {
       EXPECT_EQ(LeagueWorld::Standings(w.hub()).count("ALICE@Node A=10 CA "), 1u);
       EXPECT_TRUE(fs::exists(w.hub().in() + "/gl0020010000009a.glp"));
     },
     [](LeagueWorld& w) { EXPECT_TRUE(fs::exists(w.hub().in() + "/bad/gl0020010000009a.glp")); }},
    {"a packet's name in the hub's inbound",
     [](LeagueWorld& w) {
       EXPECT_EQ(w.Run(w.a(), "send", kJune10), kExitDone);
       w.Carry();
       return w.hub().in() + "/gl0020010000009a.glp";
     },
     true, false, true, true,
     [](LeagueWorld& w) {
       EXPECT_EQ(LeagueWorld::Standings(w.hub()).count("ALICE@Node A=10 CA "), 1u);
     },
     [](LeagueWorld&) {}},
};

// Another user's link at a mailer's busy file holds no route: named once, neither waited for nor
// taken over, and that route's packet goes once it is gone.
TEST(SharedFolderTest, AnotherUsersLinkAtABusyFileIsNamedAndItsRoutePutOff) {
  LeagueWorld world;
  world.Play(world.a(), {{"ALICE", 10}});
  const std::string busy = world.a().out() + "/00640001.bsy";
  const std::string outside = world.hub().root + "/../outside-busy";
  WriteFile(outside, "precious\n");
  ASSERT_EQ(symlink(outside.c_str(), busy.c_str()), 0);
  ASSERT_EQ(lchown(busy.c_str(), kNobody, kNobody), 0);

  const Ended ended = RunInChild(world, world.a(), "run");
  ASSERT_FALSE(ended.hung);
  EXPECT_EQ(ended.status, kExitFailed) << ended.err;
  const std::string log = ReadFile(world.a().door() + "/GRAMBLE.LEAGUE.LOG");
  std::size_t named = 0;
  for (const std::string& line : gramble::SplitTextLines(log)) {
    if (line.find(busy) != std::string::npos) ++named;
  }
  EXPECT_EQ(named, 1u) << log;
  EXPECT_NE(log.find("not followed"), std::string::npos) << log;
  EXPECT_EQ(log.find("the mailer is busy"), std::string::npos) << log;
  EXPECT_TRUE(fs::is_symlink(busy));
  EXPECT_EQ(ReadFile(outside), "precious\n");
  EXPECT_FALSE(fs::exists(world.a().out() + "/00640001.flo"));
  fs::remove(outside);

  fs::remove(busy);
  std::string err;
  EXPECT_EQ(world.Run(world.a(), "run", kJune10, nullptr, &err), kExitDone) << err;
  EXPECT_NE(ReadFile(world.a().out() + "/00640001.flo").find(PacketFileName("002", "001", 1)),
            std::string::npos);
}

TEST(SharedFolderTest, ALinkAFifoOrAFolderWhereTheLeagueWritesIsNamedAndPassedBy) {
  const struct {
    const char* name;
    std::function<void(const std::string& at, const std::string& outside)> make;
    bool link;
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
  for (const Place& place : kPlaces) {
    for (const auto& kind : kinds) {
      if (place.folder && !kind.link) continue;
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
      const std::string log_path = bbs.door() + "/GRAMBLE.LEAGUE.LOG";
      ASSERT_FALSE(RunInChild(world, bbs, "status").hung);
      // Read only where it is the log's: a FIFO would hold the test.
      const std::size_t logged_before = place.logged ? ReadFile(log_path).size() : 0;
      const Ended ended = RunInChild(world, bbs, "run");
      ASSERT_FALSE(ended.hung);
      EXPECT_EQ(ended.status, kExitFailed) << ended.err;
      const std::string told = place.logged ? ReadFile(log_path).substr(logged_before) : ended.err;
      // One line, naming it.
      const std::string named = place.moved ? fs::path(path).filename().string() : path;
      std::size_t lines = 0;
      for (const std::string& line : gramble::SplitTextLines(told)) {
        if (line.find(named) != std::string::npos) ++lines;
      }
      EXPECT_EQ(lines, 1u) << told;
      if (place.folder) {
        EXPECT_TRUE(fs::is_empty(outside));
      } else {
        EXPECT_EQ(ReadFile(outside), "precious\n");
      }
      // Left as it was, or moved aside whole.
      const std::string now_at =
          place.moved ? bbs.in() + "/bad/" + fs::path(path).filename().string() : path;
      EXPECT_EQ(fs::is_symlink(now_at), kind.link);
      EXPECT_EQ(fs::is_fifo(fs::symlink_status(now_at)), kind.name == std::string("FIFO"));
      place.rest(world);
      fs::remove_all(outside);

      // Gone, and the next run puts right what was put off.
      fs::remove_all(now_at);
      std::string err;
      EXPECT_EQ(world.Run(bbs, "run", kJune10, nullptr, &err), kExitDone) << err;
      place.next(world);
    }
  }
}

}  // namespace
}  // namespace league::testing
