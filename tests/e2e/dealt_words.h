// What a game started at a known second deals, and words of the shipped dictionary to play
// with it: the end-to-end runs fix the door's clock with faketime and play these.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/letters.h"
#include "game/word_rules.h"

namespace gramble::testing {

inline DealtLetters LettersOfSecond(int second) {
  LetterGenerator generator;
  SeedLetterGenerator(generator, second);
  return DealLetters(generator);
}

inline std::string Spaced(const DealtLetters& letters) {
  std::string text;
  for (char c : letters) text += std::string(1, c) + " ";
  text.pop_back();
  return text;
}

// The first words of the shipped dictionary that the letters can make, of different lengths.
inline std::vector<std::string> WordsFor(const DealtLetters& letters) {
  std::ifstream dic(std::string(GRAMBLE_DATA_DIR) + "/brimlow.dic", std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(dic)), {});
  std::vector<std::string> words;
  std::vector<std::size_t> lengths;
  for (std::size_t at = 0; at + 7 <= data.size() && words.size() < 2; at += 7) {
    std::string word = data.substr(at, 7);
    word.erase(word.find_last_not_of(' ') + 1);
    const WordCheck check = CheckWordRules(word, letters, {}, ColumnCounts{});
    if (check.verdict != WordVerdict::kLookUp) continue;
    if (!lengths.empty() && lengths[0] == word.size()) continue;
    words.push_back(word);
    lengths.push_back(word.size());
  }
  return words;
}

inline int Score(const std::string& word) {
  int score = 0;
  for (char c : word) score += static_cast<unsigned char>(c);
  return score;
}

}  // namespace gramble::testing
