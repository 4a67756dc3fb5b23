// The league program stopped dead (SIGKILL) at every step of its receive and send, at the hub
// and at the nodes, then run again as the next cron run would: at the end every BBS holds what
// a run never stopped leaves, with no entry or message lost or doubled. And a hub whose door
// merges its players and saves messages from several processes while the league runs loses
// nothing either.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "records/exchange_file.h"
#include "tests/league/league_world.h"

namespace league::testing {
namespace {

constexpr gramble::LocalTime kJune30Late{2026, 6, 30, 23, 50, 0};
constexpr gramble::LocalTime kJuly2{2026, 7, 2, 0, 5, 0};
constexpr gramble::LocalTime kJuly3{2026, 7, 3, 9, 0, 0};

// Everything a caller of each BBS could see: the standings with locations, the prior winner
// and the month, and the waiting messages in any record order.
std::string Outcome(const LeagueWorld& world) {
  std::string all;
  for (const Bbs& bbs : world.all()) {
    const gramble::ExchangeHeader h = gramble::ReadExchangeFile(bbs.door()).header;
    all += bbs.name + " month " + h.Month + " prior " +
           std::string(gramble::TrimTrailingBlanks(h.PriorWinnerName)) + "\n";
    for (const std::string& e : LeagueWorld::Standings(bbs)) all += "  " + e + "\n";
    std::vector<std::string> waiting = LeagueWorld::Waiting(bbs);
    std::sort(waiting.begin(), waiting.end());
    for (const std::string& m : waiting) all += "  msg " + m + "\n";
  }
  return all;
}

// Where to stop: the run (counted from 0 over the whole story) and its step (from 1).
struct Kill {
  int run = -1;
  int step = 0;
};

class KilledRunTest : public ::testing::Test {
 protected:
  // The story: a month's exchange with messages every way; a score of the month's last day and
  // the close, in a round where B's mailer is down, so that the month's winner (B's) is known
  // only from what the hub kept; then a round that lets anything put off go through.
  void Story() {
    world_->Play(world_->hub(), {{"HANNA", 700}});
    world_->Play(world_->a(), {{"ALICE", 900}, {"ANDY", 50}});
    world_->Play(world_->b(), {{"BOB", 1200}});
    world_->Message(world_->a(), "ALICE", "BOB", "NODE B", "A TO B");
    world_->Message(world_->b(), "BOB", "HANNA", "HUB BBS", "B TO HUB");
    world_->Message(world_->hub(), "HANNA", "ALICE", "NODE A", "HUB TO A");
    GoRound(kJune10, kJune10);
    world_->Play(world_->a(), {{"ALICE", 1000}}, "06-30-26");
    world_->Message(world_->b(), "BOB", "ANDY", "NODE A", "B TO A");
    GoRound(kJune30Late, kJuly2, false);
    story_end_ = runs_;
    GoRound(kJuly3, kJuly3);
  }

  void GoRound(const gramble::LocalTime& nodes, const gramble::LocalTime& hub, bool b_up = true) {
    Exec(world_->a(), "run", nodes);
    if (b_up) Exec(world_->b(), "run", nodes);
    world_->Carry();
    Exec(world_->hub(), "run", hub);
    world_->Carry();
    Exec(world_->a(), "receive", hub);
    if (b_up) Exec(world_->b(), "receive", hub);
  }

  void Exec(const Bbs& bbs, const std::string& command, const gramble::LocalTime& now) {
    const int run = runs_++;
    if (kill_.run < 0) {
      int steps = 0;
      ASSERT_EQ(world_->Run(bbs, command, now, nullptr, nullptr,
                            [&](const std::string& name) {
                              ++steps;
                              names_.push_back(bbs.name + " " + command + " " + name);
                            }),
                kExitDone);
      steps_.push_back(steps);
      return;
    }
    if (run == kill_.run) {
      KilledAt(bbs, command, now, kill_.step);
      world_->Carry();  // the mailer may well call in before the next run
    }
    std::string err;
    ASSERT_EQ(world_->Run(bbs, command, now, nullptr, &err), kExitDone) << err;
  }

  // The run in a child process that kills itself at its step-th step.
  void KilledAt(const Bbs& bbs, const std::string& command, const gramble::LocalTime& now,
                int step) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int seen = 0;
      world_->Run(bbs, command, now, nullptr, nullptr, [&](const std::string&) {
        if (++seen == step) raise(SIGKILL);
      });
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended " << status;
  }

  std::optional<LeagueWorld> world_{std::in_place};
  Kill kill_;
  int runs_ = 0;
  int story_end_ = 0;
  std::vector<int> steps_;          // of each run, when nothing is killed
  std::vector<std::string> names_;  // every step, in order
};

TEST_F(KilledRunTest, ARunStoppedAtAnyStepAndRunAgainLosesAndDoublesNothing) {
  Story();
  const std::string expected = Outcome(*world_);
  // The story itself does what it should, so that the comparisons below mean something.
  ASSERT_NE(expected.find("month 07 prior BOB"), std::string::npos) << expected;
  ASSERT_NE(expected.find("msg BOB@NODE B ALICE: A TO B"), std::string::npos) << expected;
  ASSERT_NE(expected.find("msg ANDY@NODE A BOB: B TO A"), std::string::npos) << expected;
  const std::vector<int> steps = steps_;
  const std::vector<std::string> names = names_;
  const int story_end = story_end_;
  for (const char* wanted :
       {"receive isc:journaled", "receive isc:rewritten", "receive msg:delivered", "receive:closed",
        "receive:tabled", "send:placed", "send:marked", "send:saved"}) {
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return n.find(wanted) != std::string::npos;
    })) << wanted;
  }

  int at = 0;
  for (int run = 0; run < story_end; ++run) {
    for (int step = 1; step <= steps[run]; ++step, ++at) {
      SCOPED_TRACE("killed at " + names[at]);
      world_.emplace();
      kill_ = {run, step};
      runs_ = 0;
      Story();
      if (HasFatalFailure()) return;
      EXPECT_EQ(Outcome(*world_), expected);
    }
  }
}

TEST(DoorsDuringAHubRunTest, MergesAndMessagesFromSeveralDoorProcessesAreKeptWhole) {
  LeagueWorld world;
  constexpr int kDoors = 3;
  constexpr int kRounds = 5;
  for (int d = 1; d <= kDoors; ++d) world.Play(world.hub(), {{"P" + std::to_string(d), 1}});
  world.Play(world.a(), {{"ALICE", 10}});
  world.Play(world.b(), {{"BOB", 20}});
  const std::string stop = world.hub().root + "/stop";
  const auto count_file = [&](int d) { return world.hub().root + "/door" + std::to_string(d); };

  // Each door plays and writes to Alice until told to stop, then says how many games it played.
  std::vector<pid_t> doors;
  for (int d = 1; d <= kDoors; ++d) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int games = 0;
      while (games < 3 || !fs::exists(stop)) {
        ++games;
        world.Play(world.hub(), {{"P" + std::to_string(d), games * 10.0}});
        world.Message(world.hub(), "P" + std::to_string(d), "ALICE", "NODE A",
                      "GAME " + std::to_string(games));
      }
      WriteFile(count_file(d), std::to_string(games));
      _exit(0);
    }
    doors.push_back(child);
  }
  const auto round = [&] {
    ASSERT_EQ(world.Run(world.a(), "run", kJune10), kExitDone);
    ASSERT_EQ(world.Run(world.b(), "run", kJune10), kExitDone);
    world.Carry();
    ASSERT_EQ(world.Run(world.hub(), "run", kJune10), kExitDone);
    world.Carry();
    ASSERT_EQ(world.Run(world.a(), "receive", kJune10), kExitDone);
    ASSERT_EQ(world.Run(world.b(), "receive", kJune10), kExitDone);
  };
  for (int r = 0; r < kRounds; ++r) round();
  WriteFile(stop, "");
  for (const pid_t door : doors) {
    int status = 0;
    ASSERT_EQ(waitpid(door, &status, 0), door);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  round();
  round();

  std::multiset<std::string> league = {"ALICE@Node A=10 CA ", "BOB@Node B=20 TX "};
  std::vector<std::string> expected;
  for (int d = 1; d <= kDoors; ++d) {
    const int games = std::stoi(ReadFile(count_file(d)));
    const std::string p = "P" + std::to_string(d);
    league.insert(p + "@Hub BBS=" + std::to_string(games * 10) + " NY ");
    for (int g = 1; g <= games; ++g) {
      expected.push_back("ALICE@NODE A " + p + ": GAME " + std::to_string(g));
    }
  }
  for (const Bbs& bbs : world.all()) {
    SCOPED_TRACE(bbs.name);
    EXPECT_EQ(LeagueWorld::Standings(bbs), league);
  }
  std::vector<std::string> waiting = LeagueWorld::Waiting(world.a());
  std::sort(expected.begin(), expected.end());
  std::sort(waiting.begin(), waiting.end());
  EXPECT_EQ(waiting, expected);
  EXPECT_TRUE(LeagueWorld::Waiting(world.hub()).empty());
}

}  // namespace
}  // namespace league::testing
