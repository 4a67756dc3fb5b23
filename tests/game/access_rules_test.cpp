#include <gtest/gtest.h>

#include "game/access_rules.h"

namespace gramble {
namespace {

TEST(AccessRules, BlackoutPeriods) {
  const std::string unused = "XXXX/YYYY";
  struct Case {
    const char* name;
    std::string entry;
    int hhmm;
    BlackoutVerdict verdict;
  } cases[] = {
      {"at the start", "2200/2300", 2200, BlackoutVerdict::kClosed},
      {"at the end", "2200/2300", 2300, BlackoutVerdict::kClosed},
      {"a minute after", "2200/2300", 2301, BlackoutVerdict::kOpen},
      {"a minute before", "2200/2300", 2159, BlackoutVerdict::kOpen},
      {"past midnight", "2300/0100", 1200, BlackoutVerdict::kMalformed},
      {"empty period", "2300/2300", 1200, BlackoutVerdict::kMalformed},
      {"no slash", "2200-2300", 1200, BlackoutVerdict::kMalformed},
      {"eight characters", "220/2300", 1200, BlackoutVerdict::kMalformed},
      {"unused in lower case", "xxxx/yyyy", 1200, BlackoutVerdict::kOpen},
      {"no valid time, compared as numbers", "2599/2699", 2600, BlackoutVerdict::kClosed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JudgeBlackout({unused, unused, c.entry, unused, unused}, c.hhmm), c.verdict);
  }
}

TEST(AccessRules, CarryOverExamples) {
  // Two games a day, three days' carry-over, day 10, five earlier plays and the first game of
  // the day counted: 2 x 10 + 1 - 6 + 1 = 16, capped at 8.
  EXPECT_EQ(CarryOverLimit(2, 3, 6, 1, 10), 8);
  // Day 1, three a day: a new player may play four.
  EXPECT_EQ(CarryOverLimit(3, 5, 1, 1, 1), 4);
  // Used up more than the month allowed: no game at all.
  EXPECT_EQ(CarryOverLimit(1, 2, 12, 1, 3), -7);
}

TEST(AccessRules, PlayTimeAcrossMidnight) {
  // Started at 23:50 with 30 minutes: 00:19 has a minute left, 00:20 none.
  EXPECT_EQ(PlayMinutesLeft(30, 23 * 60 + 50, 19), 1);
  EXPECT_EQ(PlayMinutesLeft(30, 23 * 60 + 50, 20), 0);
  // The kit's clock counts on past 1440 itself.
  EXPECT_EQ(PlayMinutesLeft(30, 23 * 60 + 50, 1440 + 20), 0);
  EXPECT_EQ(PlayMinutesLeft(150, 600, 600), 150);
}

TEST(AccessRules, DailyLimitNumber) {
  EXPECT_EQ(DailyLimitNumberText("120"), "99");
  EXPECT_EQ(DailyLimitNumberText("5"), " 5");
  EXPECT_EQ(DailyLimitNumberText(" 5"), " 5");
  EXPECT_EQ(DailyLimitNumberText("26"), "26");
}

}  // namespace
}  // namespace gramble
