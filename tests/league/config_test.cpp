// The configuration and the node file: what is read from them, and the one line that names
// what is wrong with a bad one.
#include <gtest/gtest.h>

#include <functional>

#include "league/league_config.h"
#include "league/node_file.h"
#include "tests/league/league_world.h"

namespace league::testing {
namespace {

TEST(LeagueConfigTest, ReadsKeysDefaultsAndPathsFromTheConfigurationsFolder) {
  const ConfigResult r = ParseLeagueConfig(
      "# a node\r\n  door_dir = /bbs/doors/gramble  \r\nnode=002 # this BBS\r\n"
      "outbound = ../mail/out\r\ninbound = /var/spool/binkd/in\r\n",
      "/etc/gramble");
  ASSERT_TRUE(r.config) << r.error;
  EXPECT_EQ(r.config->door_dir, "/bbs/doors/gramble");
  EXPECT_EQ(r.config->node, "002");
  EXPECT_EQ(r.config->outbound, "/etc/gramble/../mail/out");
  EXPECT_EQ(r.config->inbound, "/var/spool/binkd/in");
  EXPECT_EQ(r.config->node_file, "/bbs/doors/gramble/IBBSNODE.HUB");
  EXPECT_EQ(r.config->log, "/bbs/doors/gramble/GRAMBLE.LEAGUE.LOG");
}

TEST(LeagueConfigTest, NamesTheLineThatIsWrong) {
  const std::string good = "door_dir = d\nnode = 001\noutbound = o\ninbound = i\n";
  const struct {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"unknown key", good + "\n# fine\nspeed = 9600\n", "line 7: unknown key speed"},
      {"no equals sign", "door_dir d\n", "line 1: not key = value: door_dir d"},
      {"empty value", good + "log =\n", "line 5: log has no value"},
      {"missing inbound", "door_dir = d\nnode = 001\noutbound = o\n", "inbound is not set"},
      {"key case matters", "Door_Dir = d\n", "line 1: unknown key Door_Dir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ConfigResult r = ParseLeagueConfig(c.text, ".");
    EXPECT_FALSE(r.config);
    EXPECT_EQ(r.error, c.error);
  }
}

TEST(NodeFileTest, ReadsTheFieldsAndFindsTheHub) {
  const std::string text = HubLine("001", "NY", "HUB BBS", "1:100/1", "1:100/1") + "\r\n" +
                           HubLine("a2b", "CA", "NODE A", "2:200/7.3", "1:100/1", true, true) +
                           "\r\n" + HubLine("003", "TX", "NODE B", "", "", false) + "\r\n";
  const NodeFileResult r = ParseNodeFile(text);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.entries[1].ibbs, "A2B");
  EXPECT_EQ(r.entries[1].location, "CA");
  EXPECT_EQ(r.entries[1].bbs_name, "NODE A");
  EXPECT_TRUE(r.entries[1].hold);
  EXPECT_EQ(r.entries[1].address, (FtnAddress{2, 200, 7, 3}));
  EXPECT_FALSE(r.entries[2].front_end_mailer);
  EXPECT_FALSE(r.entries[2].address);

  for (const char* self : {"001", "A2B", "003"}) {
    SCOPED_TRACE(self);
    const LeagueResult l = LeagueOf(r.entries, self);
    ASSERT_TRUE(l.league) << l.error;
    EXPECT_EQ(l.league->Hub().ibbs, "001");
    EXPECT_EQ(l.league->Self().ibbs, self);
  }
  EXPECT_EQ(LeagueOf(r.entries, "004").error, "IBBS number 004 is not in the node file");
}

TEST(NodeFileTest, RefusesFilesItCannotUse) {
  const std::string hub = HubLine("001", "NY", "HUB BBS", "1:100/1", "1:100/1") + "\r\n";
  const struct {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"short line", hub + "002 CA NODE A\r\n", "line 2: too short for a node entry"},
      {"bad address", hub + HubLine("002", "CA", "NODE A", "1:100", "1:100/1"),
       "line 2: an address is not Zone:Net/Node"},
      {"IBBS number with a slash", hub + HubLine("0/2", "CA", "NODE A", "1:100/2", "1:100/1"),
       "line 2: the IBBS number is not three letters or digits"},
      {"twice", hub + hub, "line 2: IBBS number 001 is listed twice"},
      // Compared as packets find a BBS: blanks around it and letter case do not count.
      {"a BBS name twice",
       hub + HubLine("002", "CA", "NODE A", "1:100/2", "1:100/1") + "\r\n" +
           HubLine("003", "TX", " Node a", "1:100/3", "1:100/1"),
       "line 3: BBS name Node a of 003 is also that of 002 on line 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseNodeFile(c.text).error, c.error);
  }
  // Two nodes that name different hubs: no entry is the hub of all.
  const NodeFileResult split =
      ParseNodeFile(hub + HubLine("002", "CA", "NODE A", "1:100/2", "1:100/1") + "\r\n" +
                    HubLine("003", "TX", "NODE B", "1:100/3", "1:100/9"));
  ASSERT_EQ(split.error, "");
  EXPECT_EQ(LeagueOf(split.entries, "002").error, "the node file names no hub");
}

TEST(LeagueSetUpTest, ABadSetUpIsOneLineAndExitTwoWithNothingChanged) {
  LeagueWorld world;
  const Bbs& a = world.a();
  world.Play(a, {{"ALICE", 10}});
  const std::string isc = ReadFile(a.door() + "/GRAMBLE.ISC");
  const struct {
    const char* name;
    std::function<void()> spoil;
    std::string error;
  } cases[] = {
      {"no configuration", [&] { fs::remove(a.config()); }, "cannot read the configuration"},
      {"no inbound", [&] { fs::remove_all(a.in()); }, "inbound " + a.root + "/in is not a folder"},
      {"no node file", [&] { fs::remove(a.door() + "/IBBSNODE.HUB"); },
       "cannot read the node file"},
      {"not in the node file",
       [&] {
         WriteFile(a.door() + "/IBBSNODE.HUB", HubLine("001", "NY", "HUB", "1:1/1", "1:1/1"));
       },
       "IBBS number 002 is not in the node file"},
      {"no hub",
       [&] {
         WriteFile(a.door() + "/IBBSNODE.HUB", HubLine("002", "CA", "NODE A", "", "", false));
       },
       "the node file names no hub"},
      {"a BBS name twice",
       [&] {
         WriteFile(a.door() + "/IBBSNODE.HUB",
                   ReadFile(world.hub().door() + "/IBBSNODE.HUB") +
                       HubLine("004", "WA", "HUB BBS", "1:100/4", "1:100/1") + "\r\n");
       },
       "BBS name HUB BBS of 004 is also that of 001 on line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    std::string out, err;
    EXPECT_EQ(world.Run(a, "run", kJune10, &out, &err), kExitSetUp);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(ReadFile(a.door() + "/GRAMBLE.ISC"), isc);
    EXPECT_FALSE(fs::exists(a.out() + "/00640001.flo"));
    // Put the world back for the next case.
    fs::create_directories(a.in());
    WriteFile(a.config(), "door_dir = door\nnode = 002\noutbound = out\ninbound = in\n");
    WriteFile(a.door() + "/IBBSNODE.HUB", ReadFile(world.hub().door() + "/IBBSNODE.HUB"));
  }
}

}  // namespace
}  // namespace league::testing
