// The text drop files as BBSes write them: the fields each format gives, and the bytes that go
// back after a session that changed nothing.
#include <gtest/gtest.h>

#include "tests/dropfiles/drop_file_support.h"

namespace gramble {
namespace {

using testing::DropFileDir;
using testing::ExpectFields;
using testing::ExpectOthersEmpty;
using testing::FieldList;
using testing::Golden;
using testing::WithLine;

struct GoldenCase {
  const char* golden;                                        // under tests/dropfiles/data
  const char* name;                                          // as the BBS names it
  FieldList fields;                                          // every field that is not empty or 0
  std::vector<std::pair<std::size_t, std::string>> written;  // the lines the writer changes
  // ...and besides them, after a session that used 15 of its 45 minutes and raised the level
  // from 50 to 60.
  std::vector<std::pair<std::size_t, std::string>> used;
};

// The golden DOOR.SYS's fields, read as the given format from the given port.
FieldList DoorSysFields(const std::string& type, const std::string& port) {
  return {{"DropFileType", type},
          {"ComPortName", "COM" + port + ":"},
          {"PortNumber", port},
          {"ConnectSpeed", "38400"},
          {"NodeNumber", "3"},
          {"LockedSpeed", "38400"},
          {"LocalDisplay", "yes"},
          {"PageBell", "yes"},
          {"CallerAlarm", "yes"},
          {"FullName", "Ann Smith"},
          {"City", "Springfield, IL"},
          {"HomePhone", "217 555-0101"},
          {"DataPhone", "217 555-0102"},
          {"Password", "SECRET"},
          {"SecurityLevel", "50"},
          {"TimesOn", "12"},
          {"LastCallDate", "12-24-94"},
          {"TimeLeftAtEntry", "45"},
          {"GraphicsText", "GR"},
          {"ColorOn", "yes"},
          {"PageLength", "24"},
          {"ExpertMode", "N"},
          {"ExpirationDate", "12/31/99"},
          {"UserRecordNumber", "14"},
          {"Protocol", "Z"},
          {"Uploads", "3"},
          {"Downloads", "7"},
          {"BirthDate", "01/02/70"},
          {"Alias", "Annie"},
          {"ErrorCorrected", "yes"},
          {"UseRecordLocking", "yes"},
          {"LastNewFilesDate", "12/20/94"},
          {"LogonTimeText", "14:05"},
          {"LogonMinute", "845"},
          {"Comment", "A comment from the BBS"}};
}

const GoldenCase kGoldenCases[] = {
    {"DOOR.SYS", "DOOR.SYS", DoorSysFields("3", "2"), {{17, "12-24-94"}}, {{15, "60"}, {19, "30"}}},
    {"CALLINFO.BBS",
     "CALLINFO.BBS",
     {{"DropFileType", "4"},
      {"FullName", "ANN SMITH"},
      {"ConnectSpeed", "2400"},
      {"City", "SPRINGFIELD, IL"},
      {"SecurityLevel", "50"},
      {"TimeLeftAtEntry", "45"},
      {"GraphicsText", "COLOR"},
      {"ColorOn", "yes"},
      {"Password", "SECRET"},
      {"UserRecordNumber", "14"},
      {"MinutesUsed", "12"},
      {"LogonTimeText", "14:05"},
      {"LogonMinute", "845"},
      {"HomePhone", "217 555-0101"},
      {"LastCallDate", "12-24-94"},
      {"ExpertMode", "N"},
      {"Protocol", "Z"},
      {"LastNewFilesDate", "12/20/94"},
      {"TimesOn", "12"},
      {"PageLength", "24"},
      {"Uploads", "3"},
      {"Downloads", "7"},
      {"ComPortName", "COM2"},
      {"PortNumber", "2"},
      {"BirthDate", "01/02/70"},
      {"LockedSpeed", "38400"},
      {"ErrorCorrected", "yes"},
      {"NodeNumber", "3"},
      {"LocalDisplay", "yes"}},
     {},
     {{4, "60"}, {5, "30"}, {9, "27"}}},
    {"DORINFO1.DEF",
     "DORINFO1.DEF",
     {{"DropFileType", "6"},
      {"BbsName", "GRAMBLE TEST BBS"},
      {"ConnectSpeed", "38400"},
      {"ComPortName", "COM2"},
      {"PortNumber", "2"},
      {"FirstName", "ANN"},
      {"LastName", "SMITH"},
      {"FullName", "ANN SMITH"},
      {"City", "SPRINGFIELD, IL"},
      {"GraphicsText", "1"},
      {"ColorOn", "yes"},
      {"SecurityLevel", "50"},
      {"TimeLeftAtEntry", "45"},
      {"NodeNumber", "1"},
      {"LocalDisplay", "yes"},
      {"LockedSpeed", "38400"},
      {"LogonTimeText", "09:07"},
      {"LogonMinute", "547"},
      {"TimesOn", "1"},
      {"LastCallDate", "01-01-80"}},
     {{11, " 50"}, {12, " 45"}},
     {{11, " 60"}, {12, " 30"}}},
    {"SFDOORS.DAT",
     "SFDOORS.DAT",
     {{"DropFileType", "7"},        {"UserRecordNumber", "14"},
      {"FullName", "ANN SMITH"},    {"Password", "SECRET"},
      {"FirstName", "ANN"},         {"ConnectSpeed", "38400"},
      {"PortNumber", "2"},          {"TimeLeftAtEntry", "45"},
      {"AnsiGraphics", "yes"},      {"ColorOn", "yes"},
      {"SecurityLevel", "50"},      {"Uploads", "3"},
      {"Downloads", "7"},           {"LogonTimeText", "9:15"},
      {"LogonMinute", "547"},       {"ErrorCorrected", "yes"},
      {"NodeNumber", "3"},          {"HomePhone", "217 555-0101"},
      {"City", "SPRINGFIELD, IL"},  {"LocalDisplay", "yes"},
      {"LastCallDate", "03-04-26"}, {"TimesOn", "1"}},
     {},
     {{7, "30"}, {11, "60"}}},
    // USERINFO.DAT's fields come from the DOOR.SYS beside it; it has no level line.
    {"userinfo/USERINFO.DAT", "USERINFO.DAT", DoorSysFields("8", "1"), {}, {{8, "30"}}},
    {"TRIBBS.SYS",
     "TRIBBS.SYS",
     {{"DropFileType", "10"},      {"UserRecordNumber", "14"},
      {"FullName", "Ann Smith"},   {"FirstName", "Ann"},
      {"Password", "SECRET"},      {"SecurityLevel", "50"},
      {"ExpertMode", "N"},         {"AnsiGraphics", "yes"},
      {"TimeLeftAtEntry", "45"},   {"HomePhone", "217 555-0101"},
      {"City", "Springfield, IL"}, {"BirthDate", "01/02/70"},
      {"NodeNumber", "3"},         {"PortNumber", "2"},
      {"ConnectSpeed", "38400"},   {"LockedSpeed", "57600"},
      {"ErrorCorrected", "yes"},   {"BbsName", "Gramble Test BBS"},
      {"LocalDisplay", "yes"},     {"LogonTimeText", "09:07"},
      {"LogonMinute", "547"},      {"TimesOn", "1"},
      {"LastCallDate", "01-01-80"}},
     {},
     {{4, "60"}, {7, "30"}}},
};

TEST(TextDropFiles, EachFormatGivesItsFieldsAndGoesBackAsRead) {
  for (const GoldenCase& c : kGoldenCases) {
    SCOPED_TRACE(c.golden);
    DropFileDir dir;
    const std::string bytes = Golden(c.golden);
    // USERINFO.DAT comes with its DOOR.SYS.
    const std::string door_sys = Golden("userinfo/DOOR.SYS");
    if (std::string(c.name) == "USERINFO.DAT") dir.Put("DOOR.SYS", door_sys);
    const CallerInfo caller = testing::Read(dir.Put(c.name, bytes));
    ExpectFields(caller, c.fields);
    ExpectOthersEmpty(caller, c.fields);

    testing::WriteUnchanged(caller, {.SysopName = "John Sysop"});
    std::string expected = bytes;
    for (const auto& [line, text] : c.written) expected = WithLine(expected, line, text);
    EXPECT_EQ(dir.Bytes(c.name), expected);
    if (std::string(c.name) == "USERINFO.DAT") {
      EXPECT_EQ(dir.Bytes("DOOR.SYS"), door_sys);
    }
  }
}

// The fixtures give 45 minutes at entry: a writer that put back the time at entry in place of
// the time left, or the level as read, is caught here.
TEST(TextDropFiles, TimeUsedAndANewLevelGoBackOnTheirLines) {
  for (const GoldenCase& c : kGoldenCases) {
    SCOPED_TRACE(c.golden);
    DropFileDir dir;
    const std::string bytes = Golden(c.golden);
    const std::string door_sys = Golden("userinfo/DOOR.SYS");
    if (std::string(c.name) == "USERINFO.DAT") dir.Put("DOOR.SYS", door_sys);
    CallerInfo caller = testing::Read(dir.Put(c.name, bytes));
    ASSERT_EQ(caller.TimeLeftAtEntry, 45);
    caller.TimeLeft = 30;
    caller.MinutesUsed += 15;
    caller.SecurityLevel = 60;
    ASSERT_TRUE(WriteDropFile(caller, testing::kNow, {.SysopName = "John Sysop"}));
    std::string expected = bytes;
    for (const auto& [line, text] : c.written) expected = WithLine(expected, line, text);
    for (const auto& [line, text] : c.used) expected = WithLine(expected, line, text);
    EXPECT_EQ(dir.Bytes(c.name), expected);
    if (std::string(c.name) == "USERINFO.DAT") {
      EXPECT_EQ(dir.Bytes("DOOR.SYS"), door_sys);
    }
  }
}

// One line of a golden file changed: what is read, and what goes back on the lines given.
struct LineCase {
  const char* label;
  const char* golden;
  const char* name;
  std::vector<std::pair<std::size_t, std::string>> lines;  // the file's lines changed
  FieldList fields;
  std::vector<std::pair<std::size_t, std::string>> written;  // lines of the file written back
  WriteBackSession session;
};

const LineCase kLineCases[] = {
    {"CALLINFO.BBS speed code 7 is a speed, not local",
     "CALLINFO.BBS",
     "CALLINFO.BBS",
     {{2, "7"}},
     {{"ConnectSpeed", "7"}, {"IsLocal", "no"}},
     {{2, "7"}},
     {}},
    {"CALLINFO.BBS speed code 1",
     "CALLINFO.BBS",
     "CALLINFO.BBS",
     {{2, "1"}},
     {{"ConnectSpeed", "300"}},
     {{2, "1"}},
     {}},
    {"CALLINFO.BBS speed code 5 is local",
     "CALLINFO.BBS",
     "CALLINFO.BBS",
     {{2, "5"}},
     {{"ConnectSpeed", "LOCAL"}, {"IsLocal", "yes"}, {"PortNumber", "2"}},
     {{2, "5"}},
     {}},
    {"CALLINFO.BBS line 28 LOCAL",
     "CALLINFO.BBS",
     "CALLINFO.BBS",
     {{28, "local"}},
     {{"ConnectSpeed", "LOCAL"}, {"IsLocal", "yes"}},
     {{2, "5"}, {28, "local"}},
     {}},
    {"CALLINFO.BBS local port keeps the speed code the BBS wrote",
     "CALLINFO.BBS",
     "CALLINFO.BBS",
     {{29, "COM0"}},
     {{"ConnectSpeed", "LOCAL"}, {"IsLocal", "yes"}, {"PortNumber", "0"}},
     {{2, "0"}, {29, "COM0"}},
     {}},
    {"CALLINFO.BBS node below 1",
     "CALLINFO.BBS",
     "CALLINFO.BBS",
     {{35, "0"}},
     {{"NodeNumber", "1"}},
     {{35, "1"}},
     {}},
    {"DORINFO.DEF is node 1", "DORINFO1.DEF", "DORINFO.DEF", {}, {{"NodeNumber", "1"}}, {}, {}},
    {"DORINFO10.DEF is node 10",
     "DORINFO1.DEF",
     "DORINFO10.DEF",
     {},
     {{"NodeNumber", "10"}},
     {},
     {}},
    {"dorinfoa.def is node 10", "DORINFO1.DEF", "dorinfoa.def", {}, {{"NodeNumber", "10"}}, {}, {}},
    {"DORINFOZ.DEF is node 35", "DORINFO1.DEF", "DORINFOZ.DEF", {}, {{"NodeNumber", "35"}}, {}, {}},
    {"DORINFO local port",
     "DORINFO1.DEF",
     "DORINFO3.DEF",
     {{4, "COM16"}},
     {{"NodeNumber", "3"},
      {"ConnectSpeed", "LOCAL"},
      {"LockedSpeed", "LOCAL"},
      {"IsLocal", "yes"},
      {"IsSysop", "yes"},
      {"PortNumber", "0"}},
     {{4, "COM0"}, {11, " 50"}, {12, " 45"}},
     {}},
    {"DORINFO speed without a blank",
     "DORINFO1.DEF",
     "DORINFO2.DEF",
     {{5, "38400"}, {10, "0"}},
     {{"ConnectSpeed", ""}, {"ColorOn", "no"}},
     {{5, "38400"}, {11, " 50"}, {12, " 45"}},
     {}},
    {"SFDOORS.DAT speed 0 is local",
     "SFDOORS.DAT",
     "SFDOORS.DAT",
     {{5, "0"}, {6, "0"}},
     {{"ConnectSpeed", "LOCAL"}, {"IsLocal", "yes"}},
     {{5, "0"}, {6, "0"}},
     {}},
    {"SFDOORS.DAT port 16 is local, its speed goes back",
     "SFDOORS.DAT",
     "SFDOORS.DAT",
     {{6, "16"}},
     {{"ConnectSpeed", "LOCAL"}, {"IsLocal", "yes"}, {"PortNumber", "16"}},
     {{5, "38400"}, {6, "16"}},
     {}},
    {"SFDOORS.DAT error correction false",
     "SFDOORS.DAT",
     "SFDOORS.DAT",
     {{21, "false"}},
     {{"ErrorCorrected", "no"}},
     {{21, "FALSE"}},
     {}},
    {"TRIBBS.SYS local speeds",
     "TRIBBS.SYS",
     "TRIBBS.SYS",
     {{12, "0"}, {13, "0"}, {14, "0"}},
     {{"ConnectSpeed", "LOCAL"}, {"LockedSpeed", "LOCAL"}, {"IsLocal", "yes"}},
     {{13, "0"}, {14, "0"}, {18, "Jane Operator"}},
     {.SysopName = "Jane Operator"}},
    {"TRIBBS.SYS lines as read",
     "TRIBBS.SYS",
     "TRIBBS.SYS",
     {{2, " Ann Smith "}, {5, " Y "}},
     {{"FullName", " Ann Smith "}, {"FirstName", ""}, {"ExpertMode", "Y"}},
     {{2, " Ann Smith "}, {5, "Y"}},
     {.SysopName = "John Sysop"}},
    {"USERINFO.DAT after a Goodbye",
     "userinfo/USERINFO.DAT",
     "USERINFO.DAT",
     {},
     {},
     {{16, "Y"}},
     {.LogoffRequested = true}},
};

TEST(TextDropFiles, LinesThatChangeWhatIsReadOrWritten) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.label);
    DropFileDir dir;
    std::string bytes = Golden(c.golden);
    for (const auto& [line, text] : c.lines) bytes = WithLine(bytes, line, text);
    dir.Put("DOOR.SYS", Golden("userinfo/DOOR.SYS"));
    const CallerInfo caller = testing::Read(dir.Put(c.name, bytes));
    ExpectFields(caller, c.fields);
    testing::WriteUnchanged(caller, c.session);
    const auto lines = testing::LinesOf(dir.Bytes(c.name));
    for (const auto& [line, text] : c.written) {
      ASSERT_GE(lines.size(), line);
      EXPECT_EQ(lines[line - 1], text) << "line " << line;
    }
  }
}

TEST(TextDropFiles, ShortFilesReadAsEmptyLinesAndGoBackWhole) {
  struct Case {
    const char* golden;
    std::size_t kept;  // lines left in the file
    FieldList fields;
    std::size_t as_read;                // leading lines that go back as read
    std::vector<std::string> appended;  // the lines written after those the file had
  } cases[] = {
      // Lines 31 to 36 that were missing come back empty, line 35 as the node.
      {"CALLINFO.BBS",
       30,
       {{"NodeNumber", "1"}, {"LockedSpeed", ""}},
       30,
       {"", "", "", "", "1", ""}},
      {"SFDOORS.DAT", 32, {{"HomePhone", "217 555-0101"}}, 32, {}},
      {"DORINFO1.DEF", 12, {{"TimeLeftAtEntry", "45"}}, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    DropFileDir dir;
    auto lines = testing::LinesOf(Golden(c.golden));
    lines.resize(c.kept);
    const CallerInfo caller = testing::Read(dir.Put(c.golden, testing::JoinLines(lines)));
    ExpectFields(caller, c.fields);
    testing::WriteUnchanged(caller);
    const auto written = testing::LinesOf(dir.Bytes(c.golden));
    ASSERT_EQ(written.size(), c.kept + c.appended.size());
    EXPECT_EQ(std::vector<std::string>(written.begin(), written.begin() + c.as_read),
              std::vector<std::string>(lines.begin(), lines.begin() + c.as_read));
    EXPECT_EQ(std::vector<std::string>(written.begin() + c.kept, written.end()), c.appended);
  }
}

TEST(GtuserBbs, TheLineOfBlankSeparatedFields) {
  struct Case {
    const char* line;
    LocalTime now;
    FieldList fields;
  } cases[] = {
      {"5 ANN SMITH X 57600,38400 ANSI 12/24/94 60 90 Z 14:05",
       {2026, 3, 4, 14, 35, 0},
       {{"DropFileType", "9"},
        {"SecurityLevel", "57"},
        {"FirstName", "ANN"},
        {"LastName", "SMITH"},
        {"FullName", "ANN SMITH"},
        {"LockedSpeed", "57600"},
        {"ConnectSpeed", "38400"},
        {"ColorOn", "yes"},
        {"LastCallDate", "12/24/94"},
        {"LogonTimeText", "14:05"},
        {"LogonMinute", "845"},
        {"TimeLeftAtEntry", "30"},
        {"LocalDisplay", "yes"},
        {"PortNumber", "2"},
        {"NodeNumber", "3"}}},
      {"Z ANN ; X LOCAL MONO 12/24/94 90 60 Z 23:50",
       {2026, 3, 5, 0, 10, 0},
       {{"SecurityLevel", "27"},
        {"FullName", "ANN  "},
        {"LastName", " "},
        {"ConnectSpeed", "LOCAL"},
        {"IsLocal", "yes"},
        {"ColorOn", "no"},
        {"TimeLeftAtEntry", "40"}}},
      {"! BOB SY SY 2400 ANSI 01/01/95 30 30 Z 09:00",
       {2026, 3, 4, 9, 0, 0},
       {{"SecurityLevel", "63"}, {"IsSysop", "yes"}, {"TimeLeftAtEntry", "30"}}},
      {"a CAROL JONES X 9600",
       {2026, 3, 4, 9, 0, 0},
       {{"SecurityLevel", "26"},
        {"FullName", "CAROL JONES"},
        {"ConnectSpeed", "9600"},
        {"LastCallDate", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DropFileDir dir;
    const std::string path = dir.Put("gtuser.bbs", std::string(c.line) + "\r\n");
    CallerInfo caller;
    caller.PortNumber = 2;  // from the configuration
    caller.NodeNumber = 3;
    ReadDropFile(path, c.now, caller);
    ExpectFields(caller, c.fields);
    if (c.fields.size() > 10) ExpectOthersEmpty(caller, c.fields);
    // Never written back.
    EXPECT_TRUE(WriteDropFile(caller, c.now, {}));
    EXPECT_EQ(dir.Bytes("gtuser.bbs"), std::string(c.line) + "\r\n");
  }
}

}  // namespace
}  // namespace gramble
