#include "game/dictionary.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/door_error.h"
#include "tests/support/door_failure.h"

namespace gramble {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Index text for sorted words: each letter's first record, the next letter's when it has none.
std::string IndexFor(const std::vector<std::string>& words) {
  std::string text;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::size_t before = 0;
    while (before < words.size() && words[before][0] < letter) ++before;
    text += std::to_string(before + 1) + "\r\n";
  }
  return text + std::to_string(words.size() + 1) + "\r\n";
}

std::string RecordsFor(const std::vector<std::string>& words) {
  std::string bytes;
  for (const std::string& word : words) bytes += PadWord(word);
  return bytes;
}

class DictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "gramble-dict-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }

  // Writes the dictionary of the sorted words and loads the index written for it.
  DictionaryIndex WriteDictionary(const std::vector<std::string>& words) {
    Write(kDictionaryName, RecordsFor(words));
    return LoadDictionaryIndex(Write(kDictionaryIndexName, IndexFor(words)));
  }

  Dictionary Words() const { return LoadDictionary(dir_ / kDictionaryName); }

  fs::path dir_;
};

TEST_F(DictionaryTest, IndexNumbersEndedByAnyLineEndOrComma) {
  std::string crlf, lf, cr, commas, blank_lines;
  for (int n = 1; n <= 27; ++n) {
    const std::string number = std::to_string(n);
    crlf += number + "\r\n";
    lf += number + "\n";
    cr += number + "\r";
    commas += (n > 1 ? "," : "") + number;  // the last one ended by the end of the file
    blank_lines += "  " + number + (n % 2 ? "\r\n\r\n" : "\n");
  }
  const struct {
    const char* name;
    std::string text;
  } cases[] = {{"CR LF", crlf},
               {"LF", lf},
               {"CR", cr},
               {"commas", commas},
               {"blank lines and leading blanks", blank_lines},
               {"more than 27", crlf + "99\r\n100\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DictionaryIndex index = LoadDictionaryIndex(Write(kDictionaryIndexName, c.text));
    for (int k = 0; k < 27; ++k) EXPECT_EQ(index[k], k + 1) << "entry " << k + 1;
  }
}

TEST_F(DictionaryTest, MissingOrShortIndexIsADoorFailure) {
  std::string twenty_six;
  for (int n = 1; n <= 26; ++n) twenty_six += std::to_string(n) + "\r\n";
  const struct {
    const char* name;
    const char* text;  // nullptr: no file
    int number;
  } cases[] = {{"missing", nullptr, kErrFileNotFound},
               {"empty", "", kErrInputPastEnd},
               {"26 numbers", twenty_six.c_str(), kErrInputPastEnd}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / kDictionaryIndexName);
    if (c.text != nullptr) Write(kDictionaryIndexName, c.text);
    EXPECT_TRUE(
        testing::EndsWithDoorError([&] { LoadDictionaryIndex(dir_ / kDictionaryIndexName); },
                                   c.number, kPlaceDictionaryIndex));
  }
}

TEST_F(DictionaryTest, MissingDictionaryIsADoorFailure) {
  WriteDictionary({"CAT"});
  fs::remove(dir_ / kDictionaryName);
  EXPECT_TRUE(testing::EndsWithDoorError([&] { Words(); }, kErrFileNotFound, kPlaceDictionary));
  fs::create_directory(dir_ / kDictionaryName);
  EXPECT_TRUE(testing::EndsWithDoorError([&] { Words(); }, kErrFileNotFound, kPlaceDictionary));
}

TEST_F(DictionaryTest, LookupsTouchNoFile) {
  const DictionaryIndex index = WriteDictionary({"ANT", "CAT", "ZOO"});
  const Dictionary words = Words();
  fs::remove(dir_ / kDictionaryName);
  EXPECT_TRUE(LookUpWord(index, words, "CAT"));
  EXPECT_FALSE(LookUpWord(index, words, "COW"));
}

// Index numbers that are not whole put the section's records where they point, between the
// file's own records.
TEST_F(DictionaryTest, FractionalIndexNumbersReadRecordsFromWhereTheyPoint) {
  Write(kDictionaryName, "AAAANT    BEE    ");
  DictionaryIndex index{};
  index.fill(3.5);
  index[0] = 1.5;  // A's section starts at byte 4 (counted from 1): "ANT    "
  index[1] = 2.5;
  const Dictionary words = Words();
  EXPECT_TRUE(LookUpWord(index, words, "ANT"));
  index[0] = 1;  // whole records again: "AAAANT " is no word
  EXPECT_FALSE(LookUpWord(index, words, "ANT"));
}

// Five letters A-Z spelling n in base 26; below 26^4 the first is always A.
std::string Code(int n) {
  std::string code(5, 'A');
  for (int i = 4; i >= 0; --i, n /= 26) code[i] = static_cast<char>('A' + n % 26);
  return code;
}

// The B section has 10,000 records (70,000 bytes). Its record j starts at byte 7j of the
// section, so record 4571 lies across the section's byte 32,000 and record 9142 across byte
// 64,000, where a reader of 32,000-byte pieces cuts them. D and F to Y have no words; Z is the
// last section.
class LongSectionTest : public DictionaryTest {
 protected:
  static constexpr int kLongSection = 10000;

  void SetUp() override {
    DictionaryTest::SetUp();
    std::vector<std::string> words = {"ANT", "APPLE"};
    for (int j = 0; j < kLongSection; ++j) words.push_back(Record(j));
    for (const char* word : {"CAT", "COW", "EAGLE", "EEL", "ZEBRA", "ZOO"}) words.push_back(word);
    index_ = WriteDictionary(words);
    words_ = Words();
  }

  static std::string Record(int j) { return "BB" + Code(j); }
  // A 7-letter non-word made of the tail of record j and the head of record j + 1.
  static std::string AcrossRecords(int j) { return "B" + Code(j) + "B"; }

  DictionaryIndex index_{};
  Dictionary words_;
};

TEST_F(LongSectionTest, FindsWordsInEveryPieceAndAcrossTheirBoundaries) {
  const struct {
    const char* where;
    int record;
  } cases[] = {{"first record", 0},
               {"first piece", 2000},
               {"last whole record of the first piece", 4570},
               {"across the first boundary", 4571},
               {"first whole record of the second piece", 4572},
               {"second piece", 7000},
               {"across the second boundary", 9142},
               {"third piece", 9500},
               {"last record", kLongSection - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_TRUE(LookUpWord(index_, words_, Record(c.record)));
  }
}

TEST_F(LongSectionTest, RefusesLettersThatStraddleTwoRecords) {
  for (const int j : {0, 4570, 4571, 9141, 9142, kLongSection - 2}) {
    SCOPED_TRACE("after record " + std::to_string(j));
    ASSERT_NE(AcrossRecords(j), Record(j + 1));
    EXPECT_FALSE(LookUpWord(index_, words_, AcrossRecords(j)));
  }
}

TEST_F(LongSectionTest, ShortSectionsEmptyLettersAndTheLastSection) {
  const struct {
    const char* word;
    bool found;
  } cases[] = {
      {"ANT", true},  {"APPLE", true},  // the last of a section, just before the next one
      {"CAT", true},  {"COW", true},   {"EAGLE", true}, {"EEL", true},   {"ZEBRA", true},
      {"ZOO", true},  // the section's extra record lies past the end
      {"DOG", false}, {"FOX", false},  {"YAK", false},  // letters without words
      {"ZZZ", false}, {"CATS", false}, {"AN", false},   {"ANTS", false}, {"ANT    X", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(LookUpWord(index_, words_, c.word), c.found);
  }
}

TEST_F(DictionaryTest, IndexPointingOutsideTheFileOrBackwards) {
  const DictionaryIndex good = WriteDictionary({"ANT", "BEE", "CAT", "ZOO"});
  const Dictionary words = Words();
  const struct {
    const char* name;
    int entry;  // 1 for A ... 27
    double value;
    const char* word;
    bool found;
  } cases[] = {
      {"B runs backwards", 2, 4, "BEE", false},
      {"B runs backwards by far", 3, -1e6, "BEE", false},
      {"A starts past the end", 1, 1e6, "ANT", false},
      {"A starts past the end by far", 1, 1e300, "ANT", false},
      {"B starts and ends past the end", 2, 1e6, "BEE", false},
      {"Z runs far past the end", 27, 1e12, "ZOO", true},
      {"Z runs far past the end, the word not there", 27, 1e12, "ZEBRA", false},
      {"Z runs further than any file", 27, 1e300, "ZOO", true},
      {"A starts far before the file", 1, -1e12, "ANT", true},
      {"A ends before the file", 2, -5, "ANT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DictionaryIndex index = good;
    index[c.entry - 1] = c.value;
    EXPECT_EQ(LookUpWord(index, words, c.word), c.found);
  }
}

TEST_F(DictionaryTest, FindReadOnlyFileAcceptsAnotherLetterCase) {
  Write("brimlow.dix", "1");
  EXPECT_EQ(FindReadOnlyFile(dir_, "BRIMLOW.DIX"), dir_ / "brimlow.dix");
  Write("BRIMLOW.DIX", "1");
  EXPECT_EQ(FindReadOnlyFile(dir_, "BRIMLOW.DIX"), dir_ / "BRIMLOW.DIX");
  EXPECT_EQ(FindReadOnlyFile(dir_, "GRAMBLE.INS"), dir_ / "GRAMBLE.INS");
  EXPECT_EQ(FindReadOnlyFile(dir_ / "none", "GRAMBLE.INS"), dir_ / "none" / "GRAMBLE.INS");
}

// Runs makedict on a list written into the test directory; returns its exit status and sets
// what it printed.
int RunMakedict(const fs::path& list, const fs::path& out, std::string& printed) {
  const std::string command =
      "'" MAKEDICT_BINARY "' '" + list.string() + "' '" + out.string() + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  printed.clear();
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) printed += buffer;
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DictionaryTest, MakedictRefusesABadListAndWritesNothing) {
  const struct {
    const char* word;
    int line;
  } cases[] = {{"at", 2},  {"absolute", 2}, {"can't", 2}, {"caf\xc3\xa9", 2},
               {"a1b", 2}, {"cat dog", 2},  {" cat", 2},  {"dog\r\n\r\ncat ", 4}};
  const fs::path out = dir_ / "out";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    fs::create_directory(out);
    const fs::path list = Write("words.txt", std::string("bee\r\n") + c.word + "\r\nzoo\r\n");
    std::string printed;
    EXPECT_EQ(RunMakedict(list, out, printed), 1);
    EXPECT_NE(printed.find("line " + std::to_string(c.line)), std::string::npos) << printed;
    EXPECT_TRUE(fs::is_empty(out));
    fs::remove_all(out);
  }
}

TEST_F(DictionaryTest, MakedictBuildsAPairTheLookupReads) {
  const fs::path out = dir_ / "out";
  fs::create_directory(out);
  const fs::path list = Write("words.txt", "dog\r\ncat\nCat\nzebra\n\nant\r\nSEVENTH\nbee");
  std::string printed;
  ASSERT_EQ(RunMakedict(list, out, printed), 0) << printed;

  EXPECT_EQ(ReadFile(out / kDictionaryName), "ANT    BEE    CAT    DOG    SEVENTHZEBRA  ");
  std::string index_text = "1\r\n2\r\n3\r\n4\r\n";  // A, B, C, D
  for (char letter = 'E'; letter <= 'S'; ++letter) index_text += "5\r\n";
  for (char letter = 'T'; letter <= 'Z'; ++letter) index_text += "6\r\n";
  index_text += "7\r\n";
  EXPECT_EQ(ReadFile(out / kDictionaryIndexName), index_text);
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);

  const DictionaryIndex index = LoadDictionaryIndex(out / kDictionaryIndexName);
  const Dictionary words = LoadDictionary(out / kDictionaryName);
  for (const char* word : {"ANT", "BEE", "CAT", "DOG", "SEVENTH", "ZEBRA"}) {
    SCOPED_TRACE(word);
    EXPECT_TRUE(LookUpWord(index, words, word));
  }
  EXPECT_FALSE(LookUpWord(index, words, "EEL"));
}

// The pair shipped under data/.
class ShippedDictionaryTest : public ::testing::Test {
 protected:
  static fs::path Data() {
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / "data";
  }
};

TEST_F(ShippedDictionaryTest, RecordsAreSortedWordsAndTheIndexMatchesThem) {
  const std::string bytes = ReadFile(Data() / kDictionaryName);
  const DictionaryIndex index = LoadDictionaryIndex(Data() / kDictionaryIndexName);
  ASSERT_EQ(bytes.size() % kDictionaryRecordBytes, 0u);
  const std::size_t records = bytes.size() / kDictionaryRecordBytes;
  EXPECT_GT(records, 10000u);
  EXPECT_EQ(index[26], records + 1);

  std::string previous;
  for (std::size_t r = 0; r < records; ++r) {
    const std::string record = bytes.substr(r * kDictionaryRecordBytes, kDictionaryRecordBytes);
    const std::string word = record.substr(0, record.find(' '));
    SCOPED_TRACE("record " + std::to_string(r + 1) + " \"" + record + "\"");
    ASSERT_GE(word.size(), 3u);
    ASSERT_EQ(PadWord(word), record);
    ASSERT_EQ(word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
    ASSERT_LT(previous, word);
    const int letter = word[0] - 'A';
    ASSERT_GE(r + 1, index[letter]);
    ASSERT_LT(r + 1, index[letter + 1]);
    previous = word;
  }
}

TEST_F(ShippedDictionaryTest, HoldsCommonWordsAndNoNames) {
  const DictionaryIndex index = LoadDictionaryIndex(Data() / kDictionaryIndexName);
  const Dictionary words = LoadDictionary(Data() / kDictionaryName);
  const struct {
    const char* word;
    bool found;
  } cases[] = {{"CAT", true},    {"HOUSE", true},  {"WORD", true},    {"ZOO", true},
               {"AND", true},    {"YELLOW", true}, {"LETTERS", true}, {"DAVID", false},
               {"PARIS", false}, {"TEXAS", false}, {"MONDAY", false}, {"ETC", false},
               {"XQZ", false},   {"HOUSEZ", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(LookUpWord(index, words, c.word), c.found);
  }
}

}  // namespace
}  // namespace gramble
