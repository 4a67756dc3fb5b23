// The message file: its record byte for byte, the text's wrapping, the choice of a record to
// save into, and marking a message read.
#include "records/message_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "records_test_support.h"

namespace gramble {
namespace {

using gramble::testing::Pad;

std::string LittleEndian(double value) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  std::string bytes;
  for (int i = 0; i < 8; ++i, bits >>= 8) bytes.push_back(static_cast<char>(bits & 0xFF));
  return bytes;
}

double CodeSum(const std::string& text) {
  double sum = 0;
  for (const char c : text) sum += static_cast<unsigned char>(c);
  return sum;
}

const MessageSender kSender{Pad("TEST CALLER", 30), "Test BBS", "06-15-2026"};

ComposedMessage To(const std::string& name, const std::string& subject,
                   const std::string& bbs = "Test BBS") {
  return {name, bbs, subject, "A MESSAGE FOR " + name};
}

class MessageFileTest : public gramble::testing::PlayerDirTest {
 protected:
  std::filesystem::path MessagePath() const { return Path(kMessageFileName); }
  std::string MessageBytes() const { return ReadFile(MessagePath()); }
  std::string Record(long long n) const {
    return MessageBytes().substr(static_cast<std::size_t>(n - 1) * kMessageRecordSize,
                                 kMessageRecordSize);
  }
  static std::string Packed(const ComposedMessage& message, std::int16_t deleted = 0) {
    MessageRecord record = MessageRecordOf(kSender, message);
    record.Deleted = deleted;
    return PackMessageRecord(record);
  }
};

TEST_F(MessageFileTest, ASavedMessageByteForByte) {
  // The sender's name as the session holds it, longer than a message's From field.
  const MessageSender sender{"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "Test BBS", "06-15-2026"};
  const ComposedMessage message{"SMITH", "Far BBS", "HELLO", "HI   THERE"};
  const std::string line1 = Pad("HI THERE ", 80);
  const double checksum = CodeSum(sender.PlayerName) + CodeSum(Pad("SMITH", 25)) +
                          CodeSum(Pad("HELLO", 35)) + CodeSum(line1);
  const std::string expected =
      std::string(2, '\0') + Pad("SMITH", 25) + "ABCDEFGHIJKLMNOPQRSTUVWXY" + "06-15-2026" +
      Pad("Test BBS", 35) + Pad("Far BBS", 35) + line1 + std::string(6 * 80, ' ') +
      std::string(241, '\0') + Pad("HELLO", 35) + LittleEndian(checksum) + std::string(15, ' ');
  ASSERT_EQ(expected.size(), kMessageRecordSize);

  EXPECT_EQ(SaveMessage(dir_, sender, message), 1);
  EXPECT_EQ(MessageBytes(), expected);
  EXPECT_EQ(MessageChecksum(sender.PlayerName, expected), checksum);
  const MessageRecord read = UnpackMessageRecord(expected);
  EXPECT_EQ(read.FromName, "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(read.Checksum, checksum);
}

TEST(WrapMessageTextTest, WholeWordsOnLinesShorterThanEighty) {
  const std::string word39(39, 'W');
  std::string long_words;  // 14 words of 39 characters: one word to a line
  for (int i = 0; i < 14; ++i) long_words += (i ? " " : "") + word39;
  std::string tens;  // 20 words of 9 characters: 7 to a line
  for (int i = 0; i < 20; ++i) tens += "ABCDEFGHI ";
  const std::string seven_tens = [] {
    std::string line;
    for (int i = 0; i < 7; ++i) line += "ABCDEFGHI ";
    return line;
  }();
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"several blanks between words", "HELLO    THERE   WORLD  ", {"HELLO THERE WORLD "}},
      {"nothing typed", "", {" "}},
      {"a leading blank", " HI", {" HI "}},
      {"an 81-character word", std::string(81, 'X'), {"", std::string(81, 'X') + " "}},
      {"short words",
       tens,
       {seven_tens, seven_tens,
        "ABCDEFGHI ABCDEFGHI ABCDEFGHI ABCDEFGHI "
        "ABCDEFGHI ABCDEFGHI "}},
      {"words past line 7", long_words, std::vector<std::string>(14, word39 + " ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WrapMessageText(c.text), c.lines);
  }
}

TEST_F(MessageFileTest, OnlySevenLinesOfEightyAreStored) {
  std::string long_words;
  for (int i = 0; i < 14; ++i) long_words += std::string(39, static_cast<char>('A' + i)) + " ";
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> stored;
  } cases[] = {
      {"an 81-character word",
       std::string(81, 'X'),
       {Pad("", 80), std::string(80, 'X'), Pad("", 80), Pad("", 80), Pad("", 80), Pad("", 80),
        Pad("", 80)}},
      {"the words of line 8 on are lost",
       long_words,
       {Pad(std::string(39, 'A') + " ", 80), Pad(std::string(39, 'B') + " ", 80),
        Pad(std::string(39, 'C') + " ", 80), Pad(std::string(39, 'D') + " ", 80),
        Pad(std::string(39, 'E') + " ", 80), Pad(std::string(39, 'F') + " ", 80),
        Pad(std::string(39, 'G') + " ", 80)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MessageRecord record = MessageRecordOf(kSender, {"SMITH", "Test BBS", "S", c.text});
    const MessageRecord stored = UnpackMessageRecord(PackMessageRecord(record));
    EXPECT_EQ(std::vector<std::string>(stored.Text.begin(), stored.Text.end()), c.stored);
  }
}

TEST_F(MessageFileTest, TheRecordsAddressedToAPlayerAtThisBbs) {
  const std::string bbs40 = "The Very Long Name Of The Test BBS, Node";
  const struct {
    const char* name;
    std::string to_name;
    std::string to_bbs;
    std::int16_t deleted;
    std::string player;
    std::string bbs;
    bool addressed;
  } cases[] = {
      {"the same name and BBS", "SMITH", "Test BBS", 0, "SMITH", "Test BBS", true},
      {"a 28-character name by its first 25", "ABCDEFGHIJKLMNOPQRSTUVWXY", "Test BBS", 0,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZAB", "Test BBS", true},
      {"a BBS name by its first 35", "SMITH", bbs40.substr(0, 35), 0, "SMITH", bbs40, true},
      {"letter case and blanks aside", "smith", "TEST BBS  ", 0, "Smith   ", "test bbs", true},
      {"read", "SMITH", "Test BBS", 1, "SMITH", "Test BBS", false},
      {"neither waiting nor read", "SMITH", "Test BBS", 2, "SMITH", "Test BBS", false},
      {"another BBS", "SMITH", "Far BBS", 0, "SMITH", "Test BBS", false},
      {"another name", "SMITHS", "Test BBS", 0, "SMITH", "Test BBS", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRecord record;
    record.Deleted = c.deleted;
    record.ToName = c.to_name;
    record.ToBbs = c.to_bbs;
    EXPECT_EQ(IsAddressedTo(PackMessageRecord(record), c.player, c.bbs), c.addressed);
  }
}

TEST_F(MessageFileTest, AMessageGoesIntoTheFirstRecordNotWaiting) {
  // A waiting message, a read one, a waiting one, one whose Deleted holds neither 0 nor 1, and a
  // partial record at the end.
  const std::string ann = Packed(To("ANN", "FIRST"));
  const std::string bob = Packed(To("BOB", "THIRD"));
  WriteFile(MessagePath(), ann + Packed(To("OLD", "READ"), 1) + bob + Packed(To("ODD", "ODD"), 7) +
                               std::string(500, '\x1b'));

  EXPECT_EQ(SaveMessage(dir_, kSender, To("CARL", "ONE")), 2);
  EXPECT_EQ(SaveMessage(dir_, kSender, To("DAVE", "TWO")), 4);
  EXPECT_EQ(SaveMessage(dir_, kSender, To("EVE", "THREE")), 5);
  EXPECT_EQ(SaveMessage(dir_, kSender, To("FRED", "FOUR")), 6);
  EXPECT_EQ(MessageBytes().size(), 6 * kMessageRecordSize);
  EXPECT_EQ(Record(1), ann);
  EXPECT_EQ(Record(3), bob);
  const struct {
    long long record;
    const char* name;
    const char* subject;
  } saved[] = {{2, "CARL", "ONE"}, {4, "DAVE", "TWO"}, {5, "EVE", "THREE"}, {6, "FRED", "FOUR"}};
  for (const auto& m : saved) EXPECT_EQ(Record(m.record), Packed(To(m.name, m.subject))) << m.name;
}

TEST_F(MessageFileTest, MarkingReadChangesOnlyDeletedOfTheMessageShown) {
  SaveMessage(dir_, kSender, To("ANN", "HELLO"));
  SaveMessage(dir_, kSender, To("BOB", "HELLO"));
  std::vector<WaitingMessage> waiting = MessagesFor(dir_, "ANN", "Test BBS");
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].record_number, 1);
  const std::string before = MessageBytes();

  EXPECT_TRUE(MarkMessageRead(dir_, waiting[0]));
  const std::string after = MessageBytes();
  EXPECT_EQ(after.substr(0, 2), std::string("\x01\x00", 2));
  EXPECT_EQ(after.substr(2), before.substr(2));
  EXPECT_EQ(CountWaitingMessages(dir_, "ANN", "Test BBS"), 0);

  // Read on another node meanwhile, and a new message saved into the freed record: it stays.
  const long long slot = SaveMessage(dir_, kSender, To("CARL", "NEW"));
  ASSERT_EQ(slot, 1);
  const std::string carl = Record(1);
  EXPECT_FALSE(MarkMessageRead(dir_, waiting[0]));
  EXPECT_EQ(Record(1), carl);
  EXPECT_FALSE(MarkMessageRead(dir_, {9, waiting[0].bytes}));
  EXPECT_EQ(MessageBytes().size(), 2 * kMessageRecordSize);
}

TEST_F(MessageFileTest, CountingCreatesAMissingFileEmpty) {
  EXPECT_EQ(CountWaitingMessages(dir_, "ANN", "Test BBS"), 0);
  EXPECT_TRUE(std::filesystem::exists(MessagePath()));
  EXPECT_EQ(MessageBytes(), "");
  for (const char* name : {"ANN", "BOB", "ANN", "ANN"}) SaveMessage(dir_, kSender, To(name, "HI"));
  std::vector<long long> records;
  for (const WaitingMessage& m : MessagesFor(dir_, "ann", "TEST BBS")) {
    records.push_back(m.record_number);
  }
  EXPECT_EQ(records, (std::vector<long long>{1, 3, 4}));
}

}  // namespace
}  // namespace gramble
