#include "game/letters.h"

#include <algorithm>
#include <cmath>

namespace gramble {

double LetterGenerator::NextFraction() {
  state_ += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

void SeedLetterGenerator(LetterGenerator& generator, int seconds_of_current_time) {
  const double first_fraction = LetterGenerator().NextFraction();
  // A negative count of seconds would make a negative seed; the clock never gives one.
  const int seconds = std::max(0, seconds_of_current_time);
  const double whole = std::floor(seconds * first_fraction * 546);
  generator.Seed(static_cast<std::uint64_t>(whole) + 1);
}

DealtLetters DealLetters(LetterGenerator& generator) {
  DealtLetters letters;
  do {
    for (char& letter : letters) {
      letter = static_cast<char>('A' + static_cast<int>(generator.NextFraction() * 26));
    }
  } while (!HasVowel(std::string_view(letters.data(), letters.size())));
  return letters;
}

bool HasVowel(std::string_view letters) {
  return letters.find_first_of("AEIOU") != std::string_view::npos;
}

}  // namespace gramble
