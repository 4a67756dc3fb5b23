#include "records/player_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "base/door_error.h"
#include "records_test_support.h"

namespace gramble {
namespace {

using namespace std::string_literals;
using gramble::testing::FindOrStart;
using gramble::testing::kJune15;
using gramble::testing::Player;
using PlayerFileTest = gramble::testing::PlayerDirTest;

std::string Bytes(const PlayerRecord& record) { return PackPlayerRecord(record); }

TEST_F(PlayerFileTest, CountsCompleteRecordsOnly) {
  const struct {
    std::size_t size;
    int count;
  } cases[] = {{0, 0}, {132, 0}, {133, 1}, {266, 2}, {266 + 10, 2}, {1330, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    WritePlayerBytes(std::string(c.size, 'z'));
    EXPECT_EQ(PlayerCount(OpenPlayerFile(dir_)), c.count);
  }
}

TEST_F(PlayerFileTest, RecordNumbersOutsideTheFileAreRefused) {
  WritePlayerBytes(Pack({Player("ANN"), Player("BOB")}) + "0123456789");
  const PlayerFile file = OpenPlayerFile(dir_);
  const struct {
    const char* name;
    std::function<void()> call;
    int error;
  } cases[] = {
      {"read record 0", [&] { ReadPlayer(file, 0); }, kErrBadRecordNumber},
      {"read the partial record", [&] { ReadPlayer(file, 3); }, kErrInputPastEnd},
      {"read beyond it", [&] { ReadPlayer(file, 9); }, kErrInputPastEnd},
      {"write record 0", [&] { WritePlayer(file, 0, Player("X")); }, kErrBadRecordNumber},
      {"write leaving a hole", [&] { WritePlayer(file, 4, Player("X")); }, kErrBadRecordNumber},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no failure";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(failure.Number(), c.error);
    }
  }
  EXPECT_EQ(ReadPlayer(file, 2).Name, "BOB");
  EXPECT_EQ(PlayerBytes(), Pack({Player("ANN"), Player("BOB")}) + "0123456789");
}

TEST_F(PlayerFileTest, AMissingDirectoryIsAFileError) {
  try {
    OpenPlayerFile(dir_ / "missing");
    FAIL() << "opened";
  } catch (const DoorFailure& failure) {
    EXPECT_EQ(failure.Number(), kErrFileNotFound);
    EXPECT_EQ(failure.Place(), kPlaceOpenShared);
  }
}

TEST_F(PlayerFileTest, TheFirstPlayerBecomesRecordOne) {
  const std::string expected_bytes = "06" + "SMITH"s + std::string(25, ' ') + std::string(8, '\0') +
                                     "\x01\0"s + "06-15-95" + "\x01\0"s + "Y" +
                                     std::string(80, '\0');
  const struct {
    const char* name;
    bool exists;
    std::string bytes;
  } cases[] = {
      {"missing file", false, ""},
      {"empty file", true, ""},
      {"only a partial record", true, std::string(50, '\xFF')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(PlayerPath());
    if (c.exists) WritePlayerBytes(c.bytes);

    const FoundPlayer found = FindOrStart(dir_, "Smith", kJune15);

    EXPECT_TRUE(found.created);
    EXPECT_FALSE(found.closed_month);
    EXPECT_EQ(found.record_number, 1);
    EXPECT_EQ(Bytes(found.record), expected_bytes);
    EXPECT_EQ(PlayerBytes(), expected_bytes);
  }
}

TEST_F(PlayerFileTest, AnAppendOverwritesAPartialRecordAndNothingElse) {
  const std::string two = Pack({Player("ANN"), Player("BOB")});
  WritePlayerBytes(two + "0123456789");

  const FoundPlayer found = FindOrStart(dir_, "carl", kJune15);

  EXPECT_EQ(found.record_number, 3);
  EXPECT_EQ(PlayerBytes(), two + Bytes(NewPlayerRecord("CARL", kJune15)));
}

TEST_F(PlayerFileTest, TheFirstRecordOfTheNameIsFound) {
  WritePlayers({Player("ANN"), Player("Smith", "06", "06-14-95", 10), Player("SMITH"),
                Player("JOHN SMITH")});
  const std::string before = PlayerBytes();
  const struct {
    const char* asked;
    int record_number;
  } cases[] = {{"SMITH", 2}, {"smith", 2}, {"Smith     ", 2}, {"ann", 1}, {"john smith", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const FoundPlayer found = FindOrStart(dir_, c.asked, kJune15);
    EXPECT_FALSE(found.created);
    EXPECT_EQ(found.record_number, c.record_number);
    EXPECT_EQ(Bytes(found.record),
              before.substr((c.record_number - 1) * kPlayerRecordSize, kPlayerRecordSize));
  }
  EXPECT_EQ(PlayerBytes(), before);  // finding writes nothing

  const FoundPlayer other = FindOrStart(dir_, " SMITH", kJune15);
  EXPECT_TRUE(other.created);
  EXPECT_EQ(other.record_number, 5);
}

TEST_F(PlayerFileTest, ANameLongerThanARecordHoldsIsFoundAgain) {
  const std::string name = "BARTHOLOMEW MONTGOMERY-FITZWILLIAM THE THIRD";
  const FoundPlayer first = FindOrStart(dir_, name, kJune15);
  const FoundPlayer again = FindOrStart(dir_, name, kJune15);
  EXPECT_EQ(first.record.Name, name.substr(0, 30));
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.record_number, 1);
  EXPECT_EQ(Players().size(), 1u);
}

TEST_F(PlayerFileTest, TheCountedGameStartIsWrittenBack) {
  const struct {
    const char* name;
    std::function<void(PlayerRecord&)> count;
  } cases[] = {
      {"second game today",
       [](PlayerRecord& r) {
         ++r.GamesToday;
         ++r.Plays;
       }},
      {"first game of a new day",
       [](PlayerRecord& r) {
         ++r.Plays;
         r.LastPlayDate = "06-15-95";
         r.GamesToday = 1;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRecord smith = Player("SMITH", "06", "06-14-95", 77);
    smith.Reserved = "left by someone"s + std::string(65, '\x01');
    WritePlayers({Player("ANN"), smith, Player("BOB")});
    const std::string before = PlayerBytes();

    FoundPlayer found = FindOrStart(dir_, "SMITH", kJune15);
    ASSERT_EQ(found.record_number, 2);
    c.count(found.record);
    EXPECT_TRUE(WriteBackPlayer(dir_, found.record_number, found.record));

    EXPECT_EQ(PlayerBytes(), before.substr(0, 133) + Bytes(found.record) + before.substr(266));
    const FoundPlayer next = FindOrStart(dir_, "SMITH", kJune15);
    EXPECT_EQ(Bytes(next.record), Bytes(found.record));
  }
}

// Another node finishes a game of the same player between this node's lookup and its write-back
// of the counted start: the write-back keeps that game's points.
TEST_F(PlayerFileTest, AWriteBackKeepsPointsAddedSinceTheLookup) {
  WritePlayers({Player("ANN"), Player("SMITH", "06", "06-14-95", 77)});
  FoundPlayer found = FindOrStart(dir_, "SMITH", kJune15);
  ASSERT_EQ(found.record_number, 2);
  EXPECT_EQ(AddGamePoints(dir_, "SMITH", 300).score, 377);

  ++found.record.Plays;
  EXPECT_TRUE(WriteBackPlayer(dir_, found.record_number, found.record));
  EXPECT_EQ(Players()[1].Score, 377);
  EXPECT_EQ(Players()[1].Plays, found.record.Plays);
}

// The file was deleted and started again by another node between the lookup and the write.
TEST_F(PlayerFileTest, AWriteBackIntoAResetFileWritesNothing) {
  const struct {
    const char* name;
    std::vector<PlayerRecord> reset_file;
  } cases[] = {
      {"another player at that number", {Player("NEW1"), Player("NEW2"), Player("NEW3")}},
      {"fewer records than that", {Player("NEW1")}},
      {"nobody yet", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WritePlayers({Player("ANN"), Player("BOB"), Player("SMITH")});
    FoundPlayer found = FindOrStart(dir_, "SMITH", kJune15);
    ASSERT_EQ(found.record_number, 3);
    WritePlayers(c.reset_file);
    const std::string reset = PlayerBytes();

    ++found.record.Plays;
    EXPECT_FALSE(WriteBackPlayer(dir_, found.record_number, found.record));
    EXPECT_EQ(PlayerBytes(), reset);
  }
}

TEST_F(PlayerFileTest, AGamesPointsAreAddedToEveryRecordOfTheName) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double stored;
    double points;
    double after;
  } cases[] = {
      {"a game", 10, 1234.5, 1244.5},
      {"no points", 10, 0, 10},
      {"a stored score that is not a number", nan, 300, 300},
      {"an infinite stored score", infinity, 300, 300},
      {"a negative stored score", -250, 100, 0},
      {"points that are not a number", 10, nan, 10},
      {"points that would go below 0", 10, -50, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRecord smith = Player("SMITH", "06", "06-14-95", c.stored);
    smith.Reserved = std::string(80, '\x7F');
    smith.UseColor = "N";
    PlayerRecord duplicate = Player("smith  ", "05", "05-01-95", 20);
    const std::vector<PlayerRecord> before = {Player("ANN", "06", "06-14-95", 5), smith,
                                              Player("SMITHY", "06", "06-14-95", 7), duplicate};
    WritePlayers(before);

    const SavedScore saved = AddGamePoints(dir_, "Smith", c.points);

    EXPECT_EQ(saved.records, 2);
    EXPECT_EQ(saved.score, c.after);
    std::vector<PlayerRecord> expected = before;
    expected[1].Score = c.after;
    expected[3].Score = std::max(20 + (std::isnan(c.points) ? 0 : c.points), 0.0);
    EXPECT_EQ(PlayerBytes(), Pack(expected));
  }
}

TEST_F(PlayerFileTest, SavingTheScoreOfNobodyInTheFileWritesNothing) {
  WritePlayers({Player("ANN"), Player("BOB")});
  const std::string before = PlayerBytes() + "partial";
  WritePlayerBytes(before);
  EXPECT_EQ(AddGamePoints(dir_, "CARL", 99).records, 0);
  EXPECT_EQ(PlayerBytes(), before);
}

TEST_F(PlayerFileTest, ToggleColorTwiceRestoresTheChoice) {
  const struct {
    bool color_on;
    const char* use_color;
    bool toggled_on;
    const char* toggled_use;
  } cases[] = {{true, "Y", false, "N"}, {false, "N", true, "Y"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.use_color);
    PlayerRecord smith = Player("SMITH");
    smith.UseColor = c.use_color;
    WritePlayers({Player("ANN"), smith});
    const std::string before = PlayerBytes();
    int record_number = 2;
    bool color_on = c.color_on;

    EXPECT_TRUE(ToggleColor(dir_, record_number, "SMITH", color_on));
    EXPECT_EQ(color_on, c.toggled_on);
    EXPECT_EQ(Players()[1].UseColor, c.toggled_use);
    EXPECT_EQ(Players()[0].UseColor, "Y");

    EXPECT_TRUE(ToggleColor(dir_, record_number, "SMITH", color_on));
    EXPECT_EQ(color_on, c.color_on);
    EXPECT_EQ(record_number, 2);
    EXPECT_EQ(PlayerBytes(), before);
  }
}

// Another node's month change reset the file since the player was found at record 1.
TEST_F(PlayerFileTest, ToggleColorAfterAResetFindsThePlayerAgain) {
  WritePlayers({Player("OTHER"), Player("ANN"), Player("SMITH")});
  int record_number = 1;
  bool color_on = true;

  EXPECT_TRUE(ToggleColor(dir_, record_number, "SMITH", color_on));

  EXPECT_EQ(record_number, 3);
  EXPECT_FALSE(color_on);
  PlayerRecord smith = Player("SMITH");
  smith.UseColor = "N";
  EXPECT_EQ(PlayerBytes(), Pack({Player("OTHER"), Player("ANN"), smith}));
}

TEST_F(PlayerFileTest, ToggleColorOfAPlayerNoLongerInTheFileOnlyTogglesTheSession) {
  WritePlayers({Player("OTHER")});
  int record_number = 1;
  bool color_on = false;

  EXPECT_FALSE(ToggleColor(dir_, record_number, "SMITH", color_on));

  EXPECT_EQ(record_number, 0);
  EXPECT_TRUE(color_on);
  EXPECT_EQ(PlayerBytes(), Pack({Player("OTHER")}));
}

// A file some other program wrote into: every operation works around such records and leaves
// their bytes alone.
TEST_F(PlayerFileTest, StrangeRecordsAreKeptByteForByte) {
  const std::string name = "\x01\x02\x1B[2J\x07\r\n"s + std::string(22, '\0');
  std::string control = "06" + name;
  control += std::string(kPlayerRecordSize - control.size(), '\x1A');
  const std::string zeros(kPlayerRecordSize, '\0');
  const std::string bob = Bytes(Player("BOB"));
  WritePlayerBytes(control + zeros + bob + "tail");

  const FoundPlayer found = FindOrStart(dir_, "BOB", kJune15, MonthRule::kKeep);
  EXPECT_EQ(found.record_number, 3);
  EXPECT_EQ(AddGamePoints(dir_, "BOB", 5).records, 1);
  int record_number = 3;
  bool color_on = true;
  EXPECT_TRUE(ToggleColor(dir_, record_number, "BOB", color_on));
  const FoundPlayer carl = FindOrStart(dir_, "CARL", kJune15, MonthRule::kKeep);
  EXPECT_EQ(carl.record_number, 4);

  const std::string after = PlayerBytes();
  ASSERT_EQ(after.size(), 4 * kPlayerRecordSize);
  EXPECT_EQ(after.substr(0, 2 * kPlayerRecordSize), control + zeros);
  EXPECT_EQ(Players()[2].Score, 5);

  // The control-character name is a name like any other.
  EXPECT_EQ(FindOrStart(dir_, name, kJune15, MonthRule::kKeep).record_number, 1);
  EXPECT_EQ(AddGamePoints(dir_, name, 1).records, 1);
  const std::string saved = PlayerBytes();
  EXPECT_EQ(saved.substr(0, 32), control.substr(0, 32));
  EXPECT_EQ(UnpackPlayerRecord(saved).Score, 1);
  EXPECT_EQ(saved.substr(40), control.substr(40) + after.substr(kPlayerRecordSize));
}

TEST_F(PlayerFileTest, OnlyRecordOneOfAnEarlierMonthClosesTheMonth) {
  const struct {
    const char* name;
    std::vector<PlayerRecord> file;
    bool enabled;
    bool closes;
  } cases[] = {
      {"record 1 of May", {Player("ANN", "05", "05-30-95"), Player("BOB")}, true, true},
      {"record 1 of last June", {Player("ANN", "06", "06-30-94"), Player("BOB")}, true, true},
      {"record 1 of this June", {Player("ANN"), Player("BOB")}, true, false},
      {"only record 2 of May", {Player("ANN"), Player("BOB", "05", "05-30-95")}, true, false},
      {"May, the change disabled", {Player("ANN", "05", "05-30-95"), Player("BOB")}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WritePlayers(c.file);
    const std::string before = PlayerBytes();
    int runs = 0;
    int count_seen = 0;
    std::string first_seen;
    // Reads the old month as the maintenance would, under a guard of its own; leaves the
    // deletion to the new month's start.
    const auto close = [&] {
      ++runs;
      const PlayerFileGuard guard(PlayerLockFilePath(dir_), PlayerFileGuard::Mode::kShared);
      const PlayerFile file = OpenPlayerFile(dir_);
      count_seen = PlayerCount(file);
      first_seen = ReadPlayer(file, 1).Name;
    };

    const FoundPlayer found =
        FindOrStart(dir_, "CARL", kJune15, c.enabled ? MonthRule::kClose : MonthRule::kKeep, close);

    EXPECT_TRUE(found.created);
    EXPECT_EQ(found.closed_month, c.closes);
    EXPECT_EQ(runs, c.closes ? 1 : 0);
    if (c.closes) {
      EXPECT_EQ(count_seen, 2);
      EXPECT_EQ(first_seen, "ANN");
      EXPECT_EQ(found.record_number, 1);
      EXPECT_EQ(PlayerBytes(), Bytes(NewPlayerRecord("CARL", kJune15)));
    } else {
      EXPECT_EQ(found.record_number, 3);
      EXPECT_EQ(PlayerBytes(), before + Bytes(NewPlayerRecord("CARL", kJune15)));
    }
    EXPECT_TRUE(std::filesystem::exists(Path(kPlayerLockFileName)));
  }
}

TEST_F(PlayerFileTest, ThePlayerFoundAtRecordOneOfAnEarlierMonthStartsTheNewMonth) {
  WritePlayers({Player("SMITH", "05", "05-30-95", 900), Player("BOB")});
  int runs = 0;
  const FoundPlayer found = FindOrStart(dir_, "SMITH", kJune15, MonthRule::kClose, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(found.created);
  EXPECT_EQ(found.record.Score, 0);
  EXPECT_EQ(PlayerBytes(), Bytes(NewPlayerRecord("SMITH", kJune15)));
}

// A month change dropped before the new month starts (its close failed) keeps the old month's
// file as it was and lets the other nodes in; the next lookup finds the month change again.
TEST_F(PlayerFileTest, AMonthChangeLetGoLeavesTheMonthForTheNextLookup) {
  WritePlayers({Player("ANN", "05", "05-30-95"), Player("BOB")});
  const std::string before = PlayerBytes();
  {
    const PlayerLookup lookup = FindOrCreatePlayer(dir_, "CARL", kJune15, MonthRule::kClose);
    ASSERT_TRUE(std::holds_alternative<MonthChange>(lookup));
  }
  EXPECT_EQ(PlayerBytes(), before);
  // Another node gets the player file, and the month change with it.
  const pid_t node = gramble::testing::Spawn([&] {
    const PlayerLookup lookup = FindOrCreatePlayer(dir_, "DAVE", kJune15, MonthRule::kClose);
    return std::holds_alternative<MonthChange>(lookup) ? 0 : 1;
  });
  EXPECT_EQ(gramble::testing::ExitCodeOf(node), 0);
  EXPECT_EQ(PlayerBytes(), before);

  PlayerLookup again = FindOrCreatePlayer(dir_, "CARL", kJune15, MonthRule::kClose);
  ASSERT_TRUE(std::holds_alternative<MonthChange>(again));
  const FoundPlayer found = std::get<MonthChange>(again).StartNewMonth();
  EXPECT_TRUE(found.closed_month);
  EXPECT_EQ(found.record_number, 1);
  EXPECT_EQ(PlayerBytes(), Bytes(NewPlayerRecord("CARL", kJune15)));
}

TEST_F(PlayerFileTest, AnExclusiveGuardInsideASharedOneIsRefused) {
  const PlayerFileGuard shared(PlayerLockFilePath(dir_), PlayerFileGuard::Mode::kShared);
  EXPECT_THROW(PlayerFileGuard(PlayerLockFilePath(dir_), PlayerFileGuard::Mode::kExclusive),
               std::logic_error);
  // The shared guard is still held and still nests.
  EXPECT_NO_THROW(AddGamePoints(dir_, "ANN", 1));
}

}  // namespace
}  // namespace gramble
