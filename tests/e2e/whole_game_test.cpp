// A whole game through the built door in a LOCAL session, with the clock fixed by faketime so
// the letters of the game are known: words typed, then the board and the player file checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "doorkit/console/virtual_screen.h"
#include "records/player_record.h"
#include "tests/e2e/dealt_words.h"
#include "tests/e2e/door_process.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

using testing::LettersOfSecond;
using testing::Score;
using testing::Spaced;
using testing::WordsFor;

TEST(WholeGame, LocalGameWithAFixedClock) {
  if (!testing::FaketimeInstalled()) GTEST_SKIP() << "faketime is not installed";
  gramble::testing::TempDir dir;
  gramble::testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir.Path(), "/bbs/DOOR.SYS", "Local");
  // A plain-ASCII sysop terminal, so that every cell of the mirror is one byte.
  std::vector<std::string> env = testing::FaketimeEnvironment("@2026-06-15 12:00:30");
  env.push_back("LANG=C");
  gramble::testing::DoorProcess door(GRAMBLE_BINARY, {"GRAMBLE.CFG", "LOCAL"}, dir.Path(),
                                     gramble::testing::DoorProcess::Line::kConsole, env);
  ASSERT_TRUE(door.Answer("Instructions?", "n\r"));
  ASSERT_TRUE(door.ReadPrompt("Option:"));

  // The door seeded its letters in the second it started, the first or a later one on a busy
  // machine. The mirror sends only the cells that change, so the board is read off a screen of
  // our own.
  std::vector<DealtLetters> seeded;
  for (int second = 30; second < 60; ++second) seeded.push_back(LettersOfSecond(second));
  const DealtLetters* letters = nullptr;
  for (int tries = 0; tries < 40 && letters == nullptr; ++tries) {
    VirtualScreen screen;
    screen.Write(door.Received());
    for (const auto& candidate : seeded) {
      if (screen.RowText(21).find(Spaced(candidate)) != std::string::npos) letters = &candidate;
    }
    door.ReadUntil("\x01", 50);  // a little more of the frame
  }
  ASSERT_NE(letters, nullptr);

  const std::vector<std::string> words = WordsFor(*letters);
  ASSERT_EQ(words.size(), 2u);
  // The mirror sends only the cells that change, so the prompt is not sent again: the board is
  // waiting once the word played is listed.
  for (const auto& word : words) ASSERT_TRUE(testing::PlayWord(door, word));
  const int expected = Score(words[0]) + Score(words[1]);
  door.Type("q\r");
  ASSERT_TRUE(door.ReadPrompt("Another"));

  // The board as the sysop's terminal shows it.
  VirtualScreen screen;
  screen.Write(door.Received());
  const int word_column[] = {3, 13, 22, 32, 42};
  for (const auto& word : words) {
    SCOPED_TRACE(word);
    const int col = word_column[word.size() - 3];
    EXPECT_EQ(screen.RowText(5).substr(static_cast<std::size_t>(col - 1), word.size()), word);
  }
  EXPECT_EQ(screen.RowText(9).substr(57, 5),
            std::string(5 - std::to_string(expected).size(), ' ') + std::to_string(expected));
  EXPECT_NE(screen.RowText(21).find(Spaced(*letters)), std::string::npos);

  door.Type("n\r");
  // The month's top players, then the farewell.
  ASSERT_TRUE(door.Answer("Continue", "\r"));
  EXPECT_EQ(door.Wait(), 0);

  std::ifstream players(dir.Path("GRAMBLE.USR"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(players)), {});
  ASSERT_EQ(bytes.size(), kPlayerRecordSize);
  const PlayerRecord record = UnpackPlayerRecord(bytes);
  EXPECT_EQ(record.Name, "SYSOP");
  EXPECT_EQ(record.Month, "06");
  EXPECT_EQ(record.LastPlayDate, "06-15-26");
  EXPECT_DOUBLE_EQ(record.Score, expected);
  EXPECT_EQ(record.Plays, 1);
  EXPECT_EQ(record.GamesToday, 1);
  EXPECT_EQ(record.UseColor, "Y");
}

}  // namespace
}  // namespace gramble
