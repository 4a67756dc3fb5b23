#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "base/door_error.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/text_drop_file.h"
#include "tests/dropfiles/drop_file_support.h"
#include "tests/support/door_failure.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

const LocalTime kNow{2026, 3, 4, 9, 7, 0};

// A DOOR.SYS of the given lines (line n at index n - 1).
std::string WriteDoorSys(const testing::TempDir& dir, std::vector<std::string> lines,
                         const std::string& name = "DOOR.SYS") {
  std::ofstream out(dir.Path(name), std::ios::binary);
  for (const auto& line : lines) out << line << "\r\n";
  return dir.Path(name);
}

std::vector<std::string> FullDoorSys() {
  std::vector<std::string> lines(52);
  lines[0] = "COM2:";
  lines[1] = "38400";
  lines[3] = "3";
  lines[5] = "Y";
  lines[9] = "  Ann Smith  ";
  lines[14] = "50";
  lines[15] = "12";
  lines[16] = "12/24/94";
  lines[18] = "45";
  lines[19] = "gr";
  lines[25] = "1";
  lines[35] = "Annie";
  lines[37] = "Y";
  lines[39] = "Y";
  lines[43] = "14:05";
  return lines;
}

TEST(DoorSys, ReadsTheCallerAndKeepsEveryLine) {
  testing::TempDir dir;
  CallerInfo c;
  ReadDropFile(WriteDoorSys(dir, FullDoorSys()), kNow, c);
  EXPECT_EQ(c.DropFileType, kDoorSys);
  EXPECT_EQ(c.PortNumber, 2);
  EXPECT_EQ(c.ConnectSpeed, "38400");
  EXPECT_EQ(c.NodeNumber, 3);
  EXPECT_TRUE(c.LocalDisplay);
  EXPECT_EQ(c.FullName, "Ann Smith");
  EXPECT_EQ(c.SecurityLevel, 50);
  EXPECT_EQ(c.LastCallDate, "12-24-94");
  EXPECT_EQ(c.TimeLeftAtEntry, 45);
  EXPECT_EQ(c.GraphicsText, "GR");
  EXPECT_TRUE(c.ColorOn);
  EXPECT_TRUE(c.IsSysop);
  EXPECT_EQ(c.Alias, "Annie");
  EXPECT_TRUE(c.ErrorCorrected);
  EXPECT_TRUE(c.UseRecordLocking);
  EXPECT_EQ(c.LogonMinute, 845);
  EXPECT_EQ(c.LastName, "");  // a field the format does not give stays empty
  ASSERT_EQ(c.Extras.Lines.size(), 52u);
  EXPECT_EQ(c.Extras.Lines[1], "38400");
}

TEST(DoorSys, LocalPortsAndShortFiles) {
  struct Case {
    const char* port_text;
    int port;
    const char* speed;
  } cases[] = {
      {"local", 0, "LOCAL"}, {"COM16:", 0, "LOCAL"}, {"COM0", 0, "LOCAL"}, {"COM15", 15, "2400"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port_text);
    testing::TempDir dir;
    std::vector<std::string> lines(31);
    lines[0] = c.port_text;
    lines[1] = "2400";
    CallerInfo caller;
    ReadDropFile(WriteDoorSys(dir, lines, "door.sys"), kNow, caller);
    EXPECT_EQ(caller.PortNumber, c.port);
    EXPECT_EQ(caller.ConnectSpeed, c.speed);
    EXPECT_EQ(caller.Extras.Lines[1], "2400");  // written back as read
    EXPECT_EQ(caller.LogonTimeText, "09:07");   // no logon line: the logon is now
  }
}

TEST(DoorSys, FailuresCarryTheirNumberAndPlace) {
  testing::TempDir dir;
  CallerInfo c;
  EXPECT_TRUE(testing::EndsWithDoorError([&] { ReadDropFile(dir.Path("DOOR.SYS"), kNow, c); },
                                         kErrFileNotFound, 30));
  std::vector<std::string> lines = FullDoorSys();
  lines[3] = "1e30";  // past even 64 bits
  try {
    CallerInfo c;
    ReadDropFile(WriteDoorSys(dir, lines), kNow, c);
    FAIL() << "a node number past 64 bits was read";
  } catch (const DoorFailure& failure) {
    EXPECT_EQ(failure.Number(), kErrOverflow);
    EXPECT_EQ(failure.Place(), 30);
  }
}

// What one session that changed nothing writes back for lines 1..52 as given.
std::vector<std::string> WrittenBack(const testing::TempDir& dir, std::vector<std::string> lines,
                                     CallerInfo* read = nullptr) {
  CallerInfo c;
  ReadDropFile(WriteDoorSys(dir, lines), kNow, c);
  c.TimeLeft = c.TimeLeftAtEntry;
  EXPECT_TRUE(WriteDropFile(c, kNow, {}));
  if (read != nullptr) *read = c;
  return testing::LinesOf(testing::ReadBytes(dir.Path("DOOR.SYS")));
}

TEST(DoorSys, LinesWrittenBackFollowLines33And34) {
  struct Case {
    std::size_t lines;
    const char* line33;
    const char* line34;
    std::size_t written;
  } cases[] = {
      {31, "", "", 32},
      {32, "", "", 32},
      {52, "", "", 32},
      {52, "C:\\MAIN", "", 33},
      {52, "C:\\MAIN", "C:\\GEN", 52},
      {40, "C:\\MAIN", "C:\\GEN", 52},
      {52, "                          ", "", 33},  // blanks are a line the BBS wrote
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, 33 '" + c.line33 + "', 34 '" + c.line34 + "'");
    testing::TempDir dir;
    auto lines = testing::LinesOf(testing::Golden("DOOR.SYS"));
    lines[32] = c.line33;
    lines[33] = c.line34;
    lines.resize(c.lines);
    const auto written = WrittenBack(dir, lines);
    ASSERT_EQ(written.size(), c.written);
    if (c.written > 32) {
      EXPECT_EQ(written[32], c.line33);
    }
  }
}

TEST(DoorSys, ThePortLine) {
  struct Case {
    const char* line1;
    testing::FieldList fields;
    const char* written;
  } cases[] = {
      {"local",
       {{"ComPortName", "COM0:"},
        {"PortNumber", "0"},
        {"ConnectSpeed", "LOCAL"},
        {"IsLocal", "yes"},
        {"UseStdio", "no"}},
       "COM0:"},
      {"COM16:", {{"PortNumber", "0"}, {"ConnectSpeed", "LOCAL"}, {"IsLocal", "yes"}}, "COM16:"},
      {"COM0", {{"PortNumber", "0"}, {"ConnectSpeed", "LOCAL"}}, "COM0"},
      {"1", {{"PortNumber", "1"}, {"ConnectSpeed", "38400"}, {"IsLocal", "no"}}, "1"},
      {"COM0:STDIO",
       {{"ComPortName", "COM0:STDIO"},
        {"PortNumber", "0"},
        {"ConnectSpeed", "38400"},
        {"IsLocal", "no"},
        {"UseStdio", "yes"}},
       "COM0:STDIO"},
      {" COM0:STDIO  ", {{"ComPortName", "COM0:STDIO"}, {"UseStdio", "yes"}}, "COM0:STDIO"},
      {"com0:stdio,38400", {{"UseStdio", "yes"}, {"IsLocal", "no"}}, "com0:stdio,38400"},
      {"COM0:STDI", {{"UseStdio", "no"}, {"IsLocal", "yes"}}, "COM0:STDI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    testing::TempDir dir;
    auto lines = testing::LinesOf(testing::Golden("DOOR.SYS"));
    lines[0] = c.line1;
    CallerInfo read;
    const auto written = WrittenBack(dir, lines, &read);
    testing::ExpectFields(read, c.fields);
    EXPECT_EQ(written[0], c.written);
    EXPECT_EQ(written[1], "38400");  // the speed as read, even for a local session
    // The look at the first line alone, before the session opens, goes by the reader's rule.
    EXPECT_EQ(DoorSysOnStandardIo(testing::JoinLines(lines)), read.UseStdio);
  }
}

TEST(DoorSys, NumbersComeBackAsTheyReadEvenPastTheirField) {
  struct Case {
    std::size_t line;
    const char* text;
    const char* field;  // empty for a kept line
    const char* value;
    const char* written;
  } cases[] = {
      {16, "40000", "TimesOn", "40000", "40000"},  // past 16 bits
      {4, "99999", "NodeNumber", "99999", "99999"},
      {15, "3000000000", "SecurityLevel", "3000000000", "3000000000"},  // past 32 bits
      {52, "9007199254740993", "", "", "9007199254740993"},             // past a double's precision
      {3, "007", "", "", "7"},  // kept numbers are normalised
      {30, "", "", "", "0"},
      {41, "12.5", "", "", "12"},  // half to even
      {19, " 45 minutes", "TimeLeftAtEntry", "45", "45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ": " + c.text);
    testing::TempDir dir;
    auto lines = testing::LinesOf(testing::Golden("DOOR.SYS"));
    lines[c.line - 1] = c.text;
    CallerInfo read;
    const auto written = WrittenBack(dir, lines, &read);
    if (*c.field != '\0') testing::ExpectFields(read, {{c.field, c.value}});
    EXPECT_EQ(written[c.line - 1], c.written);
  }
}

TEST(DoorSys, KeptTextLinesComeBackByteForByte) {
  testing::TempDir dir;
  auto lines = testing::LinesOf(testing::Golden("DOOR.SYS"));
  lines[22] = "  ABCDEFG  ";
  lines[38] = std::string(26, ' ');
  lines[44] = "09:30\t";
  lines[9] = "  Ann Smith  ";  // a field: written as the record holds it
  CallerInfo read;
  const auto written = WrittenBack(dir, lines, &read);
  EXPECT_EQ(written[22], lines[22]);
  EXPECT_EQ(written[38], lines[38]);
  EXPECT_EQ(written[44], lines[44]);
  EXPECT_EQ(read.Extras.Lines[22], "ABCDEFG");  // what the table reads
  EXPECT_EQ(written[9], "Ann Smith");
}

TEST(DoorSys, UserRecordZeroKeepsTheLineTheSysopRuleNeeds) {
  struct Case {
    std::size_t lines;
    const char* line26;
    const char* kept;
  } cases[] = {{52, "0", "0"}, {52, "", ""}, {25, "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, line 26 '" + c.line26 + "'");
    testing::TempDir dir;
    auto lines = testing::LinesOf(testing::Golden("DOOR.SYS"));
    lines[25] = c.line26;
    lines.resize(c.lines);
    CallerInfo read;
    ReadDropFile(WriteDoorSys(dir, lines), kNow, read);
    EXPECT_EQ(read.UserRecordNumber, 0);
    EXPECT_FALSE(read.IsSysop);
    ASSERT_GE(read.Extras.Lines.size(), 26u);
    EXPECT_EQ(read.Extras.Lines[25], c.kept);
  }
}

// A drop-file path that names no regular file, or a file far larger than any drop file: the
// read fails at once with an error of the kit's table instead of waiting in open() on a FIFO
// or taking in whatever a device gives. A FIFO that held the reader would be let go after two
// seconds (a writer opens and closes it), so such a reader fails here instead of hanging.
TEST(DoorSys, SpecialAndOversizedFilesAreRefusedAtOnce) {
  testing::TempDir dir;
  for (const char* sub : {"fifo", "dir", "device", "big"}) {
    std::filesystem::create_directory(dir.Path(sub));
  }
  ASSERT_EQ(mkfifo(dir.Path("fifo/DOOR.SYS").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.Path("dir/DOOR.SYS"));
  std::filesystem::create_symlink("/dev/null", dir.Path("device/DOOR.SYS"));
  std::vector<std::string> big = FullDoorSys();
  big.resize(52 + 60, std::string(20000, 'x'));  // past 1 MiB in lines no reader looks at
  WriteDoorSys(dir, big, "big/DOOR.SYS");
  ASSERT_GT(std::filesystem::file_size(dir.Path("big/DOOR.SYS")), 1u << 20);

  std::promise<void> done;
  std::thread writer([&, finished = done.get_future()] {
    if (finished.wait_for(std::chrono::seconds(2)) == std::future_status::ready) return;
    const int fd = open(dir.Path("fifo/DOOR.SYS").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  });
  const struct {
    const char* name;
    std::string path;
    int number;
  } cases[] = {
      {"a FIFO", dir.Path("fifo/DOOR.SYS"), kErrPathFileAccess},
      {"a directory", dir.Path("dir/DOOR.SYS"), kErrPathFileAccess},
      {"a device", dir.Path("device/DOOR.SYS"), kErrPathFileAccess},
      {"more than 1 MiB", dir.Path("big/DOOR.SYS"), kErrOutOfStringSpace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    try {
      CallerInfo caller;
      ReadDropFile(c.path, kNow, caller);
      ADD_FAILURE() << "read";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(failure.Number(), c.number) << failure.what();
      EXPECT_EQ(failure.Place(), 30);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  done.set_value();
  writer.join();

  // Just under the limit is still a drop file.
  big.resize(52);
  big.back() = std::string((1 << 20) - 2000, 'x');
  CallerInfo caller;
  ReadDropFile(WriteDoorSys(dir, big, "big/DOOR.SYS"), kNow, caller);
  EXPECT_EQ(caller.FullName, "Ann Smith");
}

TEST(DropFileType, ChosenFromTheEndOfThePath) {
  struct Case {
    const char* path;
    int type;
  } cases[] = {
      {"/bbs/node1/pcboard.sys", kPcboardSys},
      {"USERS.SYS", kUsersSys},
      {"/x/DOOR.SYS", kDoorSys},
      {"C:\\CALLINFO.BBS", kCallinfoBbs},
      {"/bbs/DORINFO1.DEF", kDorinfoDef},
      {"dorinfo.def", kDorinfoDef},
      {"C:\\BBS\\DORINFO12.DEF", kDorinfoDef},
      {"dorinfoz.def", kDorinfoDef},
      {"DORINFOAB.DEF", kDropNone},
      {"DORINFO1.DEF.OLD", kDropNone},
      {"SFDOORS.DAT", kSfdoorsDat},
      {"USERINFO.DAT", kUserinfoDat},
      {"GTUSER.BBS", kGtuserBbs},
      {"TRIBBS.SYS", kTribbsSys},
      {"/bbs/node2/door32.sys", kDoor32Sys},
      {"/bbs/door.txt", kDropNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DropFileTypeFromPath(c.path), c.type);
  }
}

}  // namespace
}  // namespace gramble
