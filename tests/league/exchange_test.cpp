// The league's exchange through a mailer: nodes send their players and messages to the hub,
// the hub answers with the whole league, and every BBS's exchange file ends up holding every
// player with the location of their BBS. Messages reach the player they were written to, once.
#include <gtest/gtest.h>

#include "league/packet.h"
#include "tests/league/league_world.h"

namespace league::testing {
namespace {

using Entries = std::multiset<std::string>;

class ExchangeTest : public ::testing::Test {
 protected:
  // Nodes send, the mailer carries, the hub takes and answers, the mailer carries, nodes take.
  void GoRound(const gramble::LocalTime& now) {
    ASSERT_EQ(world.Run(world.a(), "run", now), kExitDone);
    ASSERT_EQ(world.Run(world.b(), "run", now), kExitDone);
    world.Carry();
    ASSERT_EQ(world.Run(world.hub(), "run", now), kExitDone);
    world.Carry();
    ASSERT_EQ(world.Run(world.a(), "receive", now), kExitDone);
    ASSERT_EQ(world.Run(world.b(), "receive", now), kExitDone);
  }

  LeagueWorld world;
};

TEST_F(ExchangeTest, EveryBbsHoldsTheWholeLeagueWithLocations) {
  world.Play(world.hub(), {{"HANNA", 700}});
  world.Play(world.a(), {{"ALICE", 900}, {"ANDY", 0}});
  world.Play(world.b(), {{"BOB", 800}});
  GoRound(kJune10);

  const Entries all = {"HANNA@Hub BBS=700 NY ", "ALICE@Node A=900 CA ", "ANDY@Node A=0 CA ",
                       "BOB@Node B=800 TX "};
  for (const Bbs& bbs : world.all()) {
    SCOPED_TRACE(bbs.name);
    EXPECT_EQ(LeagueWorld::Standings(bbs), all);
    const gramble::ExchangeHeader h = gramble::ReadExchangeFile(bbs.door()).header;
    EXPECT_EQ(h.Month, "06");
    const std::string top_ten = ReadFile(bbs.door() + "/GRAMBLE.T10");
    EXPECT_NE(top_ten.find("ALICE"), std::string::npos);
    EXPECT_LT(top_ten.find("ALICE"), top_ten.find("BOB"));
    EXPECT_LT(top_ten.find("BOB"), top_ten.find("HANNA"));
  }
}

TEST_F(ExchangeTest, ALaterScoreReplacesTheOldOneAndTheDoorKeepsMerging) {
  world.Play(world.a(), {{"ALICE", 100}});
  GoRound(kJune10);
  world.Play(world.a(), {{"ALICE", 450}});
  world.Play(world.b(), {{"BOB", 50}});
  GoRound(kJune10);
  const Entries all = {"ALICE@Node A=450 CA ", "BOB@Node B=50 TX "};
  for (const Bbs& bbs : world.all()) {
    SCOPED_TRACE(bbs.name);
    EXPECT_EQ(LeagueWorld::Standings(bbs), all);
  }
  // The door's own merge afterwards finds its entries and appends none.
  world.Play(world.b(), {{"BOB", 60}});
  EXPECT_EQ(LeagueWorld::Standings(world.b()),
            (Entries{"ALICE@Node A=450 CA ", "BOB@Node B=60 TX "}));
}

TEST_F(ExchangeTest, MessagesReachTheirPlayerOnceAndLeaveTheSender) {
  world.Message(world.a(), "ALICE", "BOB", "NODE B", "SEE YOU AT THE TOP");
  world.Message(world.a(), "ALICE", "ANNE", "Node A", "A LOCAL ONE STAYS");
  world.Message(world.b(), "BOB", "HANNA", "HUB BBS", "TO THE HUB");
  world.Message(world.hub(), "HANNA", "ALICE", "NODE A", "FROM THE HUB");
  GoRound(kJune10);
  GoRound(kJune10);  // nothing goes twice

  EXPECT_EQ(LeagueWorld::Waiting(world.b()),
            std::vector<std::string>{"BOB@NODE B ALICE: SEE YOU AT THE TOP"});
  // The message that came in took the first free record: the one that went out.
  EXPECT_EQ(LeagueWorld::Waiting(world.a()),
            (std::vector<std::string>{"ALICE@NODE A HANNA: FROM THE HUB",
                                      "ANNE@Node A ALICE: A LOCAL ONE STAYS"}));
  EXPECT_EQ(LeagueWorld::Waiting(world.hub()),
            std::vector<std::string>{"HANNA@HUB BBS BOB: TO THE HUB"});
}

TEST_F(ExchangeTest, AMessageForAnUnknownBbsIsKeptBackAtTheHub) {
  world.Message(world.a(), "ALICE", "ZED", "NOWHERE BBS", "ARE YOU THERE");
  GoRound(kJune10);
  EXPECT_TRUE(LeagueWorld::Waiting(world.a()).empty());
  std::string status;
  ASSERT_EQ(world.Run(world.hub(), "status", kJune10, &status), kExitDone);
  EXPECT_NE(status.find("Messages waiting to go on: 1"), std::string::npos) << status;
  EXPECT_NE(ReadFile(world.hub().door() + "/GRAMBLE.LEAGUE.LOG").find("NOWHERE BBS"),
            std::string::npos);
}

TEST_F(ExchangeTest, PacketsWaitingForTheMailerAreNamedOnceEachAndTakenInTurn) {
  // The packets of each run before the mailer calls, as the flow file of their addressee names
  // them.
  const auto named = [](const std::string& flow_file) {
    std::vector<std::string> names;
    for (const std::string& line : gramble::SplitTextLines(ReadFile(flow_file))) {
      EXPECT_EQ(line.rfind('^', 0), 0u) << line;
      names.push_back(fs::path(line.substr(1)).filename());
    }
    return names;
  };
  world.Play(world.a(), {{"ALICE", 100}});
  ASSERT_EQ(world.Run(world.a(), "run", kJune10), kExitDone);
  world.Play(world.a(), {{"ALICE", 300}});
  ASSERT_EQ(world.Run(world.a(), "run", kJune10), kExitDone);
  EXPECT_EQ(
      named(world.a().out() + "/00640001.flo"),
      (std::vector<std::string>{PacketFileName("002", "001", 1), PacketFileName("002", "001", 2)}));
  world.Carry();
  ASSERT_EQ(world.Run(world.hub(), "run", kJune10), kExitDone);
  world.Play(world.hub(), {{"HANNA", 50}});
  ASSERT_EQ(world.Run(world.hub(), "run", kJune10), kExitDone);
  for (const Bbs* node : {&world.a(), &world.b()}) {
    SCOPED_TRACE(node->name);
    EXPECT_EQ(named(world.hub().out() + "/" + LeagueWorld::FlowBase(node->address) + ".flo"),
              (std::vector<std::string>{PacketFileName("001", node->ibbs, 1),
                                        PacketFileName("001", node->ibbs, 2)}));
  }
  world.Carry();
  ASSERT_EQ(world.Run(world.a(), "receive", kJune10), kExitDone);
  ASSERT_EQ(world.Run(world.b(), "receive", kJune10), kExitDone);
  for (const Bbs& bbs : world.all()) {
    SCOPED_TRACE(bbs.name);
    EXPECT_EQ(LeagueWorld::Standings(bbs),
              (Entries{"ALICE@Node A=300 CA ", "HANNA@Hub BBS=50 NY "}));
  }
}

TEST_F(ExchangeTest, StatusNamesTheRoleThePeersAndWhatWaits) {
  world.Play(world.a(), {{"ALICE", 900}});
  ASSERT_EQ(world.Run(world.a(), "send", kJune10), kExitDone);
  std::string status;
  ASSERT_EQ(world.Run(world.a(), "status", kJune10, &status), kExitDone);
  EXPECT_NE(status.find("NODE A (002) is a node"), std::string::npos) << status;
  EXPECT_NE(status.find("001  HUB BBS  1:100/1  waiting out: 1  last heard: never"),
            std::string::npos)
      << status;
  world.Carry();
  ASSERT_EQ(world.Run(world.hub(), "receive", kJune10), kExitDone);
  ASSERT_EQ(world.Run(world.hub(), "status", kJune10, &status), kExitDone);
  EXPECT_NE(status.find("HUB BBS (001) is the hub"), std::string::npos) << status;
  EXPECT_NE(status.find("002  NODE A  1:100/2  waiting out: 0  last heard: 2026-06-10 12:00"),
            std::string::npos)
      << status;
  EXPECT_NE(status.find("003  NODE B  1:100/3  waiting out: 0  last heard: never"),
            std::string::npos)
      << status;
  EXPECT_NE(status.find("League table: 1 entries"), std::string::npos) << status;
}

}  // namespace
}  // namespace league::testing
