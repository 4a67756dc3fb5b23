// The league's outside files as gramble-league writes them in a league of three: after a round
// that changed a BBS's table its page, feed and bulletins show the whole league; a round that
// changed nothing rewrites nothing; a node's chart grows by the days its answers came; publish
// writes them at once; a folder that cannot be used fails the round's exit status and nothing
// else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "league/league_config.h"
#include "league/league_pages.h"
#include "tests/league/league_world.h"

namespace league::testing {
namespace {

class LeagueWebRoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Bbs& b : world.all()) {
      fs::create_directories(b.root + "/www");
      fs::create_directories(b.root + "/bull");
      std::ofstream(b.config(), std::ios::app) << "web_dir = www\nbulletin_dir = bull\n";
    }
  }
  void GoRound(const gramble::LocalTime& now) { world.Round(now, now); }
  static std::vector<std::string> Files(const Bbs& b) {
    return {b.root + "/www/index.html", b.root + "/www/standings.json", b.root + "/bull/LEAGUE.ANS",
            b.root + "/bull/LEAGUE.ASC"};
  }
  static std::vector<ino_t> Inodes(const Bbs& b) {
    std::vector<ino_t> inodes;
    for (const std::string& f : Files(b)) {
      struct stat s {};
      inodes.push_back(stat(f.c_str(), &s) == 0 ? s.st_ino : 0);
    }
    return inodes;
  }

  LeagueWorld world;
};

TEST_F(LeagueWebRoundTest, EveryBbsShowsTheWholeLeagueAndAnUnchangedRoundRewritesNothing) {
  world.Play(world.hub(), {{"HANNA", 700}});
  world.Play(world.a(), {{"ALICE", 900}});
  world.Play(world.b(), {{"BOB", 800}});
  GoRound(kJune10);
  for (const Bbs& bbs : world.all()) {
    SCOPED_TRACE(bbs.name);
    const std::string feed = ReadFile(bbs.root + "/www/standings.json");
    const auto alice = feed.find(
        "\"rank\": 1, \"player\": \"ALICE\", \"bbs\": \"Node A\", "
        "\"location\": \"CA\", \"score\": 900");
    const auto bob = feed.find("\"rank\": 2, \"player\": \"BOB\", \"bbs\": \"Node B\"");
    const auto hanna = feed.find("\"rank\": 3, \"player\": \"HANNA\", \"bbs\": \"Hub BBS\"");
    EXPECT_NE(alice, std::string::npos) << feed;
    EXPECT_NE(bob, std::string::npos) << feed;
    EXPECT_NE(hanna, std::string::npos) << feed;
    EXPECT_NE(feed.find("\"month\": \"2026-06\""), std::string::npos);
    const std::string page = ReadFile(bbs.root + "/www/index.html");
    EXPECT_NE(page.find("<title>ALICE (Node A)</title>"), std::string::npos);
    const std::string plain = ReadFile(bbs.root + "/bull/LEAGUE.ASC");
    EXPECT_NE(plain.find("     1  ALICE "), std::string::npos) << plain;
  }
  // The hub heard from both nodes; a node only from the hub.
  const std::string hub_feed = ReadFile(world.hub().root + "/www/standings.json");
  EXPECT_NE(hub_feed.find("{\"name\": \"NODE A\", \"location\": \"CA\", \"last_exchange\": "
                          "\"2026-06-10T12:00:00\""),
            std::string::npos)
      << hub_feed;
  const std::string node_feed = ReadFile(world.a().root + "/www/standings.json");
  EXPECT_NE(node_feed.find("{\"name\": \"NODE B\", \"location\": \"TX\", \"last_exchange\": null"),
            std::string::npos)
      << node_feed;

  std::vector<std::vector<ino_t>> before;
  for (const Bbs& bbs : world.all()) before.push_back(Inodes(bbs));
  GoRound(kJune10);
  for (std::size_t i = 0; i < world.all().size(); ++i) {
    SCOPED_TRACE(world.all()[i].name);
    EXPECT_EQ(Inodes(world.all()[i]), before[i]);
  }
}

TEST_F(LeagueWebRoundTest, ANodesChartGrowsByTheDaysItsAnswersCame) {
  world.Play(world.a(), {{"ALICE", 100}});
  GoRound({2026, 6, 3, 9, 0, 0});
  world.Play(world.a(), {{"ALICE", 450}});
  GoRound({2026, 6, 9, 9, 0, 0});
  for (const Bbs& bbs : {world.hub(), world.b()}) {
    SCOPED_TRACE(bbs.name);
    EXPECT_NE(ReadFile(bbs.root + "/www/standings.json")
                  .find("\"days\": [{\"day\": 3, \"score\": 100}, {\"day\": 9, \"score\": 450}]"),
              std::string::npos);
  }
}

// The month's close: every BBS shows June's winner, the hub from its state, a node from the
// prior winner its answer brought, and July's race starts afresh.
TEST_F(LeagueWebRoundTest, AClosedMonthsWinnerReachesEveryBbsAndTheRaceStartsAfresh) {
  world.Play(world.a(), {{"ALICE", 900}});
  world.Play(world.b(), {{"BOB", 800}});
  GoRound(kJune10);
  GoRound({2026, 7, 2, 9, 0, 0});
  for (const Bbs& bbs : world.all()) {
    SCOPED_TRACE(bbs.name);
    const std::string feed = ReadFile(bbs.root + "/www/standings.json");
    EXPECT_NE(feed.find("\"month\": \"2026-07\""), std::string::npos) << feed;
    EXPECT_NE(feed.find("\"prior_winner\": {\"month\": \"2026-06\", \"player\": \"ALICE\""),
              std::string::npos)
        << feed;
    EXPECT_NE(feed.find("\"winners\": [\n    {\"month\": \"2026-06\", \"player\": \"ALICE\""),
              std::string::npos)
        << feed;
    EXPECT_NE(feed.find("\"leaders\": []"), std::string::npos) << feed;
    EXPECT_NE(
        ReadFile(bbs.root + "/bull/LEAGUE.ASC").find("Prior winner: ALICE of Node A with 900"),
        std::string::npos);
  }
}

TEST_F(LeagueWebRoundTest, PublishWritesTheFilesAtOnce) {
  world.Play(world.hub(), {{"HANNA", 700}});
  ASSERT_EQ(world.Run(world.hub(), "run", kJune10), kExitDone);
  fs::remove_all(world.hub().root + "/www");
  fs::create_directories(world.hub().root + "/www");
  std::string out, err;
  EXPECT_EQ(world.Run(world.hub(), "publish", kJune10, &out, &err), kExitDone) << err;
  EXPECT_NE(ReadFile(world.hub().root + "/www/index.html").find("HANNA"), std::string::npos);
  EXPECT_NE(out.find("wrote " + world.hub().root + "/www/index.html\n"), std::string::npos) << out;
  // Without a folder to write to, publish is a setup problem.
  WriteFile(world.a().config(),
            ReadFile(world.a().config()).substr(0, ReadFile(world.a().config()).find("web_dir")));
  EXPECT_EQ(world.Run(world.a(), "publish", kJune10, &out, &err), kExitSetUp);
  EXPECT_NE(err.find("publish needs web_dir or bulletin_dir"), std::string::npos) << err;
}

TEST_F(LeagueWebRoundTest, AFolderThatCannotBeUsedFailsTheRoundButNotTheExchange) {
  fs::remove_all(world.a().root + "/www");
  world.Play(world.a(), {{"ALICE", 900}});
  world.Play(world.b(), {{"BOB", 800}});
  ASSERT_EQ(world.Run(world.a(), "run", kJune10), kExitDone);
  ASSERT_EQ(world.Run(world.b(), "run", kJune10), kExitDone);
  world.Carry();
  ASSERT_EQ(world.Run(world.hub(), "run", kJune10), kExitDone);
  world.Carry();
  std::string err;
  EXPECT_EQ(world.Run(world.a(), "receive", kJune10, nullptr, &err), kExitFailed);
  // The answer was taken all the same, and the bulletins written.
  EXPECT_EQ(LeagueWorld::Standings(world.a()),
            (std::multiset<std::string>{"ALICE@Node A=900 CA ", "BOB@Node B=800 TX "}));
  EXPECT_NE(ReadFile(world.a().root + "/bull/LEAGUE.ASC").find("BOB"), std::string::npos);
  const std::string log = ReadFile(world.a().door() + "/GRAMBLE.LEAGUE.LOG");
  EXPECT_NE(log.find("web_dir " + world.a().root + "/www is not a folder"), std::string::npos)
      << log;
  EXPECT_NE(err.find("web_dir"), std::string::npos) << err;
}

TEST(LeagueWebConfigTest, TheFoldersAreOffUntilSetAndCountFromTheConfigurationsFolder) {
  const std::string base = "door_dir = d\nnode = 001\noutbound = o\ninbound = i\n";
  const ConfigResult off = ParseLeagueConfig(base, "/etc/gramble");
  ASSERT_TRUE(off.config) << off.error;
  EXPECT_EQ(off.config->web_dir, "");
  EXPECT_EQ(off.config->bulletin_dir, "");
  const ConfigResult on =
      ParseLeagueConfig(base + "web_dir = www\nbulletin_dir = /bbs/bulletins\n", "/etc/gramble");
  ASSERT_TRUE(on.config) << on.error;
  EXPECT_EQ(on.config->web_dir, "/etc/gramble/www");
  EXPECT_EQ(on.config->bulletin_dir, "/bbs/bulletins");
}

}  // namespace
}  // namespace league::testing
