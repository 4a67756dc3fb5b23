// The fifteen letters of a game: the generator that deals them, its seeding once per run, and
// the deal itself. Showing the letters belongs to the board.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace gramble {

inline constexpr int kDealtLetterCount = 15;

// The letters as dealt, in slot order; unchanged for the whole game.
using DealtLetters = std::array<char, kDealtLetterCount>;

// SplitMix64: a 64-bit state advanced by a fixed odd constant, each value scrambled by two
// xor-shift-multiply rounds. A fresh generator starts from state 0, so its first value is the
// same on every run, which the seeding relies on.
class LetterGenerator {
 public:
  void Seed(std::uint64_t seed) { state_ = seed; }
  // Uniform in [0, 1): the top 53 bits of the next value.
  double NextFraction();

 private:
  std::uint64_t state_ = 0;
};

// Seeds once per run from the seconds field (0-59) of the time of day: the whole part of
// seconds x R x 546, plus 1, where R is a fresh generator's first fraction. The seed therefore
// takes at most 60 values, and two runs started in the same second deal the same games.
void SeedLetterGenerator(LetterGenerator& generator, int seconds_of_current_time);

// Fifteen letters A-Z with equal chances, dealt again until at least one is a vowel.
DealtLetters DealLetters(LetterGenerator& generator);

// Whether a vowel (A, E, I, O or U; Y does not count) is among the letters.
bool HasVowel(std::string_view letters);

}  // namespace gramble
