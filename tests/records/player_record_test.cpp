#include "records/player_record.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace gramble {
namespace {

using namespace std::string_literals;

TEST(PlayerRecordTest, FieldsSitAtTheirOffsets) {
  PlayerRecord record;
  record.Month = "05";
  record.Name = "SMITH";
  record.Score = 1234.5;
  record.Plays = 300;
  record.LastPlayDate = "05-31-95";
  record.GamesToday = -2;
  record.UseColor = "N";
  record.Reserved = "kept";

  const std::string expected = "05" + "SMITH"s + std::string(25, ' ') + "\0\0\0\0\0\x4A\x93\x40"s +
                               "\x2C\x01" + "05-31-95" + "\xFE\xFF" + "N" + "kept" +
                               std::string(76, '\0');
  EXPECT_EQ(PackPlayerRecord(record), expected);
}

TEST(PlayerRecordTest, TextsLongerThanTheirFieldsAreCut) {
  PlayerRecord record;
  record.Name = std::string(30, 'A') + "BEYOND";
  record.UseColor = "YES";
  const PlayerRecord back = UnpackPlayerRecord(PackPlayerRecord(record));
  EXPECT_EQ(back.Name, std::string(30, 'A'));
  EXPECT_EQ(back.UseColor, "Y");
}

// Whatever a file holds comes back byte for byte when the record is written again.
TEST(PlayerRecordTest, AnyBytesRoundTrip) {
  std::mt19937 random(1995);
  std::string noise(kPlayerRecordSize, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string control_name = "06" + "\x01\x02\x1B[2J\x07\r\n\t\x7F"s + std::string(20, '\0');
  control_name += std::string(kPlayerRecordSize - control_name.size(), ' ');
  std::string blanks_inside = "06" + "  A  B  "s + std::string(22, ' ') + "\0 "s;
  blanks_inside += std::string(kPlayerRecordSize - blanks_inside.size(), '\0');

  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"zero bytes", std::string(kPlayerRecordSize, '\0')},
      {"all 0xFF, a NaN score", std::string(kPlayerRecordSize, '\xFF')},
      {"all blanks", std::string(kPlayerRecordSize, ' ')},
      {"a name of control characters", control_name},
      {"blanks inside texts", blanks_inside},
      {"random bytes", noise},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.bytes.size(), kPlayerRecordSize);
    EXPECT_EQ(PackPlayerRecord(UnpackPlayerRecord(c.bytes)), c.bytes);
  }
}

TEST(PlayerRecordTest, NamesMatchWhateverTheCaseAndTrailingBlanks) {
  const std::string thirty(30, 'Q');
  const struct {
    std::string a;
    std::string b;
    bool same;
  } cases[] = {
      {"SMITH", "smith", true},
      {"John Smith", "JOHN SMITH      ", true},
      {"SMITH", "SMITH" + std::string(25, ' '), true},
      {"", "     ", true},
      {thirty + "X", thirty + "Y", true},  // a record keeps 30 characters
      {" SMITH", "SMITH", false},
      {"SMITH", "SMITHS", false},
      {"JOHN  SMITH", "JOHN SMITH", false},
      {"SMITH\t", "SMITH", false},
      {"SMITH\0"s, "SMITH", false},
      {"\x84", "\x8E", false},  // only a-z change case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.a + "' and '" + c.b + "'");
    EXPECT_EQ(SamePlayerName(c.a, c.b), c.same);
    PlayerRecord record;
    record.Name = c.a;
    EXPECT_EQ(RecordHasName(PackPlayerRecord(record), PlayerNameKey(c.b)), c.same);
  }
}

// What other callers see of a text from a shared file: its printable bytes, fitted to the field.
TEST(PlayerRecordTest, ShownTextsKeepOnlyPrintableBytesFittedToTheirField) {
  const struct {
    const char* name;
    std::string text;
    std::size_t width;
    std::string shown;
  } cases[] = {
      {"printable, shorter", "ANN", 5, "ANN  "},
      {"printable, longer", "ANNABEL", 5, "ANNAB"},
      {"the code page's letters and signs", "\x80\x9b\xfe", 4, "\x80\x9b\xfe "},
      {"control bytes dropped", "A\x07N\x1b[2JN", 8, "AN[2JN  "},
      {"DEL, 255 and NUL dropped", std::string("A\x7f\xffN\0N", 6), 4, "ANN "},
      {"later bytes move up into the field",
       "\x1b\x1b\x1b"
       "ABCDEF",
       4, "ABCD"},
      {"a control byte past the field", "ABCD\x07", 4, "ABCD"},
      {"nothing printable", "\x01\x02", 3, "   "},
      {"a long text, DEL in its second eight", "ABCDEFGHI\x7fJKLMNOPQRSTUVWXYZ0123", 30,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
      {"a long text, 255 in its third eight", "ABCDEFGHIJKLMNOPQRST\xffUVWXYZ0123", 30,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
      {"a long text, 31 and 128 to 254 around it",
       "\x80\xa0\xfe ABCDEFGH\x1f"
       "ABCDEFGHIJKLMNOPQ",
       30, "\x80\xa0\xfe ABCDEFGHABCDEFGHIJKLMNOPQ "},
      {"a long printable text", std::string(30, '~'), 30, std::string(30, '~')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shown(c.text, c.width), c.shown);
    std::string appended = "x";
    AppendShown(appended, c.text, c.width);
    EXPECT_EQ(appended, "x" + c.shown);
  }
}

TEST(PlayerRecordTest, TodayInTheRecordsForms) {
  EXPECT_EQ(MonthText({1995, 6, 5}), "06");
  EXPECT_EQ(DateText({1995, 6, 5}), "06-05-95");
  EXPECT_EQ(DateText({2000, 12, 31}), "12-31-00");
  EXPECT_EQ(DateText({2009, 1, 1}), "01-01-09");
}

TEST(PlayerRecordTest, MonthHasChangedWhenRecordOnesMonthOrYearIsNotTodays) {
  const struct {
    const char* name;
    std::string month;
    std::string last_play;
    PlayDay today;
    bool changed;
  } cases[] = {
      {"same month", "06", "06-14-95", {1995, 6, 15}, false},
      {"next month", "05", "05-31-95", {1995, 6, 1}, true},
      {"December to January", "12", "12-31-95", {1996, 1, 1}, true},
      {"untouched for twelve months", "06", "06-14-94", {1995, 6, 15}, true},
      // A damaged record 1 must not cost the month's players their records.
      {"month without its leading zero", "6", "06-14-95", {1995, 6, 15}, false},
      {"month out of range", "13", "13-14-95", {1995, 6, 15}, false},
      {"zero bytes", "\0\0"s, "\0\0\0\0\0\0\0\0"s, {1995, 6, 15}, false},
      {"a date that is not one, same month", "06", "garbage", {1995, 6, 15}, false},
      {"a date that is not one, other month", "05", "garbage", {1995, 6, 15}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRecord first;
    first.Month = c.month;
    first.LastPlayDate = c.last_play;
    EXPECT_EQ(MonthHasChanged(first, c.today), c.changed);
  }
}

}  // namespace
}  // namespace gramble
