// The month's ranking: its order, the score saved while it is built, and how a score is written.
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
    // Few distinct scores, so that most players tie with others; or scores of every size, whole
    // and not, so that their order is decided in every part of the number.
    for (const bool few : {true, false}) {
      SCOPED_TRACE(std::to_string(players) + (few ? " players, few scores" : " players, any"));
      std::vector<double> scores;
      std::vector<std::pair<double, int>> entries;
      for (int n = 1; n <= players; ++n) {
        scores.push_back(few ? static_cast<double>(random() % 6) * 100
                             : std::ldexp(static_cast<double>(random() % 1000) / 7,
                                          static_cast<int>(random() % 60) - 20));
        entries.emplace_back(scores.back(), n);
      }
      WritePlayers(PlayersScoring(scores));
      EXPECT_EQ(RecordOrder(BuildRanking(dir.Path())), exchange_sorted(entries));
    }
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

}  // namespace
}  // namespace gramble
