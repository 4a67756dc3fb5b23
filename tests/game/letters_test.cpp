#include "game/letters.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

namespace gramble {
namespace {

std::string AsText(const DealtLetters& letters) { return {letters.begin(), letters.end()}; }

// The first two games of a run started at the given second.
std::string FirstGames(int seconds) {
  LetterGenerator generator;
  SeedLetterGenerator(generator, seconds);
  std::string games = AsText(DealLetters(generator));
  return games + AsText(DealLetters(generator));
}

TEST(SeedLetterGeneratorTest, RunsStartedInTheSameSecondDealTheSameGames) {
  std::set<std::string> first_games;
  for (int seconds = 0; seconds < 60; ++seconds) {
    SCOPED_TRACE("second " + std::to_string(seconds));
    const std::string games = FirstGames(seconds);
    EXPECT_EQ(games, FirstGames(seconds));
    // Later games continue the sequence instead of repeating the first deal.
    EXPECT_NE(games.substr(0, kDealtLetterCount), games.substr(kDealtLetterCount));
    first_games.insert(games.substr(0, kDealtLetterCount));
  }
  // Each second of the minute gives its own seed.
  EXPECT_EQ(first_games.size(), 60u);
}

TEST(DealLettersTest, EveryDealHoldsAVowelAndEveryLetterComesUp) {
  constexpr int kDeals = 3000;
  std::array<int, 26> counts{};
  LetterGenerator generator;
  SeedLetterGenerator(generator, 17);
  for (int deal = 0; deal < kDeals; ++deal) {
    const DealtLetters letters = DealLetters(generator);
    SCOPED_TRACE("deal " + AsText(letters));
    ASSERT_TRUE(AsText(letters).find_first_of("AEIOU") != std::string::npos);
    for (const char letter : letters) {
      ASSERT_GE(letter, 'A');
      ASSERT_LE(letter, 'Z');
      ++counts[letter - 'A'];
    }
  }
  // Equal chances: about 1730 of each letter, far inside these bounds.
  const int expected = kDeals * kDealtLetterCount / 26;
  for (int letter = 0; letter < 26; ++letter) {
    SCOPED_TRACE(std::string(1, static_cast<char>('A' + letter)));
    EXPECT_GT(counts[letter], expected * 3 / 4);
    EXPECT_LT(counts[letter], expected * 5 / 4);
  }
}

TEST(HasVowelTest, CountsOnlyAEIOU) {
  const struct {
    const char* letters;
    bool vowel;
  } cases[] = {
      {"BCDFGHJKLMNPQRY", false},  // Y is no vowel
      {"BCDFGHJKLMNPQRS", false}, {"ABCDFGHJKLMNPQR", true}, {"BCDFGHJKLMNPQRE", true},
      {"BCDFGHJIKLMNPQR", true},  {"OOOOOOOOOOOOOOO", true}, {"BCDFGHJKLMNPQRU", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letters);
    EXPECT_EQ(HasVowel(c.letters), c.vowel);
  }
}

}  // namespace
}  // namespace gramble
