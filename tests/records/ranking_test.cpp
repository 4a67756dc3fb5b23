// The month's ranking: its order, the score saved while it is built, and the top-player screen.
#include "records/ranking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rankings_test_support.h"

namespace gramble {
namespace {

using gramble::testing::Padded;
using gramble::testing::Player;
using gramble::testing::RankingsTest;
using gramble::testing::ReadBytes;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<int> RecordOrder(const Ranking& ranking) {
  std::vector<int> order;
  for (const RankingEntry& entry : ranking) order.push_back(entry.RecordNumber);
  return order;
}

std::vector<PlayerRecord> PlayersScoring(const std::vector<double>& scores) {
  std::vector<PlayerRecord> records;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    records.push_back(Player("PLAYER " + std::to_string(i + 1), "06", "06-10-95", scores[i]));
  }
  return records;
}

using BuildRankingTest = RankingsTest;

TEST_F(BuildRankingTest, OrdersAsTheExchangeSortDoes) {
  // The exchange sort the lists were first ranked with: it never swaps equal scores.
  const auto exchange_sorted = [](std::vector<std::pair<double, int>> entries) {
    const std::size_t n = entries.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
      for (std::size_t j = n - 1; j > i; --j) {
        if (entries[j - 1].first < entries[j].first) std::swap(entries[j - 1], entries[j]);
      }
    }
    std::vector<int> order;
    for (const auto& entry : entries) order.push_back(entry.second);
    return order;
  };
  std::mt19937 random(1995);
  for (const int players : {0, 1, 2, 7, 300}) {
    SCOPED_TRACE(players);
    // Few distinct scores, so that most players tie with others.
    std::vector<double> scores;
    std::vector<std::pair<double, int>> entries;
    for (int n = 1; n <= players; ++n) {
      scores.push_back(static_cast<double>(random() % 6) * 100);
      entries.emplace_back(scores.back(), n);
    }
    WritePlayers(PlayersScoring(scores));
    EXPECT_EQ(RecordOrder(BuildRanking(dir.Path())), exchange_sorted(entries));
  }
}

TEST_F(BuildRankingTest, ScoresNoGameCanMakeRankAsZero) {
  WritePlayers(PlayersScoring({kNaN, 5, kInf, -kInf, -7, 1e300, 0, 5, -0.0}));
  const Ranking ranking = BuildRanking(dir.Path());
  EXPECT_EQ(RecordOrder(ranking), (std::vector<int>{6, 2, 8, 1, 3, 4, 5, 7, 9}));
  const std::vector<double> expected = {1e300, 5, 5, 0, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < ranking.size(); ++i) EXPECT_EQ(ranking[i].Score, expected[i]) << i;
  EXPECT_EQ(ListedCount(ranking), 3u);
}

TEST_F(BuildRankingTest, EntriesHoldTheRecordsFieldsAsStored) {
  PlayerRecord ann = Player("ANN", "05", "05-31-95", 10);
  PlayerRecord bob = Player("BOB  JONES", "06", "06-01-95", 20);
  WritePlayers({ann, bob});
  const Ranking ranking = BuildRanking(dir.Path());
  ASSERT_EQ(ranking.size(), 2u);
  EXPECT_EQ(ranking[0].Name, Padded("BOB  JONES"));
  EXPECT_EQ(ranking[0].LastPlayDate, "06-01-95");
  EXPECT_EQ(ranking[0].Month, "06");
  EXPECT_EQ(ranking[0].RecordNumber, 2);
  EXPECT_EQ(ranking[1].Name, Padded("ANN"));
  EXPECT_EQ(ranking[1].Month, "05");
}

TEST_F(BuildRankingTest, AMissingOrEmptyFileRanksNobody) {
  EXPECT_TRUE(BuildRanking(dir.Path()).empty());
  EXPECT_TRUE(BuildRanking(dir.Path(), PointsToSave{"NOBODY", 50}).empty());
  EXPECT_EQ(ReadBytes(Path(kPlayerFileName)), "");
}

TEST_F(BuildRankingTest, SavingAddsThePointsFirst) {
  const struct {
    const char* name;
    std::string player_name;
    double points;
    double stored;
  } cases[] = {
      {"the same name", "SMITH", 30, 120},
      {"in another case with blanks", "smith   ", 40, 130},
      {"below 0", "SMITH", -95, 0},
      {"not a number", "SMITH", kNaN, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WritePlayers({Player("ANN", "06", "06-10-95", 100), Player("SMITH", "06", "06-10-95", 90),
                  Player("CARL", "06", "06-10-95", 110)});
    const std::string before = ReadBytes(Path(kPlayerFileName));
    const Ranking ranking = BuildRanking(dir.Path(), PointsToSave{c.player_name, c.points});

    const std::vector<PlayerRecord> players = Players();
    ASSERT_EQ(players.size(), 3u);
    EXPECT_EQ(players[1].Score, c.stored);
    // Only the score's 8 bytes of the player's record change.
    const std::string after = ReadBytes(Path(kPlayerFileName));
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (i >= kPlayerRecordSize + 32 && i < kPlayerRecordSize + 40) continue;
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
    const auto smith = std::find_if(ranking.begin(), ranking.end(),
                                    [](const RankingEntry& e) { return e.RecordNumber == 2; });
    ASSERT_NE(smith, ranking.end());
    EXPECT_EQ(smith->Score, c.stored);
  }
}

TEST_F(BuildRankingTest, WithoutSavingTheFileStaysAsItWas) {
  WritePlayers({Player("ANN", "06", "06-10-95", 100), Player("SMITH", "06", "06-10-95", 90)});
  const std::string before = ReadBytes(Path(kPlayerFileName));
  EXPECT_EQ(BuildRanking(dir.Path())[1].Score, 90);
  EXPECT_EQ(ReadBytes(Path(kPlayerFileName)), before);
}

TEST(ScoreTextTest, WholeNumbersInEightCharactersOrInFull) {
  const struct {
    double score;
    const char* text;
  } cases[] = {
      {0, "       0"},    {1234, "    1234"}, {12345678, "12345678"},     {123456789, "123456789"},
      {2.5, "       2"},  {3.5, "       4"},  {kNaN, "       0"},         {-kInf, "       0"},
      {kInf, "       0"}, {-3, "       0"},   {1e15, "1000000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    EXPECT_EQ(ScoreText(c.score), c.text);
  }
  EXPECT_EQ(ScoreText(1e300).size(), 301u);
}

// ---- The top-player screen ---------------------------------------------------------------

class TopPlayersScreenTest : public RankingsTest {
 protected:
  static std::string Name(int n) { return "PLAYER " + std::to_string(n); }

  // n players, the first scoring most, then any extra records given.
  void WriteRanked(int n, std::vector<PlayerRecord> extra = {}) {
    std::vector<PlayerRecord> records;
    for (int i = 1; i <= n; ++i) records.push_back(Player(Name(i), "06", "06-10-95", 5000 - i));
    records.insert(records.end(), extra.begin(), extra.end());
    WritePlayers(records);
  }

  // The line entry n of WriteRanked shows, from column 13.
  static std::string EntryLine(int n) {
    return Padded(Name(n)) + "  " + ScoreText(5000 - n) + "      06-10-95";
  }

  // Entries shown on a screen: the player numbers on rows 5 to 21, in row order.
  static std::vector<std::pair<int, int>> ShownEntries(const Screen& screen) {
    std::vector<std::pair<int, int>> shown;  // (row, player)
    for (int row = 5; row <= 21; ++row) {
      const std::string& text = screen[row - 1];
      if (text.compare(12, 7, "PLAYER ") != 0) continue;
      const int n = std::stoi(text.substr(19, 3));
      EXPECT_EQ(text.substr(12, EntryLine(n).size()), EntryLine(n)) << "row " << row;
      shown.emplace_back(row, n);
    }
    return shown;
  }

  // Rows first_row on, holding players first to last.
  static std::vector<std::pair<int, int>> Rows(int first_row, int first, int last) {
    std::vector<std::pair<int, int>> rows;
    for (int n = first; n <= last; ++n) rows.emplace_back(first_row + n - first, n);
    return rows;
  }
};

TEST_F(TopPlayersScreenTest, HeadingInItsPlacesAndColours) {
  WriteRanked(1);
  Answer({"\r"});
  ShowTopPlayers(kit, BuildRanking(dir.Path()), settings);
  ASSERT_EQ(screens.size(), 1u);
  const Screen& screen = screens[0];
  EXPECT_EQ(screen[0].substr(19, 36), "Grambles         TOP         PLAYERS");
  EXPECT_EQ(screen[1].substr(19, 40), std::string(39, '=') + " ");
  EXPECT_EQ(screen[2].substr(12, 55), "Player's Name                     Score     Last  Play ");
  EXPECT_EQ(screen[3].substr(12, 55), std::string(54, '_') + " ");
  EXPECT_EQ(screen[6].substr(12, 54), EntryLine(1));
  EXPECT_EQ(At(1, 20).attr, MakeAttribute(13, 0));
  EXPECT_EQ(At(2, 20).attr, MakeAttribute(7, 0));
  EXPECT_EQ(At(3, 13).attr, MakeAttribute(11, 0));
  EXPECT_EQ(At(4, 13).attr, MakeAttribute(7, 0));
  EXPECT_EQ(At(7, 13).attr, MakeAttribute(10, 0));
}

TEST_F(TopPlayersScreenTest, PagesOfThirteenThenFourteen) {
  using Rows_ = std::vector<std::pair<int, int>>;
  const struct {
    const char* name;
    int players;
    int max_entries;
    std::vector<std::string> answers;
    std::vector<Rows_> pages;  // what each wait for a key shows
  } cases[] = {
      {"30 players, ENTER at each prompt",
       30,
       32766,
       {"\r", "\r", "\r"},
       {Rows(7, 1, 13), Rows(6, 14, 27), Rows(6, 28, 30)}},
      {"E at the first prompt ends the listing and its pause", 30, 32766, {"E"}, {Rows(7, 1, 13)}},
      {"e in lower case too", 30, 32766, {"e"}, {Rows(7, 1, 13)}},
      {"E at the second prompt", 30, 32766, {"\r", "E"}, {Rows(7, 1, 13), Rows(6, 14, 27)}},
      {"any other key goes on", 16, 32766, {"x", "\r"}, {Rows(7, 1, 13), Rows(6, 14, 16)}},
      {"13 players fill the first page without a prompt", 13, 32766, {"\r"}, {Rows(7, 1, 13)}},
      {"MaxListEntries 5", 30, 5, {"\r"}, {Rows(7, 1, 5)}},
      {"MaxListEntries 14 ends on the second page",
       30,
       14,
       {"\r", "\r"},
       {Rows(7, 1, 13), Rows(6, 14, 14)}},
      {"a negative MaxListEntries lists everyone",
       16,
       -3,
       {"\r", "\r"},
       {Rows(7, 1, 13), Rows(6, 14, 16)}},
      {"nobody: the heading and the pause", 0, 32766, {"\r"}, {Rows_{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRanked(c.players);
    settings.MaxListEntries = c.max_entries;
    Answer(c.answers);
    ShowTopPlayers(kit, BuildRanking(dir.Path()), settings);
    EXPECT_EQ(extra_waits, 0);
    ASSERT_EQ(screens.size(), c.pages.size());
    for (std::size_t page = 0; page < c.pages.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      EXPECT_EQ(ShownEntries(screens[page]), c.pages[page]);
      EXPECT_EQ(screens[page][0].substr(19, 8), "Grambles");
    }
  }
}

TEST_F(TopPlayersScreenTest, AZeroScoreOrADottedNameEndsTheListing) {
  const struct {
    const char* name;
    PlayerRecord stopper;
  } cases[] = {
      {"zero score", Player("ZERO", "06", "06-10-95", 0)},
      {"dotted name", Player("..SYSOP", "06", "06-10-95", 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A player after the stopper, scoring below it, is not listed either.
    WriteRanked(3, {c.stopper, Player("AFTER", "06", "06-10-95", 0)});
    Answer({"\r"});
    ShowTopPlayers(kit, BuildRanking(dir.Path()), settings);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(ShownEntries(screens[0]), Rows(7, 1, 3));
    EXPECT_EQ(screens[0][9], std::string(80, ' '));
  }
}

TEST_F(TopPlayersScreenTest, TheHallOfFameFollowsEvenAfterE) {
  gramble::testing::WriteBytes(Path("BRMHOF.ANS"), "\x1b[2J\r\nHALL OF FAME LINE\r\n");
  for (const auto& answers : std::vector<std::vector<std::string>>{{"E", "\r"}, {"\r", "\r"}}) {
    SCOPED_TRACE(answers[0] == "E" ? "E" : "ENTER");
    WriteRanked(answers[0] == "E" ? 20 : 3);
    Answer(answers);
    ShowTopPlayers(kit, BuildRanking(dir.Path()), settings);
    EXPECT_EQ(extra_waits, 0);
    ASSERT_EQ(screens.size(), 2u);
    // The last wait is the hall of fame's own pause.
    EXPECT_NE(screens[1][1].find("HALL OF FAME LINE"), std::string::npos);
  }
}

TEST_F(TopPlayersScreenTest, ShowAndWriteRankingsSavesShowsAndWrites) {
  WriteRanked(3, {Player("SMITH", "06", "06-10-95", 10)});
  settings.BulletinPath = Path("BULLET.TXT");
  Answer({"\r"});
  ShowAndWriteRankings(kit, settings, "smith", 4490);
  EXPECT_EQ(Players()[3].Score, 4500);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0][9].substr(12, 40), Padded("SMITH") + "      4500");
  EXPECT_NE(ReadBytes(Path("BULLET.TXT")).find(Padded("SMITH") + "      4500\r\n"),
            std::string::npos);
}

TEST_F(TopPlayersScreenTest, TheScoresOptionSavesNothing) {
  WriteRanked(2);
  const std::string before = ReadBytes(Path(kPlayerFileName));
  Answer({"\r"});
  ShowScores(kit, settings);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(ShownEntries(screens[0]), Rows(7, 1, 2));
  EXPECT_EQ(ReadBytes(Path(kPlayerFileName)), before);
}

}  // namespace
}  // namespace gramble
