// DOOR32.SYS as today's BBSes write it: the caller read from its 11 lines, the connection and
// the descriptor it names, what bad files give, and that nothing is written back.
#include <gtest/gtest.h>

#include "tests/dropfiles/drop_file_support.h"

namespace gramble {
namespace {

using testing::DropFileDir;
using testing::ExpectFields;
using testing::ExpectOthersEmpty;
using testing::FieldList;

const std::vector<std::string> kTelnetLines = {
    "2", "5", "38400", "Mystic BBS v1.12", "14", "Ann Smith", "Annie", "50", "45", "1", "3"};

std::string Joined(const std::vector<std::string>& lines, const std::string& end, bool last_ended) {
  std::string bytes;
  for (const auto& line : lines) bytes += line + end;
  if (!last_ended) bytes.resize(bytes.size() - end.size());
  return bytes;
}

std::vector<std::string> With(std::vector<std::string> lines, std::size_t n,
                              const std::string& text) {
  lines[n - 1] = text;
  return lines;
}

// The caller the telnet lines give, with the fields a case changes replaced.
FieldList TelnetFields(const FieldList& changed = {}) {
  FieldList fields = {
      {"DropFileType", "11"},    {"ConnectionType", "2"},  {"LineDescriptor", "5"},
      {"ConnectSpeed", "38400"}, {"LockedSpeed", "38400"}, {"UserRecordNumber", "14"},
      {"FullName", "Ann Smith"}, {"Alias", "Annie"},       {"SecurityLevel", "50"},
      {"TimeLeftAtEntry", "45"}, {"AnsiGraphics", "yes"},  {"ColorOn", "yes"},
      {"NodeNumber", "3"},       {"LocalDisplay", "yes"},  {"LogonTimeText", "09:07"},
      {"LogonMinute", "547"}};
  for (const auto& [name, value] : changed) {
    bool found = false;
    for (auto& field : fields) {
      if (field.first == name) field.second = value, found = true;
    }
    if (!found) fields.emplace_back(name, value);
  }
  return fields;
}

TEST(Door32Sys, ReadsTheCallerAsTodaysBbsesWriteIt) {
  const struct Case {
    const char* name;
    std::string bytes;
    FieldList fields;  // every field that is not empty or 0
  } cases[] = {
      {"telnet, CR LF", Joined(kTelnetLines, "\r\n", true), TelnetFields()},
      {"telnet, LF, last line unended, ASCII", Joined(With(kTelnetLines, 10, "0"), "\n", false),
       TelnetFields({{"AnsiGraphics", "no"}, {"ColorOn", "no"}})},
      {"serial, CR LF unended, MAX graphics is ANSI",
       Joined(With(With(kTelnetLines, 1, "1"), 10, "4"), "\r\n", false),
       TelnetFields({{"ConnectionType", "1"}})},
      {"local", Joined(With(With(kTelnetLines, 1, "0"), 2, "0"), "\n", true),
       TelnetFields({{"ConnectionType", "0"},
                     {"LineDescriptor", "0"},
                     {"ConnectSpeed", "LOCAL"},
                     {"IsLocal", "yes"}})},
      {"an unknown connection type is local", Joined(With(kTelnetLines, 1, "7"), "\r\n", true),
       TelnetFields({{"ConnectionType", "0"}, {"ConnectSpeed", "LOCAL"}, {"IsLocal", "yes"}})},
      {"the sysop's record, blanks around the lines",
       Joined(With(With(kTelnetLines, 5, " 1 "), 2, " 5 "), "\r\n", true),
       TelnetFields({{"UserRecordNumber", "1"}, {"IsSysop", "yes"}})},
      {"lines past 11 ignored",
       Joined(kTelnetLines, "\r\n", true) + "0\r\n" + std::string(100000, '9') + "\r\n",
       TelnetFields()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropFileDir dir;
    const CallerInfo caller = testing::Read(dir.Put("DOOR32.SYS", c.bytes));
    ExpectFields(caller, c.fields);
    ExpectOthersEmpty(caller, c.fields);
    EXPECT_EQ(OnInheritedLine(caller), caller.ConnectionType != kConnectionLocal);
  }
}

TEST(Door32Sys, TheDescriptorLine) {
  const struct Case {
    std::string line;
    int descriptor;  // -1: no descriptor number
  } cases[] = {
      {"0", 0},   {"7", 7},    {"  12  ", 12}, {"", -1},           {"-3", -1},
      {"+3", -1}, {"3.0", -1}, {"abc", -1},    {"2147483648", -1}, {std::string(100000, '4'), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 20));
    DropFileDir dir;
    const CallerInfo caller =
        testing::Read(dir.Put("door32.sys", Joined(With(kTelnetLines, 2, c.line), "\n", true)));
    EXPECT_EQ(caller.LineDescriptor, c.descriptor);
    EXPECT_TRUE(OnInheritedLine(caller)) << "a bad number is still a telnet caller's line";
  }
}

TEST(Door32Sys, ShortAndOversizedFiles) {
  DropFileDir dir;
  // No lines at all: a local session with nothing known of the caller.
  const CallerInfo empty = testing::Read(dir.Put("DOOR32.SYS", ""));
  EXPECT_EQ(empty.ConnectionType, kConnectionLocal);
  EXPECT_TRUE(empty.IsLocal);
  EXPECT_EQ(empty.FullName, "");

  // The connection and no caller: the lines that are not there are empty.
  const CallerInfo three = testing::Read(dir.Put("DOOR32.SYS", "2\r\n5\r\n38400\r\n"));
  ExpectFields(three, {{"ConnectionType", "2"},
                       {"LineDescriptor", "5"},
                       {"ConnectSpeed", "38400"},
                       {"IsLocal", "no"},
                       {"FullName", ""},
                       {"TimeLeftAtEntry", "0"},
                       {"AnsiGraphics", "no"}});

  // A name of 100,000 characters is a name; a number of as many digits does not fit.
  const std::string huge(100000, '9');
  const CallerInfo long_name =
      testing::Read(dir.Put("DOOR32.SYS", Joined(With(kTelnetLines, 6, huge), "\r\n", true)));
  EXPECT_EQ(long_name.FullName, huge);
  for (const std::size_t line : {1u, 9u, 10u}) {
    SCOPED_TRACE(line);
    const std::string path =
        dir.Put("DOOR32.SYS", Joined(With(kTelnetLines, line, huge), "\n", true));
    try {
      testing::Read(path);
      ADD_FAILURE() << "read a number of 100,000 digits";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(failure.Number(), kErrOverflow);
      EXPECT_EQ(failure.Place(), 32);
    }
  }
}

TEST(Door32Sys, NothingIsWrittenBack) {
  DropFileDir dir;
  const std::string bytes = Joined(kTelnetLines, "\r\n", true);
  CallerInfo caller = testing::Read(dir.Put("DOOR32.SYS", bytes));
  caller.TimeLeft = 3;
  EXPECT_TRUE(WriteDropFile(caller, testing::kNow, {.LogoffRequested = true}));
  EXPECT_EQ(dir.Bytes("DOOR32.SYS"), bytes);
}

}  // namespace
}  // namespace gramble
