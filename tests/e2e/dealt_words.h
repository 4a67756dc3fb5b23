// What a game started at a known second deals, and words of the shipped dictionary to play
// with it: the end-to-end runs fix the door's clock with faketime and play these.
#pragma once

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doorkit/console/virtual_screen.h"
#include "game/letters.h"
#include "game/word_rules.h"
#include "tests/e2e/door_process.h"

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

// Reads until the board lists word in its length's column, which it does once the word is
// scored and the door waits for the next: the echo of the typing alone is no answer. True when
// it came before timeout_ms.
inline bool ReadUntilListed(DoorProcess& door, const std::string& word, int timeout_ms = 10000) {
  constexpr int kFirstListRow = 4;
  constexpr int kLastListRow = 20;
  const std::size_t column = (word.size() - 3) * 10 + 2;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    VirtualScreen screen;
    screen.Write(door.Received());
    for (int row = kFirstListRow; row <= kLastListRow; ++row) {
      if (screen.RowText(row).compare(column, word.size(), word) == 0) return true;
    }
    door.ReadUntil("\x01", 50);  // more of the frame, or a little later
  }
  return false;
}

// Types word and ENTER on the board, then ReadUntilListed.
inline bool PlayWord(DoorProcess& door, const std::string& word, int timeout_ms = 10000) {
  door.Type(word + "\r");
  return ReadUntilListed(door, word, timeout_ms);
}

}  // namespace gramble::testing
