/*
 * Judges a typed word without a dictionary. CheckWordRules drops trailing blanks and runs a chain
 * of tests whose order matters, as the length test guards the column index.
 */
#include "game/word_rules.h"

#include <algorithm>

namespace gramble {
namespace {

// Each letter claims the first unclaimed slot that holds it: with A and one D dealt, ADD fails at
// its second D.
bool UsesDealtLetters(std::string_view word, const DealtLetters& dealt) {
  std::array<bool, kDealtLetterCount> used{};
  for (const char c : word) {
    std::size_t slot = 0;
    while (slot < dealt.size() && (used[slot] || dealt[slot] != c)) ++slot;
    if (slot == dealt.size()) return false;
    used[slot] = true;
  }
  return true;
}

}  // namespace

WordCheck CheckWordRules(std::string_view typed, const DealtLetters& dealt,
                         std::span<const std::string> played_words,
                         const ColumnCounts& column_counts) {
  const std::size_t end = typed.find_last_not_of(' ');
  WordCheck check{WordVerdict::kLookUp,
                  std::string(end == std::string_view::npos ? "" : typed.substr(0, end + 1))};
  const int length = static_cast<int>(check.word.size());
  if (length == 0) {
    check.verdict = WordVerdict::kEmpty;
  } else if (length < kShortestWord || length > kLongestWord) {
    check.verdict = WordVerdict::kWrongLength;
  } else if (column_counts[length - kShortestWord] >= kWordsPerColumn) {
    // The length is 3 to 7 by now, so the index into the counts stays within 0 to 4.
    check.verdict = WordVerdict::kColumnFull;
  } else if (std::find(played_words.begin(), played_words.end(), check.word) !=
             played_words.end()) {
    check.verdict = WordVerdict::kAlreadyUsed;
  } else if (!UsesDealtLetters(check.word, dealt)) {
    check.verdict = WordVerdict::kInvalidLetters;
  }
  return check;
}

}  // namespace gramble
