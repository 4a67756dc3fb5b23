// The message file: its record byte for byte, the text's wrapping, the choice of a record to
// save into, and marking a message read.
#include "records/message_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "records_test_support.h"

namespace gramble {
namespace {

using gramble::testing::Pad;

// Records are read in blocks of this many: the cases put records on either side of a block's end.
constexpr long long kBlock = kMessageRecordsPerRead;

// Shifting the bits puts the lowest byte first whatever the machine's own byte order: 1.0 becomes
// six zero bytes, then F0 and 3F.
std::string LittleEndian(double value) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  std::string bytes;
  for (int i = 0; i < 8; ++i, bits >>= 8) bytes.push_back(static_cast<char>(bits & 0xFF));
  return bytes;
}

// The sum of the character codes: "HI" is 72 + 73 = 145. Without the cast, codes above 127 would
// count as negative where char is signed.
double CodeSum(const std::string& text) {
  double sum = 0;
  for (const char c : text) sum += static_cast<unsigned char>(c);
  return sum;
}

const MessageSender kSender{Pad("TEST CALLER", 30), "Test BBS", "06-15-2026"};

// Names the fields in a convenient order: ComposedMessage itself takes the BBS before the subject.
// The text depends on the name alone, so messages to one player differ only by subject and BBS.
ComposedMessage To(const std::string& name, const std::string& subject,
                   const std::string& bbs = "Test BBS") {
  return {name, bbs, subject, "A MESSAGE FOR " + name};
}

class MessageFileTest : public gramble::testing::PlayerDirTest {
 protected:
  std::filesystem::path MessagePath() const { return Path(kMessageFileName); }
  std::string MessageBytes() const { return ReadFile(MessagePath()); }
  // Record numbers start at 1, so record n begins at (n - 1) times the record size.
  std::string Record(long long n) const {
    return MessageBytes().substr(static_cast<std::size_t>(n - 1) * kMessageRecordSize,
                                 kMessageRecordSize);
  }
  // Expected bytes built with the same packing functions that a save's result is compared to.
  // These comparisons therefore show which record was written, not that the layout is right; the
  // hand-built record in the first test checks that.
  static std::string Packed(const ComposedMessage& message, std::int16_t deleted = 0) {
    MessageRecord record = MessageRecordOf(kSender, message);
    record.Deleted = deleted;
    return PackMessageRecord(record);
  }
  // count records waiting for somebody else, each with its own subject, but those listed, which
  // are read (free); then tail.
  static std::string WaitingFile(long long count, const std::vector<long long>& free,
                                 const std::string& tail = "") {
    // The subject holds the record's number, so no two records are alike and a misplaced one shows
    // up in a comparison.
    std::string bytes;
    for (long long n = 1; n <= count; ++n) {
      const bool is_free = std::find(free.begin(), free.end(), n) != free.end();
      bytes += Packed(To("OTHER", "R" + std::to_string(n)), is_free ? 1 : 0);
    }
    return bytes + tail;
  }
};

TEST_F(MessageFileTest, ASavedMessageByteForByte) {
  // The sender's name as the session holds it, longer than a message's From field.
  const MessageSender sender{"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "Test BBS", "06-15-2026"};
  const ComposedMessage message{"SMITH", "Far BBS", "HELLO", "HI   THERE"};
  // Runs of blanks shrink to one and each word is followed by a blank, so the stored line begins
  // with "HI THERE ".
  const std::string line1 = Pad("HI THERE ", 80);
  // The sum takes the sender's whole 30-character name, though the record keeps only 25 of it, and
  // the other fields at their padded width. The six unused text lines add nothing, although 80
  // blanks each would come to 2560.
  const double checksum = CodeSum(sender.PlayerName) + CodeSum(Pad("SMITH", 25)) +
                          CodeSum(Pad("HELLO", 35)) + CodeSum(line1);
  // The fields in file order, starting with the two bytes of Deleted: 2 + 25 + 25 + 10 + 35 + 35 +
  // 80 + 480 + 241 + 35 + 8 + 15 = 991 bytes.
  const std::string expected =
      std::string(2, '\0') + Pad("SMITH", 25) + "ABCDEFGHIJKLMNOPQRSTUVWXY" + "06-15-2026" +
      Pad("Test BBS", 35) + Pad("Far BBS", 35) + line1 + std::string(6 * 80, ' ') +
      std::string(241, '\0') + Pad("HELLO", 35) + LittleEndian(checksum) + std::string(15, ' ');
  ASSERT_EQ(expected.size(), kMessageRecordSize);

  EXPECT_EQ(SaveMessage(dir_, sender, message), 1);
  EXPECT_EQ(MessageBytes(), expected);
  // Checking a stored record needs the full sender name from outside, because the characters after
  // the 25th are not in its bytes.
  EXPECT_EQ(MessageChecksum(sender.PlayerName, expected), checksum);
  const MessageRecord read = UnpackMessageRecord(expected);
  EXPECT_EQ(read.FromName, "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(read.Checksum, checksum);
}

// A word goes on the current line only if the line, with the blank after the word, stays shorter
// than 80; otherwise a new line begins. Wrapping neither splits a word nor limits the number of
// lines: 14 long words give 14 lines.
TEST(WrapMessageTextTest, WholeWordsOnLinesShorterThanEighty) {
  const std::string word39(39, 'W');
  // Each word takes 40 characters with its blank, so two would make exactly 80, which is one too
  // many.
  std::string long_words;  // 14 words of 39 characters: one word to a line
  for (int i = 0; i < 14; ++i) long_words += (i ? " " : "") + word39;
  // Ten characters to a word with its blank: seven make 70, and an eighth would reach 80. Twenty
  // words fall into lines of 7, 7 and 6.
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
    // An 81-character word does not fit even on the empty first line, so that line is closed empty
    // and the word follows whole on the next.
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
  // A letter of its own for each word shows which ones are kept: A to G stay, H to N are lost.
  for (int i = 0; i < 14; ++i) long_words += std::string(39, static_cast<char>('A' + i)) + " ";
  const struct {
    const char* name;
    std::string text;
    // The seven lines as read back, each 80 wide. The empty line before the overlong word uses up
    // one of them, and the word loses its 81st character.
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
    // Packing and unpacking shows what the file would really hold, whichever step does the cutting
    // or padding.
    const MessageRecord stored = UnpackMessageRecord(PackMessageRecord(record));
    EXPECT_EQ(std::vector<std::string>(stored.Text.begin(), stored.Text.end()), c.stored);
  }
}

// A record is a player's when Deleted is 0 and both names match, with letter case and trailing
// blanks ignored. The player's name is compared by its first 25 characters and the BBS name by its
// first 35, the widths of the record's fields. Within those widths the whole name counts, so
// SMITHS is not SMITH.
TEST_F(MessageFileTest, TheRecordsAddressedToAPlayerAtThisBbs) {
  // Forty characters, five more than the field holds, so the record has the name only up to the
  // comma.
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
  // The 500 bytes begin where record 5 would, so the third save has to write over them instead of
  // going after them.
  WriteFile(MessagePath(), ann + Packed(To("OLD", "READ"), 1) + bob + Packed(To("ODD", "ODD"), 7) +
                               std::string(500, '\x1b'));

  // Each save leaves Deleted at 0 in the record it takes, so the next search passes over that
  // record: first 2, then 4, then the two past the complete records.
  EXPECT_EQ(SaveMessage(dir_, kSender, To("CARL", "ONE")), 2);
  EXPECT_EQ(SaveMessage(dir_, kSender, To("DAVE", "TWO")), 4);
  EXPECT_EQ(SaveMessage(dir_, kSender, To("EVE", "THREE")), 5);
  EXPECT_EQ(SaveMessage(dir_, kSender, To("FRED", "FOUR")), 6);
  // Two of the four saves reuse a record and two lengthen the file, so four complete records
  // become six.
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
  // Each waiting message keeps its record number together with the bytes read at that time;
  // marking it read later depends on both.
  std::vector<WaitingMessage> waiting = MessagesFor(dir_, "ANN", "Test BBS");
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].record_number, 1);
  const std::string before = MessageBytes();

  EXPECT_TRUE(MarkMessageRead(dir_, waiting[0]));
  const std::string after = MessageBytes();
  // Deleted becomes 1, low byte first. The length is given because the zero byte would otherwise
  // end the string.
  EXPECT_EQ(after.substr(0, 2), std::string("\x01\x00", 2));
  EXPECT_EQ(after.substr(2), before.substr(2));
  EXPECT_EQ(CountWaitingMessages(dir_, "ANN", "Test BBS"), 0);

  // Read on another node meanwhile, and a new message saved into the freed record: it stays.
  const long long slot = SaveMessage(dir_, kSender, To("CARL", "NEW"));
  ASSERT_EQ(slot, 1);
  const std::string carl = Record(1);
  // The number is still valid but the bytes no longer match those listed, so nothing is marked.
  // Going by the number alone would mark CARL's unread message as read.
  EXPECT_FALSE(MarkMessageRead(dir_, waiting[0]));
  EXPECT_EQ(Record(1), carl);
  // Record 9 lies past the end of a two-record file: the answer is false, and the file must not
  // grow to reach it.
  EXPECT_FALSE(MarkMessageRead(dir_, {9, waiting[0].bytes}));
  EXPECT_EQ(MessageBytes().size(), 2 * kMessageRecordSize);
}

TEST_F(MessageFileTest, CountingCreatesAMissingFileEmpty) {
  EXPECT_EQ(CountWaitingMessages(dir_, "ANN", "Test BBS"), 0);
  EXPECT_TRUE(std::filesystem::exists(MessagePath()));
  EXPECT_EQ(MessageBytes(), "");
  // The names fall into records 1 to 4 in this order, so ANN's are 1, 3 and 4.
  for (const char* name : {"ANN", "BOB", "ANN", "ANN"}) SaveMessage(dir_, kSender, To(name, "HI"));
  std::vector<long long> records;
  for (const WaitingMessage& m : MessagesFor(dir_, "ann", "TEST BBS")) {
    records.push_back(m.record_number);
  }
  EXPECT_EQ(records, (std::vector<long long>{1, 3, 4}));
}

// A save reads the file a block at a time and takes the first free record, wherever it lies
// against a block's end; with none, it appends, over a partial record at the end if there is one.
TEST_F(MessageFileTest, ASaveTakesTheFirstFreeRecordOfAnyBlock) {
  const long long count = 2 * kBlock + 3;  // the last block partly filled
  // A free-looking record cut short at the end: not a record, so never chosen.
  const std::string partial = Packed(To("CUT", "CUT"), 1).substr(0, 500);
  const struct {
    const char* name;
    // Where two records are free, the lower must be taken; several pairs lie on either side of a
    // block's end, where a slip in the numbering between blocks would show.
    std::vector<long long> free;
    std::string tail;
    // The record number the save must return: the first free one, or count + 1 when none is free,
    // with or without a partial record at the end.
    long long slot;
  } cases[] = {
      {"the first record", {1, 2}, "", 1},
      {"the last of the first block", {kBlock, kBlock + 1}, "", kBlock},
      {"the first of the second block", {kBlock + 1, 2 * kBlock}, "", kBlock + 1},
      {"the last of a full block", {2 * kBlock, count}, "", 2 * kBlock},
      {"the first of the partial block", {2 * kBlock + 1}, "", 2 * kBlock + 1},
      {"the last complete record", {count}, partial, count},
      {"none: an append", {}, "", count + 1},
      {"none: over the partial record", {}, partial, count + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = WaitingFile(count, c.free, c.tail);
    WriteFile(MessagePath(), before);
    const std::string saved = Packed(To("NEW", "NEW"));

    EXPECT_EQ(SaveMessage(dir_, kSender, To("NEW", "NEW")), c.slot);
    const std::string after = MessageBytes();
    const std::size_t at = static_cast<std::size_t>(c.slot - 1) * kMessageRecordSize;
    // Reusing a record leaves the size alone; an append ends the file right after the new record,
    // even where 500 bytes of a partial one lay there before.
    ASSERT_EQ(after.size(), std::max(before.size(), at + kMessageRecordSize));
    EXPECT_EQ(after.substr(at, kMessageRecordSize), saved);
    // Every other byte as it was.
    EXPECT_EQ(after.substr(0, at), before.substr(0, at));
    // After an append nothing follows the new record, and substr throws when its start lies past
    // the end of the string.
    if (at + kMessageRecordSize < before.size()) {
      EXPECT_EQ(after.substr(at + kMessageRecordSize), before.substr(at + kMessageRecordSize));
    }
  }
}

// Listing and counting go through the whole file a block at a time: messages on either side of
// each block's end are found, in file order; a partial record at the end is none.
TEST_F(MessageFileTest, WaitingMessagesAreFoundInEveryBlock) {
  const long long count = 2 * kBlock + 3;
  // The first and last record of the file and both neighbours of each full block's end.
  const std::vector<long long> for_ann = {1, kBlock, kBlock + 1, 2 * kBlock, 2 * kBlock + 1, count};
  std::string bytes;
  for (long long n = 1; n <= count; ++n) {
    const std::string subject = "R" + std::to_string(n);
    if (std::find(for_ann.begin(), for_ann.end(), n) != for_ann.end()) {
      bytes += Packed(To("ANN", subject));
    } else if (n == 2) {
      bytes += Packed(To("ANN", subject), 1);  // read already
    } else if (n == kBlock + 2) {
      bytes += Packed(To("ANN", subject, "Far BBS"));
    } else {
      bytes += Packed(To("BOB", subject));
    }
  }
  // One byte short of a record, and addressed to ANN, so counting it by mistake would change her
  // result.
  bytes += Packed(To("ANN", "CUT")).substr(0, kMessageRecordSize - 1);
  WriteFile(MessagePath(), bytes);

  std::vector<long long> found;
  for (const WaitingMessage& m : MessagesFor(dir_, "Ann", "TEST BBS")) {
    found.push_back(m.record_number);
    EXPECT_EQ(m.bytes, Packed(To("ANN", "R" + std::to_string(m.record_number))));
  }
  EXPECT_EQ(found, for_ann);
  EXPECT_EQ(CountWaitingMessages(dir_, "ANN", "Test BBS"), static_cast<int>(for_ann.size()));
  // The records that are not BOB's are ANN's six waiting ones and two more: the one already read
  // and the one for another BBS.
  EXPECT_EQ(CountWaitingMessages(dir_, "BOB", "Test BBS"),
            static_cast<int>(count - for_ann.size() - 2));
}

// Nodes saving at once each take a record of their own: the free records first, wherever they
// lie, then appended ones, and no message is lost or written over another.
TEST_F(MessageFileTest, NodesSavingAtOnceNeverShareARecord) {
  constexpr int kNodes = 6;
  constexpr int kEach = 20;
  const long long count = 3 * kBlock;
  // Free records in each of the three blocks, so the nodes compete for the same few records before
  // they have to append.
  const std::vector<long long> free = {3, kBlock, kBlock + 1, 2 * kBlock + 1, count};
  const std::string before = WaitingFile(count, free);
  WriteFile(MessagePath(), before);

  const std::vector<int> codes = gramble::testing::RunNodesTogether(kNodes, [&](int node) {
    for (int i = 0; i < kEach; ++i) {
      // Node and turn together make each subject unique, which lets the check below recognise
      // every message.
      SaveMessage(dir_, kSender, To("ANN", "N" + std::to_string(node) + " " + std::to_string(i)));
    }
    return 0;
  });
  for (const int code : codes) EXPECT_EQ(code, 0);

  const std::string after = MessageBytes();
  // 6 * 20 = 120 messages, five of them in freed records, so the file grows by 115 records.
  ASSERT_EQ(after.size(), (count + kNodes * kEach - free.size()) * kMessageRecordSize);
  std::set<std::string> subjects;
  for (long long n = 1; n <= static_cast<long long>(after.size() / kMessageRecordSize); ++n) {
    const std::size_t at = static_cast<std::size_t>(n - 1) * kMessageRecordSize;
    // Records that were waiting before the nodes started must be unchanged; the rest are the freed
    // and the appended ones, and each must hold a new message.
    const bool was_waiting = n <= count && std::find(free.begin(), free.end(), n) == free.end();
    if (was_waiting) {
      EXPECT_EQ(after.substr(at, kMessageRecordSize), before.substr(at, kMessageRecordSize)) << n;
      continue;
    }
    const MessageRecord record = UnpackMessageRecord(std::string_view(after).substr(at));
    EXPECT_EQ(record.Deleted, 0) << n;
    EXPECT_TRUE(subjects.insert(record.Subject).second) << record.Subject << " twice";
  }
  // Together with the check for repeats this proves that all 120 messages are there: one written
  // over by another node would be missing from the set.
  EXPECT_EQ(subjects.size(), static_cast<std::size_t>(kNodes * kEach));
}

}  // namespace
}  // namespace gramble
