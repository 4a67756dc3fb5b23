#include "base/fixed_record.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>

namespace gramble {
namespace {

using namespace std::string_literals;

// Each value is written into a record of 'x' bytes at offset 1, so a write that strays shows.
TEST(FixedRecordTest, IntegersAreLittleEndianTwosComplement) {
  struct Case {
    const char* name;
    std::int32_t value;
    std::string int16_bytes;  // empty when the value does not fit 16 bits
    std::string int32_bytes;
  };
  const Case cases[] = {
      {"zero", 0, "\0\0"s, "\0\0\0\0"s},
      {"one", 1, "\x01\0"s, "\x01\0\0\0"s},
      {"minus two", -2, "\xFE\xFF", "\xFE\xFF\xFF\xFF"},
      {"300", 300, "\x2C\x01", "\x2C\x01\0\0"s},
      {"int16 max", 32767, "\xFF\x7F", "\xFF\x7F\0\0"s},
      {"int16 min", -32768, "\0\x80"s, "\0\x80\xFF\xFF"s},
      {"int32 bytes in order", 0x12345678, "", "\x78\x56\x34\x12"},
      {"int32 min", std::numeric_limits<std::int32_t>::min(), "", "\0\0\0\x80"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.int16_bytes.empty()) {
      std::string record(6, 'x');
      RecordWriter(record).Put(Int16Field{1}, static_cast<std::int16_t>(c.value));
      EXPECT_EQ(record, "x" + c.int16_bytes + "xxx");
      EXPECT_EQ(RecordReader(record).Get(Int16Field{1}), c.value);
    }
    std::string record(6, 'x');
    RecordWriter(record).Put(Int32Field{1}, c.value);
    EXPECT_EQ(record, "x" + c.int32_bytes + "x");
    EXPECT_EQ(RecordReader(record).Get(Int32Field{1}), c.value);
  }
}

TEST(FixedRecordTest, DoublesAreIeeeBinary64LittleEndian) {
  struct Case {
    double value;
    std::string bytes;
  };
  const Case cases[] = {
      {0.0, "\0\0\0\0\0\0\0\0"s},
      {1.0, "\0\0\0\0\0\0\xF0\x3F"s},
      {-2.5, "\0\0\0\0\0\0\x04\xC0"s},
      {1234.5, "\0\0\0\0\0\x4A\x93\x40"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string record(10, 'x');
    RecordWriter(record).Put(DoubleField{1}, c.value);
    EXPECT_EQ(record, "x" + c.bytes + "x");
    EXPECT_EQ(RecordReader(record).Get(DoubleField{1}), c.value);
  }
}

TEST(FixedRecordTest, TextIsPaddedWithBlanksAndBytesWithZeros) {
  struct Case {
    const char* name;
    std::string value;
    std::string as_text;
    std::string as_bytes;
  };
  const Case cases[] = {
      {"shorter", "AB", "AB  ", "AB\0\0"s},
      {"exact", "ABCD", "ABCD", "ABCD"},
      {"longer is cut", "ABCDEF", "ABCD", "ABCD"},
      {"empty", "", "    ", "\0\0\0\0"s},
      {"control and high bytes kept", "\x01\x1B\xFF"s, "\x01\x1B\xFF ", "\x01\x1B\xFF\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string record(6, 'x');
    RecordWriter(record).Put(TextField{1, 4}, c.value);
    EXPECT_EQ(record, "x" + c.as_text + "x");
    EXPECT_EQ(RecordReader(record).Get(TextField{1, 4}), c.as_text);

    RecordWriter(record).Put(BytesField{1, 4}, c.value);
    EXPECT_EQ(record, "x" + c.as_bytes + "x");
    EXPECT_EQ(RecordReader(record).Get(BytesField{1, 4}), c.as_bytes);
  }
}

TEST(FixedRecordTest, TrimTrailingBlanksRemovesOnlyBlanks) {
  EXPECT_EQ(TrimTrailingBlanks("SMITH   "), "SMITH");
  EXPECT_EQ(TrimTrailingBlanks("  A B  "), "  A B");
  EXPECT_EQ(TrimTrailingBlanks("    "), "");
  EXPECT_EQ(TrimTrailingBlanks("AB\0 \t"s), "AB\0 \t"s);
}

TEST(FixedRecordTest, AFieldPastTheRecordsEndThrows) {
  std::string record(8, 'x');
  RecordWriter out(record);
  const RecordReader in(record);
  EXPECT_NO_THROW(out.Put(DoubleField{0}, 1.0));
  EXPECT_NO_THROW(out.Put(TextField{6, 2}, "AB"));
  EXPECT_THROW(out.Put(Int16Field{7}, 1), std::out_of_range);
  EXPECT_THROW(out.Put(TextField{6, 3}, "A"), std::out_of_range);
  EXPECT_THROW(in.Get(Int32Field{5}), std::out_of_range);
  EXPECT_THROW(in.Get(BytesField{9, 0}), std::out_of_range);
  EXPECT_EQ(record, "\0\0\0\0\0\0AB"s);  // the refused writes left nothing
}

// A layout of every field kind, one text trimmed and one kept at its width, and a number held
// in one byte.
struct Sample {
  std::string Name;
  std::string Code;
  std::int16_t Count = 0;
  std::int32_t Total = 0;
  double Score = 0;
  std::string Raw;
  std::array<std::string, 3> Lines;
  int Level = 0;
};

constexpr auto kByteValue = [](const std::string& byte) {
  return int{static_cast<unsigned char>(byte[0])};
};
constexpr auto kByteText = [](int value) { return std::string(1, static_cast<char>(value)); };

constexpr auto kSampleLayout =
    std::tuple{Trimmed(&Sample::Name, TextField{0, 6}),
               Bound(&Sample::Code, TextField{6, 4}),
               Bound(&Sample::Count, Int16Field{10}),
               Bound(&Sample::Total, Int32Field{12}),
               Bound(&Sample::Score, DoubleField{16}),
               Bound(&Sample::Raw, BytesField{24, 3}),
               BoundRun(&Sample::Lines, TextField{27, 2}),
               Coded(&Sample::Level, BytesField{33, 1}, kByteValue, kByteText)};

TEST(FixedRecordTest, ABoundLayoutPacksAndUnpacksEveryField) {
  const Sample sample{"ANN", "AB", -2, 70000, 2.5, "k\0"s, {"A", "BCD", ""}, 200};
  std::string bytes(34, 'x');
  RecordWriter out(bytes);
  PutFields(out, sample, kSampleLayout);
  EXPECT_EQ(bytes.substr(0, 16), "ANN   AB  \xFE\xFF\x70\x11\x01\x00"s);
  EXPECT_EQ(bytes.substr(24), "k\0\0A BC  \xC8"s);  // each line cut or padded to its own width

  Sample back;
  GetFields(RecordReader(bytes), back, kSampleLayout);
  EXPECT_EQ(back.Name, "ANN");   // its padding dropped
  EXPECT_EQ(back.Code, "AB  ");  // kept at its width
  EXPECT_EQ(back.Count, -2);
  EXPECT_EQ(back.Total, 70000);
  EXPECT_EQ(back.Score, 2.5);
  EXPECT_EQ(back.Raw, "k\0\0"s);
  EXPECT_EQ(back.Lines, (std::array<std::string, 3>{"A ", "BC", "  "}));
  EXPECT_EQ(back.Level, 200);
}

}  // namespace
}  // namespace gramble
