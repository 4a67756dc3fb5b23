// The league's exchange through a mailer: nodes send their players and messages to the hub,
// the hub answers with the whole league, and every BBS's exchange file ends up holding every
// player with the location of their BBS. Messages reach the player they were written to, once.
#include <gtest/gtest.h>

#include <optional>

#include "league/league_state.h"
#include "league/packet.h"
#include "tests/league/league_world.h"

namespace league::testing {
namespace {

using Entries = std::multiset<std::string>;

class ExchangeTest : public ::testing::Test {
 protected:
  // Nodes send, the mailer carries, the hub takes and answers, the mailer carries, nodes take.
  void GoRound(const gramble::LocalTime& now) { world.Round(now, now); }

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

// A packet the mailer has not collected yet is replaced by one that covers it: its messages go
// on in the new one, and an addressee that does not call has one packet waiting, however many
// runs go by.
TEST_F(ExchangeTest, APacketNotYetCollectedIsReplacedByOneThatCoversIt) {
  const auto named = [](const std::string& flow_file) {
    std::vector<std::string> names;
    for (const std::string& line : gramble::SplitTextLines(ReadFile(flow_file))) {
      EXPECT_EQ(line.rfind('^', 0), 0u) << line;
      names.push_back(fs::path(line.substr(1)).filename());
    }
    return names;
  };
  world.Play(world.a(), {{"ALICE", 100}});
  world.Message(world.a(), "ALICE", "BOB", "NODE B", "FIRST RUN");
  ASSERT_EQ(world.Run(world.a(), "run", kJune10), kExitDone);
  world.Play(world.a(), {{"ALICE", 300}});
  world.Message(world.a(), "ALICE", "BOB", "NODE B", "SECOND RUN");
  ASSERT_EQ(world.Run(world.a(), "run", kJune10), kExitDone);
  EXPECT_EQ(named(world.a().out() + "/00640001.flo"),
            std::vector<std::string>{PacketFileName("002", "001", 1)});
  world.Carry();
  for (int run = 0; run < 3; ++run) {
    world.Play(world.hub(), {{"HANNA", 50.0 + run}});
    ASSERT_EQ(world.Run(world.hub(), "run", kJune10), kExitDone);
  }
  for (const Bbs* node : {&world.a(), &world.b()}) {
    SCOPED_TRACE(node->name);
    EXPECT_EQ(named(world.hub().out() + "/" + LeagueWorld::FlowBase(node->address) + ".flo"),
              std::vector<std::string>{PacketFileName("001", node->ibbs, 1)});
  }
  world.Carry();
  ASSERT_EQ(world.Run(world.a(), "receive", kJune10), kExitDone);
  ASSERT_EQ(world.Run(world.b(), "receive", kJune10), kExitDone);
  for (const Bbs& bbs : world.all()) {
    SCOPED_TRACE(bbs.name);
    EXPECT_EQ(LeagueWorld::Standings(bbs),
              (Entries{"ALICE@Node A=300 CA ", "HANNA@Hub BBS=52 NY "}));
  }
  std::vector<std::string> waiting = LeagueWorld::Waiting(world.b());
  std::sort(waiting.begin(), waiting.end());
  EXPECT_EQ(waiting, (std::vector<std::string>{"BOB@NODE B ALICE: FIRST RUN",
                                               "BOB@NODE B ALICE: SECOND RUN"}));
}

// Once a node has said which answer it applied, the hub's answers carry only what changed since,
// and a node with nothing new sends nothing.
TEST_F(ExchangeTest, AnswersCarryWhatChangedAndANodeSendsOnlyWhenSomethingDid) {
  // The hub's packet waiting for a node, read back.
  const auto answer_to = [&](const Bbs& node) {
    std::optional<Packet> found;
    for (const auto& f : fs::directory_iterator(world.hub().out())) {
      if (f.path().filename().string().rfind("gl001" + node.ibbs, 0) == 0)
        found = ReadPacket(ReadFile(f.path())).packet;
    }
    EXPECT_TRUE(found) << "no answer to " << node.ibbs;
    return found.value_or(Packet{});
  };
  const auto sent_by_a = [&] { return fs::exists(world.a().out() + "/00640001.flo"); };
  world.Play(world.hub(), {{"HANNA", 70}});
  world.Play(world.a(), {{"ALICE", 100}, {"ANDY", 40}});
  world.Play(world.b(), {{"BOB", 80}});
  ASSERT_EQ(world.Run(world.a(), "run", kJune10), kExitDone);
  EXPECT_TRUE(sent_by_a());
  world.Carry();
  ASSERT_EQ(world.Run(world.hub(), "run", kJune10), kExitDone);
  EXPECT_EQ(answer_to(world.a()).kind, AnswerKind::kWhole);
  EXPECT_EQ(answer_to(world.a()).entries.size(), 3u);
  world.Carry();
  GoRound(kJune10);  // B joins
  GoRound(kJune10);  // the nodes say what they applied

  ASSERT_EQ(world.Run(world.a(), "run", kJune10), kExitDone);
  EXPECT_FALSE(sent_by_a()) << "a node with nothing new sent a packet";
  ASSERT_EQ(world.Run(world.hub(), "run", kJune10), kExitDone);
  EXPECT_EQ(answer_to(world.b()).kind, AnswerKind::kChanges);
  EXPECT_TRUE(answer_to(world.b()).entries.empty());
  EXPECT_FALSE(answer_to(world.b()).has_top_ten);

  world.Play(world.a(), {{"ALICE", 300}});
  ASSERT_EQ(world.Run(world.a(), "run", kJune10), kExitDone);
  EXPECT_TRUE(sent_by_a());
  world.Carry();
  ASSERT_EQ(world.Run(world.hub(), "run", kJune10), kExitDone);
  const Packet to_b = answer_to(world.b());
  EXPECT_EQ(to_b.kind, AnswerKind::kChanges);
  ASSERT_EQ(to_b.entries.size(), 1u);
  EXPECT_EQ(gramble::TrimTrailingBlanks(to_b.entries[0].Name), "ALICE");
  // A's answer of the same round carries the same change under a header of its own.
  const Packet to_a = answer_to(world.a());
  EXPECT_EQ(to_a.kind, AnswerKind::kChanges);
  EXPECT_EQ(to_a.to, world.a().ibbs);
  EXPECT_EQ(to_b.to, world.b().ibbs);
  ASSERT_EQ(to_a.entries.size(), 1u);
  EXPECT_EQ(gramble::PackExchangeEntry(to_a.entries[0]),
            gramble::PackExchangeEntry(to_b.entries[0]));
  world.Carry();
  ASSERT_EQ(world.Run(world.b(), "receive", kJune10), kExitDone);
  EXPECT_EQ(LeagueWorld::Standings(world.b()),
            (Entries{"HANNA@Hub BBS=70 NY ", "ALICE@Node A=300 CA ", "ANDY@Node A=40 CA ",
                     "BOB@Node B=80 TX "}));
}

// A hub round writes what changed: with nothing new its table and exchange file stay as they
// are; one score changed is one entry logged after the table and one record of the exchange file
// written over, every other entry in its place.
TEST_F(ExchangeTest, AHubRoundWritesToItsTableAndExchangeFileWhatChanged) {
  world.Play(world.hub(), {{"HANNA", 70}});
  world.Play(world.a(), {{"ALICE", 100}, {"ANDY", 40}});
  world.Play(world.b(), {{"BOB", 80}, {"BEA", 20}});
  GoRound(kJune10);
  GoRound(kJune10);
  const std::string table = world.hub().door() + "/" + kTableFileName;
  const std::string exchange = world.hub().door() + "/" + gramble::kExchangeFileName;
  const std::string table_before = ReadFile(table);
  const std::string exchange_before = ReadFile(exchange);

  ASSERT_EQ(world.Run(world.hub(), "run", kJune10), kExitDone);
  EXPECT_EQ(ReadFile(table), table_before);
  EXPECT_EQ(ReadFile(exchange), exchange_before);

  world.Play(world.a(), {{"ALICE", 300}});
  ASSERT_EQ(world.Run(world.a(), "run", kJune10), kExitDone);
  world.Carry();
  ASSERT_EQ(world.Run(world.hub(), "run", kJune10), kExitDone);
  const std::string table_after = ReadFile(table);
  // A batch's head, then the entry's place and the entry as the table holds it.
  EXPECT_EQ(table_after.size(), table_before.size() + 16 + 4 + 12 + kPacketEntrySize);
  EXPECT_EQ(table_after.substr(0, table_before.size()), table_before);
  const std::string exchange_after = ReadFile(exchange);
  ASSERT_EQ(exchange_after.size(), exchange_before.size());
  std::vector<std::string> changed;
  for (std::size_t at = 0; at < exchange_after.size(); at += gramble::kExchangeRecordSize) {
    const std::string_view record =
        std::string_view(exchange_after).substr(at, gramble::kExchangeRecordSize);
    if (record != std::string_view(exchange_before).substr(at, gramble::kExchangeRecordSize))
      changed.emplace_back(gramble::TrimTrailingBlanks(gramble::UnpackExchangeEntry(record).Name));
  }
  EXPECT_EQ(changed, std::vector<std::string>{"ALICE"});
  EXPECT_EQ(LeagueWorld::Standings(world.hub()),
            (Entries{"HANNA@Hub BBS=70 NY ", "ALICE@Node A=300 CA ", "ANDY@Node A=40 CA ",
                     "BOB@Node B=80 TX ", "BEA@Node B=20 TX "}));
}

// A league's sysop edits the node file at the hub: the next answers carry it, and each node takes
// it, keeping its old one beside it and saying what changed.
TEST_F(ExchangeTest, TheHubsNodeFileTravelsToEveryNode) {
  GoRound(kJune10);
  const std::string old = ReadFile(world.a().door() + "/IBBSNODE.HUB");
  const std::string edited =
      ReadFile(world.hub().door() + "/IBBSNODE.HUB") +
      HubLine("004", "OR", "NODE C", "1:100/4", "1:100/1", /*mailer=*/false) + "\r\n";
  WriteFile(world.hub().door() + "/IBBSNODE.HUB", edited);
  GoRound(kJune10);
  for (const Bbs* node : {&world.a(), &world.b()}) {
    SCOPED_TRACE(node->name);
    EXPECT_EQ(ReadFile(node->door() + "/IBBSNODE.HUB"), edited);
    EXPECT_EQ(ReadFile(node->door() + "/IBBSNODE.HUB.OLD"), old);
    EXPECT_NE(ReadFile(node->door() + "/GRAMBLE.LEAGUE.LOG").find("added 004 NODE C"),
              std::string::npos);
  }
  // Taken once: the next round changes nothing more.
  fs::remove(world.a().door() + "/IBBSNODE.HUB.OLD");
  GoRound(kJune10);
  EXPECT_FALSE(fs::exists(world.a().door() + "/IBBSNODE.HUB.OLD"));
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

// What a sysop has to do: packets refused into bad/ with the newest reason, a league file in the
// inbound that cannot be taken, a node not heard from for more than two days, where a
// hand-carried node's packets are, and when the league last ran.
TEST_F(ExchangeTest, StatusSaysWhatTheSysopHasToDo) {
  WriteFile(world.hub().door() + "/IBBSNODE.HUB",
            ReadFile(world.hub().door() + "/IBBSNODE.HUB") +
                HubLine("004", "OR", "NODE C", "1:100/4", "1:100/1", /*mailer=*/false) + "\r\n");
  world.Play(world.a(), {{"ALICE", 900}});
  ASSERT_EQ(world.Run(world.a(), "send", kJune10), kExitDone);
  world.Carry();
  WriteFile(world.hub().in() + "/gl00300100000009.glp", "not a packet at all");
  WriteFile(world.hub().in() + "/gl00200100000007.glp.part", "cut short by the mailer");
  ASSERT_EQ(world.Run(world.hub(), "run", kJune10), kExitDone);

  std::string status;
  ASSERT_EQ(world.Run(world.hub(), "status", {2026, 6, 13, 9, 0, 0}, &status), kExitDone);
  for (const std::string& line : std::vector<std::string>{
           "Last run: 2026-06-10 12:00",
           "Warning: NODE A (002) has not been heard from for more than two days.",
           "carried by hand: its packets wait in " + world.hub().out() + "/004",
           "Refused packets in " + world.hub().in() +
               "/bad: 1; the newest, gl00300100000009.glp: shorter than a packet header.",
           "Cannot take gl00200100000007.glp.part in the inbound"}) {
    EXPECT_NE(status.find(line), std::string::npos) << line << "\n" << status;
  }
  EXPECT_EQ(status.find("NODE B (003) has not been heard"), std::string::npos) << status;
  // Two days to the minute are no warning yet.
  ASSERT_EQ(world.Run(world.hub(), "status", {2026, 6, 12, 12, 0, 0}, &status), kExitDone);
  EXPECT_EQ(status.find("Warning:"), std::string::npos) << status;
}

// A node the hub's node file does not list: its packet goes to the hub's bad/, and the hub
// answers with its reason, which the node's status shows; once the hub lists it, it is taken.
TEST_F(ExchangeTest, ANodeTheHubDoesNotListIsToldWhy) {
  const std::string full = ReadFile(world.hub().door() + "/IBBSNODE.HUB");
  std::string without_b;
  for (const std::string& line : gramble::SplitTextLines(full)) {
    if (!line.empty() && line.rfind("003", 0) != 0) without_b += line + "\r\n";
  }
  WriteFile(world.hub().door() + "/IBBSNODE.HUB", without_b);
  world.Play(world.b(), {{"BOB", 80}});
  ASSERT_EQ(world.Run(world.b(), "send", kJune10), kExitDone);
  world.Carry();
  ASSERT_EQ(world.Run(world.hub(), "receive", kJune10), kExitDone);
  EXPECT_TRUE(fs::exists(world.hub().in() + "/bad/" + PacketFileName("003", "001", 1)));
  // The refusal waits on hold for B's poll: the hub's mailer calls no address an unknown BBS gave.
  EXPECT_TRUE(fs::exists(world.hub().out() + "/00640003.hlo"));
  EXPECT_FALSE(fs::exists(world.hub().out() + "/00640003.flo"));
  world.Carry();
  ASSERT_EQ(world.Run(world.b(), "receive", kJune10), kExitDone);
  std::string status;
  ASSERT_EQ(world.Run(world.b(), "status", kJune10, &status), kExitDone);
  EXPECT_NE(status.find("The hub refuses this BBS's packets: from 003, which the node file does "
                        "not list; ask the hub's sysop to enter this BBS"),
            std::string::npos)
      << status;

  WriteFile(world.hub().door() + "/IBBSNODE.HUB", full);
  world.Play(world.b(), {{"BOB", 90}});
  GoRound(kJune10);
  ASSERT_EQ(world.Run(world.b(), "status", kJune10, &status), kExitDone);
  EXPECT_EQ(status.find("refuses"), std::string::npos) << status;
  EXPECT_EQ(LeagueWorld::Standings(world.a()), (Entries{"BOB@Node B=90 TX "}));
}

}  // namespace
}  // namespace league::testing
