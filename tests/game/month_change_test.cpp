// The month change as a game start shows it: the notice that stays for three seconds while the
// month closes, and no notice when the MonthlyMaintenance setting is "N".
#include <gtest/gtest.h>

#include <filesystem>

#include "game/game.h"
#include "game_fixture.h"
#include "records/player_file.h"

namespace gramble {
namespace {

class MonthChangeScreenTest : public testing::GameTest {
 protected:
  // May's best player, in a file the June game start finds ended.
  void WriteMay() {
    PlayerRecord winner = NewPlayerRecord("SMITH", {2026, 5, 30});
    winner.Score = 1234;
    WriteRecord(winner);
  }
};

TEST_F(MonthChangeScreenTest, TheNoticeStaysWhileTheMonthCloses) {
  WriteMay();
  const std::int64_t waited_before = clock.waited_ms;
  const FoundPlayer found = FindOrCreateGamePlayer(game, Today());

  EXPECT_TRUE(found.closed_month);
  EXPECT_EQ(found.record_number, 1);
  EXPECT_EQ(Record().Name, found.record.Name);
  EXPECT_EQ(Record().Month, "06");
  EXPECT_TRUE(std::filesystem::exists(dir.Path("BRMHOF.ASC")));

  // The notice stays on the screen for the game to replace, after its three seconds.
  EXPECT_GE(clock.waited_ms - waited_before, 3000);
  EXPECT_EQ(Row(11).substr(18, 43), "Performing Monthly Hall of Fame Maintenance");
  EXPECT_EQ(Row(13).substr(30, 21), "- One Moment Please -");
  EXPECT_EQ(At(11, 19).attr, MakeAttribute(7, 1));
  EXPECT_EQ(At(9, 16).ch, 201);
  EXPECT_EQ(At(9, 64).ch, 187);
  EXPECT_EQ(At(15, 16).ch, 200);
  EXPECT_EQ(At(15, 64).ch, 188);
  EXPECT_EQ(At(12, 16).ch, 186);
  EXPECT_EQ(At(9, 16).attr, MakeAttribute(14, 1));
  EXPECT_EQ(At(10, 17).ch, 176);
  EXPECT_EQ(At(10, 17).attr, MakeAttribute(1, 1));
  EXPECT_EQ(At(16, 66).ch, ' ');  // no shadow
}

TEST_F(MonthChangeScreenTest, SwitchedOffNoNoticeAndNoWait) {
  game.config.MonthlyMaintenance = "N";
  WriteMay();
  const std::int64_t waited_before = clock.waited_ms;
  const FoundPlayer found = FindOrCreateGamePlayer(game, Today());

  EXPECT_FALSE(found.closed_month);
  EXPECT_EQ(found.record_number, 2);
  EXPECT_EQ(Record().Name, "SMITH");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("BRMHOF.ASC")));
  EXPECT_EQ(Row(11), std::string(80, ' '));
  EXPECT_EQ(clock.waited_ms, waited_before);
}

}  // namespace
}  // namespace gramble
