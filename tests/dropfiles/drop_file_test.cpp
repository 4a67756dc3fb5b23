// What every drop file shares: the missing file, the letter case of its name, its line ends,
// the lines past the format's own, the port text, and a write-back that replaces the file
// whole or not at all.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>

#include "base/door_error.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/text_drop_file.h"
#include "tests/dropfiles/drop_file_support.h"

namespace gramble {
namespace {

using testing::DropFileDir;
using testing::Golden;

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DropFile, AMissingFileIsError53AtTheFormatsPlace) {
  struct Case {
    const char* name;
    int place;
  } cases[] = {{"PCBOARD.SYS", 50},  {"USERS.SYS", 0},     {"DOOR.SYS", 30},
               {"CALLINFO.BBS", 20}, {"DORINFO4.DEF", 40}, {"SFDOORS.DAT", 120},
               {"USERINFO.DAT", 75}, {"GTUSER.BBS", 45},   {"TRIBBS.SYS", 73}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropFileDir dir;
    try {
      testing::Read(dir.Path(c.name));
      ADD_FAILURE() << "read a file that is not there";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(failure.Number(), kErrFileNotFound);
      EXPECT_EQ(failure.Place(), c.place);
    }
    EXPECT_THROW(CheckDropFileExists(dir.Path(c.name), c.place), DoorFailure);
  }
  // USERINFO.DAT without the DOOR.SYS it comes with: DOOR.SYS's place.
  DropFileDir dir;
  try {
    testing::Read(dir.Put("USERINFO.DAT", Golden("userinfo/USERINFO.DAT")));
    ADD_FAILURE() << "read USERINFO.DAT without its DOOR.SYS";
  } catch (const DoorFailure& failure) {
    EXPECT_EQ(failure.Number(), kErrFileNotFound);
    EXPECT_EQ(failure.Place(), 30);
  }
}

TEST(DropFile, ANameInAnotherLetterCaseIsReadAndWrittenBackInPlace) {
  DropFileDir dir;
  dir.Put("door.sys", Golden("DOOR.SYS"));
  CallerInfo caller = testing::Read(dir.Path("DOOR.SYS"));
  EXPECT_EQ(caller.FullName, "Ann Smith");
  caller.SecurityLevel = 99;
  testing::WriteUnchanged(caller);
  EXPECT_EQ(FilesIn(dir.Root()), std::vector<std::string>{"door.sys"});
  EXPECT_EQ(testing::LinesOf(dir.Bytes("door.sys"))[14], "99");

  // The USERINFO.DAT pair in small letters.
  DropFileDir pair;
  pair.Put("door.sys", Golden("userinfo/DOOR.SYS"));
  pair.Put("userinfo.dat", Golden("userinfo/USERINFO.DAT"));
  testing::WriteUnchanged(testing::Read(pair.Path("USERINFO.DAT")));
  EXPECT_EQ(FilesIn(pair.Root()), (std::vector<std::string>{"door.sys", "userinfo.dat"}));
  EXPECT_EQ(pair.Bytes("userinfo.dat"), Golden("userinfo/USERINFO.DAT"));
}

// The bytes without their last CR LF.
std::string Unended(const std::string& bytes) { return bytes.substr(0, bytes.size() - 2); }

TEST(DropFile, TheFileGoesBackInItsOwnLineEnds) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string written;
  } cases[] = {
      {"LF", testing::JoinLines(testing::LinesOf(Golden("TRIBBS.SYS")), "\n"),
       testing::JoinLines(testing::LinesOf(Golden("TRIBBS.SYS")), "\n")},
      {"CR", testing::JoinLines(testing::LinesOf(Golden("TRIBBS.SYS")), "\r"),
       testing::JoinLines(testing::LinesOf(Golden("TRIBBS.SYS")), "\r")},
      {"no end after the last line", Unended(Golden("TRIBBS.SYS")), Unended(Golden("TRIBBS.SYS"))},
      {"no line end at all", "14",
       testing::JoinLines({"14", "", "", "0", "", "N", "0", "", "", "", "0", "0", "", "", "", "N",
                           "", "John Sysop"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DropFileDir dir;
    CallerInfo caller = testing::Read(dir.Put("TRIBBS.SYS", c.bytes));
    testing::WriteUnchanged(caller, {.SysopName = "John Sysop"});
    EXPECT_EQ(dir.Bytes("TRIBBS.SYS"), c.written);
  }
}

TEST(DropFile, LinesPastTheFormatsOwnGoBackInTheirPlaces) {
  struct Case {
    const char* golden;
    std::size_t cut;  // the format's last line that stays; the lines after it are empty
  } cases[] = {{"DOOR.SYS", 32}, {"DORINFO1.DEF", 12}, {"SFDOORS.DAT", 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    DropFileDir dir;
    auto lines = testing::LinesOf(Golden(c.golden));
    const std::size_t own = lines.size();
    for (std::size_t n = c.cut; n < own; ++n) lines[n] = "";
    lines.push_back("EXTRA 1");
    lines.push_back("");
    lines.push_back("EXTRA 3");
    CallerInfo caller = testing::Read(dir.Put(c.golden, testing::JoinLines(lines)));
    testing::WriteUnchanged(caller);
    const auto written = testing::LinesOf(dir.Bytes(c.golden));
    ASSERT_EQ(written.size(), own + 3);
    EXPECT_EQ(std::vector<std::string>(written.begin() + own, written.end()),
              (std::vector<std::string>{"EXTRA 1", "", "EXTRA 3"}));
  }
}

// A file of the given lines, line n ended by ends[n] where given and by CR otherwise.
std::string WithEnds(const std::vector<std::string>& lines,
                     const std::map<std::size_t, std::string>& ends) {
  std::string bytes;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    bytes += lines[n] + (ends.count(n) ? ends.at(n) : std::string("\r"));
  }
  return bytes;
}

TEST(DropFile, WhatFollowsTheFormatsLinesKeepsItsOwnLineEnd) {
  // SFDOORS.DAT's first line end is a CR; the lines around its 33rd and last end otherwise.
  struct Case {
    const char* label;
    bool empty_last;
    std::map<std::size_t, std::string> ends, written_ends;
  } cases[] = {
      {"line 33 ends in an LF", false, {{32, "\n"}}, {{32, "\n"}}},
      // Written in CRs alone, an empty line 33 would vanish into a CR LF after line 32.
      {"an empty line 33 after an LF", true, {{31, "\n"}, {32, "\n"}}, {{31, "\r\n"}, {32, "\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto lines = testing::LinesOf(Golden("SFDOORS.DAT"));
    if (c.empty_last) lines[32] = "";
    lines.push_back("");
    lines.push_back("EXTRA");
    DropFileDir dir;
    testing::WriteUnchanged(testing::Read(dir.Put("SFDOORS.DAT", WithEnds(lines, c.ends))));
    EXPECT_EQ(dir.Bytes("SFDOORS.DAT"), WithEnds(lines, c.written_ends));
  }
}

TEST(DropFile, ThePortText) {
  struct Case {
    const char* text;
    int port;
  } cases[] = {{"COM1", 1},
               {"COM2:", 2},
               {"COM15", 15},
               {"COM16", 0},
               {"COM0:", 0},
               {"1", 1},
               {"12", 12},
               {"", 0},
               {"CO", 0},
               {"COMX", 0},
               {"COM99999999999999999999999", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CallerInfo caller;
    caller.ConnectSpeed = "2400";
    caller.ComPortName = c.text;
    TakePortFromText(caller);
    EXPECT_EQ(caller.PortNumber, c.port);
    EXPECT_EQ(caller.IsLocal, c.port == 0);
    EXPECT_EQ(caller.ConnectSpeed, c.port == 0 ? "LOCAL" : "2400");
  }
}

TEST(DropFileWriteBack, KeepsThePermissionsAndTheLinkedFile) {
  DropFileDir dir;
  const std::string real = dir.Put("node1.door", Golden("DOOR.SYS"));
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(symlink(real.c_str(), dir.Path("DOOR.SYS").c_str()), 0);
  CallerInfo caller = testing::Read(dir.Path("DOOR.SYS"));
  caller.TimesOn = 13;
  testing::WriteUnchanged(caller);

  struct stat st {};
  ASSERT_EQ(lstat(dir.Path("DOOR.SYS").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(testing::LinesOf(testing::ReadBytes(real))[15], "13");
  EXPECT_EQ(FilesIn(dir.Root()), (std::vector<std::string>{"DOOR.SYS", "node1.door"}));
}

TEST(DropFileWriteBack, AFailedWriteLeavesTheOldFile) {
  DropFileDir dir;
  const std::string golden = Golden("DOOR.SYS");
  CallerInfo caller = testing::Read(dir.Put("DOOR.SYS", golden));
  caller.Comment = std::string(4000, 'x');  // a file larger than the limit below
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A disk that fills up part-way: no file of this process may grow past 1 KiB.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      WriteDropFile(caller, testing::kNow, {});
    } catch (const DoorFailure& failure) {
      _exit(failure.Place() == 30 ? 3 : 2);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the write did not fail as DoorFailure at place 30";
  EXPECT_EQ(dir.Bytes("DOOR.SYS"), golden);
  EXPECT_EQ(FilesIn(dir.Root()), std::vector<std::string>{"DOOR.SYS"});
}

TEST(DropFileWriteBack, AFormatWithoutAWriterSaysSo) {
  CallerInfo caller;
  caller.DropFileType = kDropNone;
  EXPECT_FALSE(WriteDropFile(caller, testing::kNow, {}));
  caller.DropFileType = 5;  // never produced; nothing to write
  EXPECT_TRUE(WriteDropFile(caller, testing::kNow, {}));
  caller.DropFileType = 42;
  EXPECT_FALSE(WriteDropFile(caller, testing::kNow, {}));
}

}  // namespace
}  // namespace gramble
