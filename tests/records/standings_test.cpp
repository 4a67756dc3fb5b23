// The inter-BBS standings: their order and the two bulletins.
#include "records/standings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "rankings_test_support.h"
#include "records/bulletins.h"
#include "records_test_support.h"

namespace gramble {
namespace {

using gramble::testing::CrLfLines;
using gramble::testing::Entry;
using gramble::testing::Pad;
using gramble::testing::RankingsTest;
using gramble::testing::ReadBytes;
using gramble::testing::WriteBytes;

using StandingsTest = RankingsTest;

TEST_F(StandingsTest, LoadedInOrderOfWholeScoresWithTiesInFileOrder) {
  WriteExchange({Entry("A", 10.2), Entry("B", 30), Entry("C", 10.9),
                 Entry("D", std::numeric_limits<double>::quiet_NaN()), Entry("E", 1e300),
                 Entry("F", -4), Entry("G", 30.5)});
  const Standings standings = LoadStandings(dir.Path());
  std::string order;
  std::vector<long long> scores;
  for (const StandingsEntry& e : standings.entries) {
    order += e.Name[0];
    scores.push_back(e.Score);
  }
  EXPECT_EQ(order, "BGACDEF");
  EXPECT_EQ(scores, (std::vector<long long>{30, 30, 10, 10, 0, 0, -4}));
  EXPECT_EQ(standings.entries[0].PlayerBbs, Pad("Far BBS", 35));
  EXPECT_EQ(standings.entries[0].Location, "NY ");
}

// What the screens and bulletins use: the entries scoring above 0 alone, ranked as LoadStandings
// ranks them, from a file of several blocks with ties between blocks, damaged and negative
// scores, and a long run of zero bytes (a sparse file's) ending in a partial record.
TEST_F(StandingsTest, TheShownStandingsAreTheEntriesAboveZeroInOrder) {
  const int count = 3 * static_cast<int>(kExchangeRecordsPerRead) + 7;
  std::vector<ExchangeEntry> entries;
  std::vector<std::pair<long long, std::string>> positive;  // whole score, name; in file order
  for (int i = 0; i < count; ++i) {
    const double score = i % 5 == 0    ? 0
                         : i % 7 == 0  ? -3
                         : i % 11 == 0 ? std::numeric_limits<double>::quiet_NaN()
                                       : (i * 37) % 13 + 0.75;
    const std::string name = "E" + std::to_string(i);
    entries.push_back(Entry(name, score));
    if (score >= 1) positive.emplace_back(static_cast<long long>(score), Pad(name, 25));
  }
  WriteExchange(entries);
  const std::filesystem::path path = Path(kExchangeFileName);
  constexpr std::size_t kZeroEntries = 1000;
  std::filesystem::resize_file(
      path, std::filesystem::file_size(path) + kZeroEntries * kExchangeRecordSize + 17);
  std::stable_sort(positive.begin(), positive.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });

  const Standings shown = LoadShownStandings(dir.Path());
  std::vector<std::pair<long long, std::string>> got;
  for (const StandingsEntry& e : shown.entries) got.emplace_back(e.Score, e.Name);
  EXPECT_EQ(got, positive);
  EXPECT_EQ(shown.header.WriterVersion, " 1.5 ");
  EXPECT_EQ(LoadStandings(dir.Path()).entries.size(), count + kZeroEntries);
}

class StandingsBulletinsTest : public StandingsTest {
 protected:
  void SetUp() override {
    StandingsTest::SetUp();
    ExchangeHeader header = NewExchangeHeader(" 1.5");
    header.PriorWinnerName = "JANE DOE";
    header.PriorWinnerBbs = "Far Away BBS";
    header.PriorWinnerScore = 12345.75;
    WriteExchange({Entry("BOB", 500, settings.BbsName, "   12", "   "), Entry("ZERO", 0),
                   Entry("ANN", 900, "Other BBS", "    3", "CA "), Entry("BELOW", -5)},
                  header);
  }
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

const std::string kAnn = Pad("ANN", 25) + "     900 " + "    3 " + Pad("Other BBS", 34) + " CA ";
const std::string kBob = Pad("BOB", 25) + "     500 " + "   12 " + Pad("The Test BBS", 34) + "    ";

TEST_F(StandingsBulletinsTest, PlainBytes) {
  EXPECT_EQ(PlainStandingsBulletin(LoadStandings(dir.Path()), "GRAMBLE"),
            Lines({
                // 41 - (49 + 1) / 2 blanks before the 49 characters
                std::string(16, ' ') + "GRAMBLE    I n t e r - B B S    S T A N D I N G S",
                " ",
                std::string(20, ' ') + "Prior Winner: JANE DOE, Far Away BBS 12345",
                " ",
                "Player Name..............   Score Plays BBS Name.......................... LOC",
                " ",
                kAnn,
                kBob,
            }));
}

// An entry's line as other BBSes' texts may make it: control bytes dropped from every field, and a
// score longer than its field pushing the rest of the line along.
TEST(StandingsEntryLineTest, PrintableFieldsAndScoresOfAnyLength) {
  const struct {
    const char* name;
    StandingsEntry entry;
    std::string line;
  } cases[] = {
      {"as stored",
       {Pad("Far BBS", 35), Pad("ANN", 25), 900, "06-01", "CA ", "    3"},
       Pad("ANN", 25) + "     900 " + "    3 " + Pad("Far BBS", 34) + " CA "},
      {"control bytes in every text",
       {"\x1b[2JFar\x07 BBS", "A\x1bNN", 900, "06-01",
        "C\x9b"
        "A",
        "\x01  3"},
       Pad("ANN", 25) + "     900 " + "  3   " + Pad("[2JFar BBS", 34) +
           " C\x9b"
           "A"},
      {"a score of nine digits",
       {Pad("Far BBS", 35), Pad("ANN", 25), 123456789, "06-01", "CA ", "    3"},
       Pad("ANN", 25) + "123456789 " + "    3 " + Pad("Far BBS", 34) + " CA "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Standings standings;
    standings.header = NewExchangeHeader(" 1.5");
    standings.entries = {c.entry};
    const std::vector<std::string> lines = CrLfLines(PlainStandingsBulletin(standings, "GRAMBLE"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
  }
}

TEST_F(StandingsBulletinsTest, AnsiBytes) {
  EXPECT_EQ(
      AnsiStandingsBulletin(LoadStandings(dir.Path()), "GRAMBLE"),
      Lines({
          "\x1b[2J",
          std::string(15, ' ') + "\x1b[1;37;41m GRAMBLE    I n t e r - B B S    S T A N D I N G S ",
          "\x1b[1;37;40m ",
          std::string(20, ' ') + "\x1b[1;33;40mPrior Winner: JANE DOE, Far Away BBS 12345",
          "\x1b[1;37;40m ",
          "\x1b[1;37;41mPlayer Name..............   Score Plays BBS Name......"
          ".................... LOC",
          "\x1b[1;37;40m ",
          "\x1b[1;36;40m" + kAnn,
          "\x1b[1;36;40m" + kBob,
      }));
}

TEST_F(StandingsBulletinsTest, WrittenToTheirPathsUnlessNone) {
  const Standings standings = LoadStandings(dir.Path());
  settings.BulletinPath = Path("STAND.TXT");
  settings.AnsiBulletinPath = "none";
  WriteBytes(Path("STAND.TXT"), std::string(10000, 'x'));
  WriteStandingsBulletins(standings, settings, "GRAMBLE");
  EXPECT_EQ(ReadBytes(Path("STAND.TXT")), PlainStandingsBulletin(standings, "GRAMBLE"));

  settings.BulletinPath = "NONE";
  settings.AnsiBulletinPath = Path("STAND.ANS");
  WriteStandingsBulletins(standings, settings, "GRAMBLE");
  EXPECT_EQ(ReadBytes(Path("STAND.ANS")), AnsiStandingsBulletin(standings, "GRAMBLE"));
  EXPECT_FALSE(std::filesystem::exists(Path("none")));
}

// The same standings (the exchange file unchanged, so its count and stamp alike) are written once:
// a second node's session end leaves the bulletin alone, unless it has gone meanwhile.
TEST_F(StandingsBulletinsTest, TheSameStandingsAreWrittenOnceUnlessTheBulletinHasGone) {
  CountExchangeChange(dir.Path());  // as after any merge
  settings.BulletinPath = Path("STAND.TXT");
  settings.AnsiBulletinPath = "NONE";
  WriteStandingsBulletins(LoadShownStandings(dir.Path()), settings, "GRAMBLE");
  const std::string written = PlainStandingsBulletin(LoadShownStandings(dir.Path()), "GRAMBLE");
  ASSERT_EQ(ReadBytes(Path("STAND.TXT")), written);

  WriteBytes(Path("STAND.TXT"), "a mark no node writes");
  WriteStandingsBulletins(LoadShownStandings(dir.Path()), settings, "GRAMBLE");
  EXPECT_EQ(ReadBytes(Path("STAND.TXT")), "a mark no node writes");

  std::filesystem::remove(Path("STAND.TXT"));
  WriteStandingsBulletins(LoadShownStandings(dir.Path()), settings, "GRAMBLE");
  EXPECT_EQ(ReadBytes(Path("STAND.TXT")), written);
}

// Eight nodes ending at once, each merging its players under its own BBS name, then reading the
// standings and writing the bulletins from them: whichever order they reach the bulletins in,
// both list every node's entries.
TEST_F(StandingsBulletinsTest, EightSessionEndsAtOnceLeaveBulletinsListingEveryMerge) {
  constexpr int kNodes = 8;
  WritePlayers({testing::Player("ANN", "06", "06-10-95", 700),
                testing::Player("BOB", "06", "06-10-95", 800)});
  settings.BulletinPath = Path("STAND.TXT");
  settings.AnsiBulletinPath = Path("STAND.ANS");
  const auto bbs_of = [](int node) { return "Node " + std::to_string(node) + " BBS"; };
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    WriteExchange({});
    const std::vector<int> codes = testing::RunNodesTogether(kNodes, [&](int node) {
      MergeLocalPlayers(dir.Path(), ExchangeWriter{bbs_of(node)});
      RankingSettings mine = settings;
      mine.BbsName = bbs_of(node);
      WriteStandingsBulletins(LoadShownStandings(dir.Path()), mine, "GRAMBLE");
      return 0;
    });
    EXPECT_EQ(codes, std::vector<int>(kNodes, 0));
    const Standings final_standings = LoadShownStandings(dir.Path());
    ASSERT_EQ(final_standings.entries.size(), 2u * kNodes);
    EXPECT_EQ(ReadBytes(Path("STAND.TXT")), PlainStandingsBulletin(final_standings, "GRAMBLE"));
    EXPECT_EQ(ReadBytes(Path("STAND.ANS")), AnsiStandingsBulletin(final_standings, "GRAMBLE"));
  }
}

}  // namespace
}  // namespace gramble
