#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/door_failure.h"
#include "base/door_error.h"
#include "dropfiles/drop_file.h"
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
  EXPECT_EQ(c.LocalDisplay, -1);
  EXPECT_EQ(c.FullName, "Ann Smith");
  EXPECT_EQ(c.SecurityLevel, 50);
  EXPECT_EQ(c.LastCallDate, "12-24-94");
  EXPECT_EQ(c.TimeLeftAtEntry, 45);
  EXPECT_EQ(c.GraphicsText, "GR");
  EXPECT_EQ(c.ColorOn, -1);
  EXPECT_EQ(c.IsSysop, 1);
  EXPECT_EQ(c.Alias, "Annie");
  EXPECT_EQ(c.ErrorCorrected, 1);
  EXPECT_EQ(c.UseRecordLocking, 1);
  EXPECT_EQ(c.LogonMinute, 845);
  EXPECT_EQ(c.LastName, "");  // a field the format does not give stays empty
  ASSERT_EQ(c.Extras.lines.size(), 52u);
  EXPECT_EQ(c.Extras.lines[1], "38400");
}

TEST(DoorSys, LocalPortsAndShortFiles) {
  struct Case {
    const char* port_text;
    int port;
    const char* speed;
  } cases[] = {{"local", 0, "LOCAL"}, {"COM16:", 0, "LOCAL"}, {"COM0", 0, "LOCAL"},
               {"COM15", 15, "2400"}};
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
    EXPECT_EQ(caller.Extras.lines[1], "2400");  // written back as read
    EXPECT_EQ(caller.LogonTimeText, "09:07");   // no logon line: the logon is now
  }
}

TEST(DoorSys, FailuresCarryTheirNumberAndPlace) {
  testing::TempDir dir;
  CallerInfo c;
  EXPECT_TRUE(testing::EndsWithDoorError([&] { ReadDropFile(dir.Path("DOOR.SYS"), kNow, c); },
                                         kErrFileNotFound, 30));
  std::vector<std::string> lines = FullDoorSys();
  lines[3] = "99999";
  const std::string path = WriteDoorSys(dir, lines);
  EXPECT_TRUE(testing::EndsWithDoorError([&] { ReadDropFile(path, kNow, c); }, kErrOverflow))
      << "a node number past 16 bits";
}

TEST(DropFileType, ChosenFromTheEndOfThePath) {
  struct Case {
    const char* path;
    int type;
  } cases[] = {
      {"/bbs/node1/pcboard.sys", kPcboardSys}, {"USERS.SYS", kUsersSys},
      {"/x/DOOR.SYS", kDoorSys},               {"C:\\CALLINFO.BBS", kCallinfoBbs},
      {"/bbs/DORINFO1.DEF", kDorinfoDef},      {"dorinfo.def", kDorinfoDef},
      {"SFDOORS.DAT", kSfdoorsDat},            {"USERINFO.DAT", kUserinfoDat},
      {"GTUSER.BBS", kGtuserBbs},              {"TRIBBS.SYS", kTribbsSys},
      {"/bbs/door.txt", kDropNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DropFileTypeFromPath(c.path), c.type);
  }
}

}  // namespace
}  // namespace gramble
