#include "game/word_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gramble {
namespace {

DealtLetters Deal(const std::string& fifteen) {
  DealtLetters letters;
  for (int i = 0; i < kDealtLetterCount; ++i) letters[i] = fifteen.at(i);
  return letters;
}

struct Case {
  const char* name;
  std::string typed;
  std::string dealt;
  std::vector<std::string> played;  // filled into the 60 slots from the first
  ColumnCounts columns;
  WordVerdict verdict;
};

TEST(CheckWordRulesTest, VerdictsInTheOrderOfTheChecks) {
  const std::string kDealt = "CATSEORPLMNBDGH";  // one E, one T
  const std::string kTwoEs = "CATSEORPLMNBDGE";
  const ColumnCounts kRoom = {0, 0, 0, 0, 0};
  const Case cases[] = {
      {"empty", "", kDealt, {}, kRoom, WordVerdict::kEmpty},
      {"only blanks", "   ", kDealt, {}, kRoom, WordVerdict::kEmpty},
      {"one letter", "A", kDealt, {}, kRoom, WordVerdict::kWrongLength},
      {"two letters", "AT", kDealt, {}, kRoom, WordVerdict::kWrongLength},
      {"two letters and blanks", "AT     ", kDealt, {}, kRoom, WordVerdict::kWrongLength},
      {"eight letters", "CATSEORP", kDealt, {}, kRoom, WordVerdict::kWrongLength},
      {"three letters", "CAT", kDealt, {}, kRoom, WordVerdict::kLookUp},
      {"seven letters", "CAPSTER", kDealt, {}, kRoom, WordVerdict::kLookUp},
      {"trailing blanks dropped", "CAT    ", kDealt, {}, kRoom, WordVerdict::kLookUp},
      {"column full", "CAT", kDealt, {}, {12, 0, 0, 0, 0}, WordVerdict::kColumnFull},
      {"column of 7 full", "CAPSTER", kDealt, {}, {0, 0, 0, 0, 12}, WordVerdict::kColumnFull},
      {"one short of full", "CAT", kDealt, {}, {11, 12, 12, 12, 12}, WordVerdict::kLookUp},
      {"full column before repeat",
       "CAT",
       kDealt,
       {"CAT"},
       {12, 0, 0, 0, 0},
       WordVerdict::kColumnFull},
      {"repeat", "CATS", kDealt, {"DOG", "CATS"}, kRoom, WordVerdict::kAlreadyUsed},
      {"repeat with blanks", "CATS  ", kDealt, {"CATS"}, kRoom, WordVerdict::kAlreadyUsed},
      {"repeat before letter check", "ZZZ", kDealt, {"ZZZ"}, kRoom, WordVerdict::kAlreadyUsed},
      {"repeat is exact", "CAT", kDealt, {"CATS", "SCAT"}, kRoom, WordVerdict::kLookUp},
      {"letter not dealt", "DOZE", kDealt, {}, kRoom, WordVerdict::kInvalidLetters},
      {"one E dealt, two used", "TEE", kDealt, {}, kRoom, WordVerdict::kInvalidLetters},
      {"two Es dealt, two used", "TEE", kTwoEs, {}, kRoom, WordVerdict::kLookUp},
      {"T dealt once, used twice", "TAT", kDealt, {}, kRoom, WordVerdict::kInvalidLetters},
      {"blank inside", "CA T", kDealt, {}, kRoom, WordVerdict::kInvalidLetters},
      {"leading blank", " CAT", kDealt, {}, kRoom, WordVerdict::kInvalidLetters},
      {"digit", "CA7", kDealt, {}, kRoom, WordVerdict::kInvalidLetters},
      {"every letter once", "CATSEOR", kDealt, {}, kRoom, WordVerdict::kLookUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayedWords played;
    for (std::size_t i = 0; i < c.played.size(); ++i) played[i] = c.played[i];
    EXPECT_EQ(CheckWordRules(c.typed, Deal(c.dealt), played, c.columns).verdict, c.verdict);
  }
}

TEST(CheckWordRulesTest, RepeatFoundInTheLastSlotAndWordReturnedTrimmed) {
  PlayedWords played;
  for (std::size_t i = 0; i < played.size(); ++i) played[i] = "W" + std::to_string(i);
  played.back() = "SCAT";
  const WordCheck check =
      CheckWordRules("SCAT   ", Deal("CATSEORPLMNBDGH"), played, ColumnCounts{});
  EXPECT_EQ(check.verdict, WordVerdict::kAlreadyUsed);
  EXPECT_EQ(check.word, "SCAT");
}

}  // namespace
}  // namespace gramble
