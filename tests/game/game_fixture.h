// A game on a kit of fakes, in a temporary working directory with a small dictionary.
#pragma once

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "records/player_file.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace gramble::testing {

// brimlow.dic and BRIMLOW.DIX in dir for the words.
inline void WriteDictionary(const std::string& dir, std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  std::ofstream dic(dir + "/brimlow.dic", std::ios::binary);
  for (auto word : words) {
    word.resize(7, ' ');
    dic << word;
  }
  std::ofstream dix(dir + "/BRIMLOW.DIX", std::ios::binary);
  std::size_t record = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    while (record < words.size() && words[record][0] < letter) ++record;
    dix << record + 1 << "\r\n";
  }
  dix << words.size() + 1 << "\r\n";
}

class GameTest : public KitTest {
 protected:
  using KitTest::KitTest;

  void SetUp() override {
    KitTest::SetUp();
    WriteDictionary(dir.Path(), {"ANT", "NAT", "TAN", "CAT", "DOGS", "TEN", "NET", "ACT"});
    game.Dir = dir.Path();
    UseConfig({});
    game.PlayerName = ChoosePlayerName(game.config, caller);
    game.MinutesAllowed = 60;
    game.StartMinute = CurrentMinute(kit);
    game.Index = LoadDictionaryIndex(dir.Path("BRIMLOW.DIX"));
    game.Words = LoadDictionary(dir.Path("brimlow.dic"));
    SetLetters("CATNODGSETXYZQW");
  }

  // The default configuration with some lines replaced.
  void UseConfig(std::initializer_list<std::pair<int, std::string>> changes) {
    auto lines = DefaultGameConfigLines();
    for (const auto& [line, text] : changes) lines[static_cast<std::size_t>(line - 1)] = text;
    ConfigFile file{std::vector<std::string>(lines.begin(), lines.end())};
    game.config = ReadGameConfigLines(file);
    DecodeGameConfig(game.config);
  }

  void SetLetters(const std::string& letters) {
    std::copy_n(letters.begin(), kDealtLetterCount, game.Letters.begin());
  }

  PlayDay Today() {
    const LocalTime now = clock.Now();
    return {now.year, now.month, now.day};
  }

  // The player's record as the file holds it now.
  PlayerRecord Record(int n = 1) {
    const PlayerFile file = OpenPlayerFile(dir.Path());
    return ReadPlayer(file, n);
  }

  void WriteRecord(const PlayerRecord& record) {
    const PlayerFile file = OpenPlayerFile(dir.Path());
    WritePlayer(file, PlayerCount(file) + 1, record);
  }

  TempDir dir;
  Game game{kit};
};

}  // namespace gramble::testing
