// Eight door processes on one working directory, each playing many short sessions at once: find
// or create the player, add a game's points, merge into the exchange file, send a message, and
// now and then read the player's messages. Afterwards every shared file must be whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "records/exchange_file.h"
#include "records/message_file.h"
#include "records/player_file.h"
#include "records_test_support.h"

namespace gramble {
namespace {

using gramble::testing::FindOrStart;
using gramble::testing::kJune15;
using gramble::testing::Pad;
using StressTest = gramble::testing::PlayerDirTest;

constexpr int kNodes = 8;
constexpr int kSessions = 150;
constexpr int kOwnEach = 10;    // players of one node alone
constexpr int kForeign = 2000;  // entries of other BBSes
const char kBbs[] = "Test BBS";

// Who plays session s on node n, and for how many points: every other session a player all
// nodes share, a new one every fourth session, so that the nodes meet each new player at about
// the same time; otherwise one of the node's own.
std::string PlayerOf(int node, int session) {
  if (session % 2 == 0) return "SHARED " + std::to_string(session / 4);
  return "NODE " + std::to_string(node) + " PLAYER " + std::to_string(session / 2 % kOwnEach);
}
double PointsOf(int node, int session) { return 10 * (node + 1) + session; }
// The message session s on node n sends: to the shared player of the moment, or to itself.
std::string AddresseeOf(int node, int session) {
  return session % 3 == 0 ? PlayerOf(node, session) : "SHARED " + std::to_string(session / 4);
}
std::string SubjectOf(int node, int session) {
  return "N" + std::to_string(node) + " S" + std::to_string(session);
}

// Marks each message read, logging the subjects of those it marked.
void MarkRead(const std::filesystem::path& dir, const std::vector<WaitingMessage>& messages,
              std::ofstream& log) {
  for (const WaitingMessage& message : messages) {
    if (MarkMessageRead(dir, message)) {
      log << TrimTrailingBlanks(UnpackMessageRecord(message.bytes).Subject) << '\n';
    }
  }
}

// One node's sessions; the subjects of the messages it marked read go to read_log. Every fourth
// session reads the player's messages, which are marked read only after the next session, as a
// caller takes a while to read them: meanwhile another node may read them too and save new
// messages into their records.
int PlayNode(const std::filesystem::path& dir, int node, const std::filesystem::path& read_log) {
  std::ofstream log(read_log);
  std::vector<WaitingMessage> shown;
  for (int s = 0; s < kSessions; ++s) {
    const std::string name = PlayerOf(node, s);
    const FoundPlayer found = FindOrStart(dir, name, kJune15);
    if (found.record.Name != name) return 1;
    const SavedScore saved = AddGamePoints(dir, name, PointsOf(node, s));
    if (saved.records != 1) return 2;
    MergeLocalPlayers(dir, {kBbs});
    // Whatever other nodes merge meanwhile, the player keeps one entry of this BBS, and its
    // score does not fall below what this merge saw.
    const ExchangeSnapshot merged = ReadExchangeFile(dir);
    int entries = 0;
    for (std::size_t i = 0; i < merged.Count(); ++i) {
      const ExchangeEntry e = UnpackExchangeEntry(merged.Entry(i));
      if (e.PlayerBbs != Pad(kBbs, 35) || TrimTrailingBlanks(e.Name) != name) continue;
      ++entries;
      if (e.Score < saved.score) return 5;
    }
    if (entries != 1) return 6;
    const MessageSender sender{Pad(name, 30), kBbs, "06-15-1995"};
    SaveMessage(dir, sender, {AddresseeOf(node, s), kBbs, SubjectOf(node, s), "HELLO THERE"});
    MarkRead(dir, shown, log);
    shown.clear();
    if (s % 4 == 2) shown = MessagesFor(dir, name, kBbs);
  }
  MarkRead(dir, shown, log);
  return log.flush() ? 0 : 3;
}

TEST_F(StressTest, EightNodesPlayingAtOnceLeaveEverySharedFileWhole) {
  // Other BBSes' entries, some of the same names, that no merge may touch; many of them, so
  // that each merge takes a while and the nodes' merges meet.
  std::vector<std::string> foreign_names = {"SHARED 0", "SHARED 1", "NODE 0 PLAYER 0"};
  for (int i = 0; i < kForeign - 3; ++i) foreign_names.push_back("ELSEWHERE " + std::to_string(i));
  std::string foreign;
  for (const std::string& name : foreign_names) {
    ExchangeEntry e;
    e.PlayerBbs = "Other BBS";
    e.Name = name;
    e.Score = 99999;
    e.Plays = "  777";
    e.Kept = std::string(120, 'K');
    foreign += PackExchangeEntry(e);
  }
  WriteFile(Path(kExchangeFileName), PackExchangeHeader(NewExchangeHeader(" 1.4")) + foreign);

  const std::vector<int> codes = gramble::testing::RunNodesTogether(kNodes, [&](int node) {
    return PlayNode(dir_, node, Path("read-" + std::to_string(node) + ".log"));
  });
  for (const int code : codes) EXPECT_EQ(code, 0);

  std::map<std::string, double> expected;  // each player's points
  for (int node = 0; node < kNodes; ++node) {
    for (int s = 0; s < kSessions; ++s) expected[PlayerOf(node, s)] += PointsOf(node, s);
  }

  // The player file: every player once, with the sum of its games.
  const std::string players = PlayerBytes();
  EXPECT_EQ(players.size() % kPlayerRecordSize, 0u);
  std::map<std::string, PlayerRecord> by_name;
  for (const PlayerRecord& record : Players()) {
    EXPECT_TRUE(by_name.emplace(record.Name, record).second) << record.Name << " twice";
    EXPECT_EQ(record.Month, "06");
  }
  ASSERT_EQ(by_name.size(), expected.size());
  for (const auto& [name, points] : expected) {
    SCOPED_TRACE(name);
    ASSERT_EQ(by_name.count(name), 1u);
    EXPECT_EQ(by_name[name].Score, points);
  }

  // The exchange file: the other BBSes' entries as they were, one entry of ours per player with
  // the score the last merge saw, which came after every game.
  const std::string exchange = ReadFile(Path(kExchangeFileName));
  ASSERT_EQ(exchange.size(), (1 + kForeign + expected.size()) * kExchangeRecordSize);
  EXPECT_EQ(exchange.substr(49, 5), " 1.5 ");
  EXPECT_EQ(exchange.substr(kExchangeRecordSize, foreign.size()), foreign);
  std::set<std::string> entered;
  for (std::size_t at = kExchangeRecordSize + foreign.size(); at < exchange.size();
       at += kExchangeRecordSize) {
    const ExchangeEntry e = UnpackExchangeEntry(std::string_view(exchange).substr(at));
    const std::string name(TrimTrailingBlanks(e.Name));
    SCOPED_TRACE(name);
    EXPECT_TRUE(entered.insert(name).second) << "two entries";
    EXPECT_EQ(e.PlayerBbs, Pad(kBbs, 35));
    ASSERT_EQ(expected.count(name), 1u);
    EXPECT_EQ(e.Score, expected[name]);
    EXPECT_EQ(e.GameTag, "GRAMBLE0");
    EXPECT_EQ(e.ScoreDate, "06-15");
    EXPECT_EQ(e.Plays, "    1");
    EXPECT_EQ(e.Kept, std::string(120, '\0'));
  }

  // The message file: each message sent is either still waiting or was marked read once by the
  // node that showed it; a record marked read is always one somebody read.
  std::multiset<std::string> read;
  for (int node = 0; node < kNodes; ++node) {
    std::ifstream log(Path("read-" + std::to_string(node) + ".log"));
    for (std::string subject; std::getline(log, subject);) read.insert(subject);
  }
  const std::string messages = ReadFile(Path(kMessageFileName));
  EXPECT_EQ(messages.size() % kMessageRecordSize, 0u);
  std::multiset<std::string> waiting;
  for (std::size_t at = 0; at + kMessageRecordSize <= messages.size(); at += kMessageRecordSize) {
    const std::string_view bytes = std::string_view(messages).substr(at, kMessageRecordSize);
    const MessageRecord m = UnpackMessageRecord(bytes);
    const std::string subject(TrimTrailingBlanks(m.Subject));
    SCOPED_TRACE(subject);
    ASSERT_TRUE(m.Deleted == 0 || m.Deleted == 1);
    EXPECT_EQ(m.Checksum,
              MessageChecksum(Pad(std::string(TrimTrailingBlanks(m.FromName)), 30), bytes));
    EXPECT_EQ(m.Text[0], Pad("HELLO THERE ", 80));
    if (m.Deleted == 0) {
      waiting.insert(subject);
    } else {
      EXPECT_EQ(read.count(subject), 1u) << "marked read but read by nobody";
    }
  }
  std::multiset<std::string> accounted = waiting;
  accounted.insert(read.begin(), read.end());
  std::multiset<std::string> sent;
  for (int node = 0; node < kNodes; ++node) {
    for (int s = 0; s < kSessions; ++s) sent.insert(SubjectOf(node, s));
  }
  EXPECT_EQ(accounted, sent);
  EXPECT_FALSE(read.empty());
  EXPECT_FALSE(waiting.empty());
}

}  // namespace
}  // namespace gramble
