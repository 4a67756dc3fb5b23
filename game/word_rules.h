// The checks a typed word passes before the dictionary is asked: its length, room in its
// column, not played yet in this game, and made of the dealt letters. The board shows the
// messages; these routines only decide.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "game/letters.h"

namespace gramble {

inline constexpr int kShortestWord = 3;
inline constexpr int kLongestWord = 7;
inline constexpr int kWordsPerColumn = 12;
inline constexpr int kMaxPlayedWords = 60;

// Every word accepted in this game, in the order of acceptance; empty slots hold empty text.
using PlayedWords = std::array<std::string, kMaxPlayedWords>;

// Words already in each column of the board; entry 0 is the column of 3-letter words.
using ColumnCounts = std::array<int, kLongestWord - kShortestWord + 1>;

// The outcome of the checks, in the order they are made: the first that applies wins.
enum class WordVerdict {
  kEmpty,           // nothing but blanks: the board prompts again
  kWrongLength,     // fewer than 3 or more than 7 characters: no message
  kColumnFull,      // the column for its length holds 12 words: no message
  kAlreadyUsed,     // equals a word played in this game
  kInvalidLetters,  // needs a character that no unused dealt letter holds
  kLookUp,          // passed: the dictionary decides
};

struct WordCheck {
  WordVerdict verdict;
  std::string word;  // the typed text without its trailing blanks
};

// Judges the typed text (already upper case). Each dealt letter serves at most once, so a
// letter dealt twice may appear twice; a blank inside the word or a digit never matches.
WordCheck CheckWordRules(std::string_view typed, const DealtLetters& dealt,
                         std::span<const std::string> played_words,
                         const ColumnCounts& column_counts);

}  // namespace gramble
