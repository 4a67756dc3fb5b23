// The close of a month at the hub: the league's best score becomes the prior winner on every
// BBS, the table starts afresh (also each BBS's own entries of the month gone), a score of the
// month's last day whose packet reaches the hub within a day still counts, and a later one is
// logged and ignored.
#include <gtest/gtest.h>

#include "tests/league/league_world.h"

namespace league::testing {
namespace {

using Entries = std::multiset<std::string>;

constexpr gramble::LocalTime kJune30Late{2026, 6, 30, 23, 50, 0};
constexpr gramble::LocalTime kJuly1{2026, 7, 1, 0, 30, 0};
constexpr gramble::LocalTime kJuly2{2026, 7, 2, 0, 5, 0};
constexpr gramble::LocalTime kJuly3{2026, 7, 3, 9, 0, 0};

class MonthTest : public ::testing::Test {
 protected:
  // The door's first game of a new month restarts its player file.
  void NewMonthAt(const Bbs& bbs) { fs::remove(bbs.door() + "/GRAMBLE.USR"); }

  void RoundTrip(const gramble::LocalTime& nodes, const gramble::LocalTime& hub) {
    world.Round(nodes, hub);
  }

  std::string Log(const Bbs& bbs) { return ReadFile(bbs.door() + "/GRAMBLE.LEAGUE.LOG"); }

  LeagueWorld world;
};

TEST_F(MonthTest, TheLastDaysScoreCountsAndTheWinnerReachesEveryBbs) {
  world.Play(world.hub(), {{"HANNA", 700}});
  world.Play(world.a(), {{"ALICE", 900}});
  world.Play(world.b(), {{"BOB", 950}});
  RoundTrip(kJune10, kJune10);

  // Alice passes Bob late on the 30th; her packet reaches the hub after midnight.
  world.Play(world.a(), {{"ALICE", 1000}}, "06-30-26");
  RoundTrip(kJune30Late, kJuly1);
  for (const Bbs& bbs : world.all()) {
    SCOPED_TRACE(bbs.name + " on the 1st: June is still the league's month");
    EXPECT_EQ(gramble::ReadExchangeFile(bbs.door()).header.Month, "06");
    EXPECT_EQ(LeagueWorld::Standings(bbs).count("ALICE@Node A=1000 CA "), 1u);
  }

  // July's first games: the doors start their months afresh, but their own merges keep June's
  // higher scores in the exchange file until the league drops them.
  NewMonthAt(world.b());
  world.Play(world.b(), {{"BOB", 40}}, "07-01-26");
  NewMonthAt(world.hub());
  world.Play(world.hub(), {{"HANNA", 30}}, "07-02-26");
  ASSERT_EQ(LeagueWorld::Standings(world.b()).count("BOB@Node B=950 TX "), 1u);
  RoundTrip(kJuly2, kJuly2);
  RoundTrip(kJuly3, kJuly3);

  for (const Bbs& bbs : world.all()) {
    SCOPED_TRACE(bbs.name);
    const gramble::ExchangeHeader h = gramble::ReadExchangeFile(bbs.door()).header;
    EXPECT_EQ(h.Month, "07");
    EXPECT_EQ(gramble::TrimTrailingBlanks(h.PriorWinnerName), "ALICE");
    EXPECT_EQ(gramble::TrimTrailingBlanks(h.PriorWinnerBbs), "Node A");
    EXPECT_EQ(h.PriorWinnerScore, 1000);
    // June's scores are gone everywhere; July's are there.
    EXPECT_EQ(LeagueWorld::Standings(bbs), (Entries{"BOB@Node B=40 TX ", "HANNA@Hub BBS=30 NY "}));
    const std::string top_ten = ReadFile(bbs.door() + "/GRAMBLE.T10");
    EXPECT_NE(top_ten.find("June 2026"), std::string::npos);
    EXPECT_NE(top_ten.find("ALICE"), std::string::npos);
  }
  // A node whose door has not started July yet keeps none of June either.
  EXPECT_EQ(LeagueWorld::Standings(world.a()).count("ALICE@Node A=1000 CA "), 0u);
  EXPECT_NE(Log(world.hub()).find("closed June 2026: won by ALICE of Node A with 1000"),
            std::string::npos);
}

// The nodes' first games of July reach the hub in the run that closes June: they are July's
// table from the start, beside the hub's own, and June's winner is still June's best.
TEST_F(MonthTest, TheNewMonthsScoresTakenAtTheCloseAreKept) {
  world.Play(world.a(), {{"ALICE", 900}});
  world.Play(world.b(), {{"BOB", 950}});
  world.Play(world.hub(), {{"HANNA", 700}});
  RoundTrip(kJune10, kJune10);

  NewMonthAt(world.a());
  world.Play(world.a(), {{"ALICE", 60}, {"AMY", 70}}, "07-01-26");
  NewMonthAt(world.b());
  world.Play(world.b(), {{"BOB", 40}}, "07-01-26");
  NewMonthAt(world.hub());
  world.Play(world.hub(), {{"HANNA", 30}}, "07-02-26");
  RoundTrip(kJuly1, kJuly2);

  // ALICE's and BOB's first July scores are below their June ones, which their doors' merges
  // keep in the exchange files until the close.
  const Entries july{"ALICE@Node A=60", "AMY@Node A=70", "BOB@Node B=40", "HANNA@Hub BBS=30"};
  for (const Bbs& bbs : world.all()) {
    SCOPED_TRACE(bbs.name);
    EXPECT_EQ(gramble::ReadExchangeFile(bbs.door()).header.Month, "07");
    Entries shown;
    for (const std::string& e : LeagueWorld::Standings(bbs))
      shown.insert(e.substr(0, e.find(' ', e.find('='))));
    EXPECT_EQ(shown, july);
    EXPECT_EQ(
        gramble::TrimTrailingBlanks(gramble::ReadExchangeFile(bbs.door()).header.PriorWinnerName),
        "BOB");
    EXPECT_NE(ReadFile(bbs.door() + "/GRAMBLE.T10").find("AMY"), std::string::npos);
  }
  EXPECT_NE(Log(world.hub()).find("closed June 2026: won by BOB of Node B with 950"),
            std::string::npos)
      << Log(world.hub());
}

TEST_F(MonthTest, APacketOfAClosedMonthIsIgnoredButItsMessagesGoOn) {
  world.Play(world.b(), {{"BOB", 500}});
  RoundTrip(kJune10, kJune10);
  // A writes on the 30th; the mailer is down until the 3rd.
  world.Play(world.a(), {{"ALICE", 2000}}, "06-30-26");
  world.Message(world.a(), "ALICE", "BOB", "NODE B", "LATE BUT HERE");
  ASSERT_EQ(world.Run(world.a(), "send", kJune30Late), kExitDone);
  ASSERT_EQ(world.Run(world.hub(), "run", kJuly2), kExitDone);  // June closes without her
  world.Carry();
  ASSERT_EQ(world.Run(world.hub(), "run", kJuly3), kExitDone);
  world.Carry();
  ASSERT_EQ(world.Run(world.b(), "receive", kJuly3), kExitDone);

  const gramble::ExchangeHeader h = gramble::ReadExchangeFile(world.b().door()).header;
  EXPECT_EQ(gramble::TrimTrailingBlanks(h.PriorWinnerName), "BOB");
  EXPECT_EQ(LeagueWorld::Standings(world.hub()).count("ALICE@Node A=2000 CA "), 0u);
  EXPECT_NE(Log(world.hub()).find("entries of June 2026 from 002: that month is closed"),
            std::string::npos)
      << Log(world.hub());
  EXPECT_EQ(LeagueWorld::Waiting(world.b()),
            std::vector<std::string>{"BOB@NODE B ALICE: LATE BUT HERE"});
}

TEST_F(MonthTest, MonthsMissedAltogetherCloseOneAfterAnother) {
  world.Play(world.a(), {{"ALICE", 300}});
  RoundTrip(kJune10, kJune10);
  ASSERT_EQ(world.Run(world.hub(), "run", {2026, 9, 5, 10, 0, 0}), kExitDone);
  const std::string log = Log(world.hub());
  EXPECT_NE(log.find("closed June 2026: won by ALICE"), std::string::npos) << log;
  EXPECT_NE(log.find("closed July 2026 without a score"), std::string::npos) << log;
  EXPECT_NE(log.find("closed August 2026 without a score"), std::string::npos) << log;
  EXPECT_EQ(gramble::ReadExchangeFile(world.hub().door()).header.Month, "09");
  EXPECT_EQ(gramble::TrimTrailingBlanks(
                gramble::ReadExchangeFile(world.hub().door()).header.PriorWinnerName),
            "ALICE");
}

}  // namespace
}  // namespace league::testing
