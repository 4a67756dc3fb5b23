// Packets in the orders a mailer and a sysop produce them: a newer one taken before an older one,
// one delivered twice, a node whose state is lost and starts its numbering again, an answer lost
// at the node. Each story ends with what every BBS's standings and messages show.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "league/league_state.h"
#include "league/packet.h"
#include "tests/league/league_world.h"

namespace league::testing {
namespace {

using Entries = std::multiset<std::string>;

// The packets the flow files of from's outbound name, taken away as the mailer takes them but
// not yet delivered: in the order they were named.
std::vector<std::string> Collect(const Bbs& from, const std::string& held) {
  std::vector<std::string> taken;
  fs::create_directories(held);
  for (const auto& f : fs::directory_iterator(from.out())) {
    if (f.path().extension() != ".flo") continue;
    for (const std::string& line : gramble::SplitTextLines(ReadFile(f.path()))) {
      if (line.size() < 2 || !fs::exists(line.substr(1))) continue;
      const std::string to = held + "/" + fs::path(line.substr(1)).filename().string();
      fs::rename(line.substr(1), to);
      taken.push_back(to);
    }
    fs::remove(f.path());
  }
  return taken;
}

void Deliver(const std::string& packet, const Bbs& to) {
  fs::copy_file(packet, to.in() + "/" + fs::path(packet).filename().string(),
                fs::copy_options::overwrite_existing);
}

// The packet among paths addressed to ibbs.
std::string To(const std::vector<std::string>& paths, const std::string& ibbs) {
  for (const std::string& p : paths) {
    if (fs::path(p).filename().string().substr(5, 3) == ibbs) return p;
  }
  ADD_FAILURE() << "no packet to " << ibbs;
  return "";
}

// The stories below run on the fixture itself: public, so that each story's lambda reaches it.
class OrderTest : public ::testing::Test {
 public:
  LeagueWorld& w() { return *world_; }
  void Run(const Bbs& bbs, const std::string& command) {
    std::string err;
    ASSERT_EQ(w().Run(bbs, command, now, nullptr, &err), kExitDone) << err;
  }
  // A whole round through the mailer.
  void Round() {
    Run(w().a(), "run");
    Run(w().b(), "run");
    w().Carry();
    Run(w().hub(), "run");
    w().Carry();
    Run(w().a(), "receive");
    Run(w().b(), "receive");
  }
  std::string Log(const Bbs& bbs) { return ReadFile(bbs.door() + "/GRAMBLE.LEAGUE.LOG"); }

  std::optional<LeagueWorld> world_;
  gramble::LocalTime now = kJune10;
  std::string held;  // where packets the mailer took wait to be delivered
};

TEST_F(OrderTest, EachBbsShowsTheNewestStandingsAndEveryMessageOnce) {
  const Entries league = {"ALICE@Node A=300 CA ", "BOB@Node B=80 TX ", "HANNA@Hub BBS=70 NY "};
  const struct {
    const char* name;
    std::function<void(OrderTest&)> story;
    const char* log;  // a line the hub or A logged
  } cases[] = {
      {"a newer packet taken before an older one",
       [](OrderTest& t) {
         t.w().Play(t.w().a(), {{"ALICE", 100}});
         t.w().Message(t.w().a(), "ALICE", "BOB", "NODE B", "IN THE OLDER");
         t.Run(t.w().a(), "send");
         const std::string older = Collect(t.w().a(), t.held + "/1").at(0);
         t.w().Play(t.w().a(), {{"ALICE", 300}});
         t.Run(t.w().a(), "send");
         Deliver(Collect(t.w().a(), t.held + "/2").at(0), t.w().hub());
         t.Run(t.w().hub(), "receive");
         Deliver(older, t.w().hub());
         t.Round();
       },
       "took only the messages of gl002001"},
      {"a packet delivered twice",
       [](OrderTest& t) {
         t.w().Play(t.w().a(), {{"ALICE", 300}});
         t.w().Message(t.w().a(), "ALICE", "BOB", "NODE B", "IN THE OLDER");
         t.Run(t.w().a(), "send");
         const std::string once = Collect(t.w().a(), t.held).at(0);
         Deliver(once, t.w().hub());
         t.Run(t.w().hub(), "receive");
         Deliver(once, t.w().hub());
         t.Round();
       },
       "a repeat of packet 1 from 002"},
      {"a node that lost its state starts again",
       [](OrderTest& t) {
         t.w().Play(t.w().a(), {{"ALICE", 100}});
         t.w().Message(t.w().a(), "ALICE", "BOB", "NODE B", "IN THE OLDER");
         t.Round();
         t.Round();
         fs::remove(t.w().a().door() + "/" + kStateFileName);
         t.now.hour = 15;  // the node is set up again later that day
         t.w().Play(t.w().a(), {{"ALICE", 300}});
         t.Round();
       },
       "002 started again"},
      {"a packet from before the node started again, delivered again after",
       [](OrderTest& t) {
         t.w().Play(t.w().a(), {{"ALICE", 100}});
         t.w().Message(t.w().a(), "ALICE", "BOB", "NODE B", "IN THE OLDER");
         t.Run(t.w().a(), "send");
         const std::string before = Collect(t.w().a(), t.held).at(0);
         Deliver(before, t.w().hub());
         t.Round();
         fs::remove(t.w().a().door() + "/" + kStateFileName);
         t.now.hour = 15;
         t.w().Play(t.w().a(), {{"ALICE", 300}});
         t.Round();
         Deliver(before, t.w().hub());
       },
       "from before it started again"},
      {"the hub's league table lost",
       [](OrderTest& t) {
         t.w().Play(t.w().a(), {{"ALICE", 300}});
         t.w().Message(t.w().a(), "ALICE", "BOB", "NODE B", "IN THE OLDER");
         t.Round();
         t.Round();
         fs::remove(t.w().hub().door() + "/" + kTableFileName);
         t.Round();
       },
       "was missing: every node gets the whole table"},
      {"the hub's state lost",
       [](OrderTest& t) {
         t.w().Play(t.w().a(), {{"ALICE", 300}});
         t.w().Message(t.w().a(), "ALICE", "BOB", "NODE B", "IN THE OLDER");
         t.Round();
         t.Round();
         fs::remove(t.w().hub().door() + "/" + kStateFileName);
         t.now.hour = 15;
         t.Round();
       },
       "001 started again"},
      {"an answer lost at the node",
       [](OrderTest& t) {
         t.w().Play(t.w().a(), {{"ALICE", 100}});
         t.w().Message(t.w().a(), "ALICE", "BOB", "NODE B", "IN THE OLDER");
         t.Round();
         t.w().Play(t.w().a(), {{"ALICE", 300}});
         t.Run(t.w().a(), "run");
         t.Run(t.w().b(), "run");
         t.w().Carry();
         t.Run(t.w().hub(), "run");
         const std::vector<std::string> answers = Collect(t.w().hub(), t.held);
         Deliver(To(answers, "003"), t.w().b());
         t.Run(t.w().b(), "receive");  // A's answer is lost on the way
         t.Round();
       },
       nullptr},
      {"an older answer taken after a newer one",
       [](OrderTest& t) {
         t.w().Play(t.w().a(), {{"ALICE", 100}});
         t.w().Message(t.w().a(), "ALICE", "BOB", "NODE B", "IN THE OLDER");
         t.Round();
         t.w().Play(t.w().a(), {{"ALICE", 300}});
         t.Run(t.w().a(), "run");
         t.w().Carry();
         t.Run(t.w().hub(), "run");
         const std::string older = To(Collect(t.w().hub(), t.held + "/1"), "002");
         t.w().Play(t.w().hub(), {{"HANNA", 70}});
         t.Run(t.w().hub(), "run");
         Deliver(To(Collect(t.w().hub(), t.held + "/2"), "002"), t.w().a());
         t.Run(t.w().a(), "receive");
         Deliver(older, t.w().a());
         t.Round();
       },
       "took only the messages of gl001002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world_.emplace();
    now = kJune10;
    held = w().dir_.Path("held");
    w().Play(w().b(), {{"BOB", 80}});
    w().Play(w().hub(), {{"HANNA", 70}});
    c.story(*this);
    if (HasFatalFailure()) return;
    Round();
    for (const Bbs& bbs : w().all()) {
      SCOPED_TRACE(bbs.name);
      EXPECT_EQ(LeagueWorld::Standings(bbs), league);
    }
    EXPECT_EQ(LeagueWorld::Waiting(w().b()),
              std::vector<std::string>{"BOB@NODE B ALICE: IN THE OLDER"});
    if (c.log != nullptr) {
      EXPECT_NE((Log(w().hub()) + Log(w().a())).find(c.log), std::string::npos)
          << Log(w().hub()) << Log(w().a());
    }
  }
}

}  // namespace
}  // namespace league::testing
