#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/door_error.h"
#include "doorkit/session.h"
#include "tests/support/door_failure.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

TEST(CommandLine, OptionsAreWholeWordsAfterTheConfigurationFile) {
  constexpr std::optional<CallerCharset> kNone;
  struct Case {
    std::vector<std::string> words;
    std::string config;
    bool local, fossil;
    int irq;
    std::optional<CallerCharset> charset;
  } cases[] = {
      {{"/usr/local/bbs/Gramble.cfg"}, "/usr/local/bbs/Gramble.cfg", false, false, 0, kNone},
      {{"gramble.cfg", "local"}, "gramble.cfg", true, false, 0, kNone},
      {{"LOCAL"}, "", true, false, 0, kNone},
      {{"g.cfg", "/FD", "/5"}, "g.cfg", false, true, 0, kNone},  // the first "/" is the /FD one
      {{"g.cfg", "/5", "/fd"}, "g.cfg", false, true, 5, kNone},
      {{"g.cfg", "*7"}, "g.cfg", false, false, 7, kNone},
      {{"g.cfg", "LOCALE"}, "g.cfg", false, false, 0, kNone},
      {{"g.cfg", "/FD", "utf8"}, "g.cfg", false, true, 0, CallerCharset::kUtf8},
      {{"g.cfg", "Cp437", "/3"}, "g.cfg", false, false, 3, CallerCharset::kCp437},
      {{"g.cfg", "UTF8", "detect"}, "g.cfg", false, false, 0, CallerCharset::kDetect},
      {{"UTF8", "LOCAL"}, "", true, false, 0, CallerCharset::kUtf8},
      {{"g.cfg", "utf-8"}, "g.cfg", false, false, 0, CallerCharset::kUtf8},
      {{"g.cfg", "UTF16"}, "g.cfg", false, false, 0, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : c.words[0]);
    const CommandLine line = ParseCommandLine(c.words);
    EXPECT_EQ(line.ConfigFile, c.config);
    EXPECT_EQ(line.Local, c.local);
    EXPECT_EQ(line.OnStandardIo, c.fossil);
    EXPECT_EQ(line.IrqOverride, c.irq);
    EXPECT_EQ(line.Charset, c.charset);
  }
}

TEST(KitConfig, LinesTrimmedWithPlaceholdersReplaced) {
  setenv("PCBNODE", "3", 1);
  unsetenv("PCBDIR");
  ConfigFile file{{"  /bbs/%PCBDIR%node%PCBNODE%/door.sys ", " My BBS ", "Ann", "Smith", "game"}};
  CallerInfo caller;
  const KitConfig config = ReadKitConfig(file, caller);
  EXPECT_EQ(config.DropFilePath, "/bbs/node3/door.sys");
  EXPECT_EQ(config.ConfigBbsName, "My BBS");
  EXPECT_EQ(config.SysopName(), "Ann Smith");
  EXPECT_EQ(file.NextLine(), "game");  // the game's lines follow
}

TEST(KitConfig, GtuserLinesAndShortFiles) {
  ConfigFile gtuser{{"GTUSER.BBS", "b", "s", "l", "0", "4"}};
  CallerInfo caller;
  ReadKitConfig(gtuser, caller);
  EXPECT_EQ(caller.PortNumber, 1);  // 0 or less becomes 1
  EXPECT_EQ(caller.NodeNumber, 4);

  // Lines missing at the end take their defaults; only the drop file's line is needed, and
  // -D stands in for it.
  ConfigFile short_file{{"DOOR.SYS", "b", "s"}};
  short_file.Name = "node1.cfg";
  const KitConfig config = ReadKitConfig(short_file, caller);
  EXPECT_EQ(config.SysopName(), "s ");
  ASSERT_EQ(short_file.Notes.size(), 1u);
  EXPECT_EQ(short_file.Notes[0], "node1.cfg has 3 lines; lines 4 to the end take their defaults");

  ConfigFile empty;
  empty.Name = "node1.cfg";
  EXPECT_TRUE(testing::EndsWithDoorError([&] { ReadKitConfig(empty, caller); }, kErrInputPastEnd))
      << "no drop file at all";
  CommandLine with_drop_file;
  with_drop_file.DropFile = "/bbs/node1/DOOR.SYS";
  ConfigFile none;
  const KitConfig from_option = ReadKitConfig(none, caller, with_drop_file);
  EXPECT_EQ(from_option.DropFilePath, "/bbs/node1/DOOR.SYS");
  EXPECT_EQ(from_option.ConfigBbsName, "the BBS");
  EXPECT_TRUE(none.Notes.empty()) << "no file, nothing to tell about it";
}

// A configuration as sysops write it: what each kind of line is read as, and what the sysop
// is told about it.
TEST(KitConfig, ForgivingFiles) {
  unsetenv("PCBNODE");
  struct Case {
    const char* name;
    std::string text;
    std::string drop_file;
    std::string bbs_name;
    std::string game_line_1;  // the line after the kit's, as the game gets it
    std::vector<std::string> notes;
  } cases[] = {
      {"Windows line ends",
       "/bbs/DOOR.SYS\r\nMy BBS\r\nSam\r\nSysop\r\n5\r\n",
       "/bbs/DOOR.SYS",
       "My BBS",
       "5",
       {}},
      {"a byte-order mark",
       "\xEF\xBB\xBF/bbs/DOOR.SYS\nMy BBS\nSam\nSysop\n5\n",
       "/bbs/DOOR.SYS",
       "My BBS",
       "5",
       {}},
      {"comments after values",
       "/bbs/DOOR.SYS   ; the node's drop file\nMy #1 BBS # name\nSam\nSysop\n3   ; games\n",
       "/bbs/DOOR.SYS",
       "My #1 BBS",
       "3",
       {}},
      {"a ; or # inside a word stays",
       "/bbs/node#1/DOOR.SYS\nA;B\nSam\nSysop\n3;4\n",
       "/bbs/node#1/DOOR.SYS",
       "A;B",
       "3;4",
       {}},
      {"a line that is all comment is empty",
       "/bbs/DOOR.SYS\n; no name\nSam\nSysop\n# x\n",
       "/bbs/DOOR.SYS",
       "",
       "",
       {}},
      {"a DOS path",
       "C:\\BBS\\NODE1\\DOOR.SYS\nMy BBS\nSam\nSysop\n5\n",
       "/BBS/NODE1/DOOR.SYS",
       "My BBS",
       "5",
       {"g.cfg line 1: C:\\BBS\\NODE1\\DOOR.SYS read as /BBS/NODE1/DOOR.SYS"}},
      {"the node from -N",
       "/bbs/node%PCBNODE%/DOOR.SYS\nMy BBS\nSam\nSysop\n5\n",
       "/bbs/node7/DOOR.SYS",
       "My BBS",
       "5",
       {}},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir.Path("g.cfg"), std::ios::binary) << c.text;
    ConfigFile file = LoadConfigFile(dir.Path("g.cfg"));
    file.Name = "g.cfg";
    CallerInfo caller;
    CommandLine line;
    line.Node = 7;
    const KitConfig config = ReadKitConfig(file, caller, line);
    EXPECT_EQ(config.DropFilePath, c.drop_file);
    EXPECT_EQ(config.ConfigBbsName, c.bbs_name);
    EXPECT_EQ(file.NextLine(), c.game_line_1);
    EXPECT_EQ(file.Notes, c.notes);
  }
}

}  // namespace
}  // namespace gramble

namespace gramble {
namespace {

TEST(PeekCallerLine, StandardIoFromTheOptionOrTheDropFilesPortLine) {
  testing::TempDir dir;
  const struct {
    const char* name;
    std::vector<std::string> words;
    const char* drop_file;   // the configured drop file's name in dir
    const char* first_line;  // its first line; nullptr: no such file
    bool standard_io;
  } cases[] = {
      {"/FD", {"g.cfg", "/FD"}, "DOOR.SYS", "COM1:", true},
      {"COM0:STDIO", {"g.cfg"}, "DOOR.SYS", "COM0:STDIO", true},
      {"any letter case", {"g.cfg"}, "door.sys", "com0:stdio", true},
      {"a leading blank", {"g.cfg"}, "DOOR.SYS", " COM0:STDIO", true},
      {"a serial port", {"g.cfg"}, "DOOR.SYS", "COM1:", false},
      {"another format", {"g.cfg"}, "DORINFO1.DEF", "COM0:STDIO", false},
      {"no drop file", {"g.cfg"}, "DOOR.SYS", nullptr, false},
      {"LOCAL", {"g.cfg", "LOCAL"}, "DOOR.SYS", "COM0:STDIO", false},
      {"no configuration file", {"missing.cfg"}, "DOOR.SYS", "COM0:STDIO", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.Path("node"));
    std::filesystem::create_directory(dir.Path("node"));
    const std::string drop_file = dir.Path("node/") + c.drop_file;
    std::ofstream(dir.Path("g.cfg"), std::ios::binary)
        << drop_file << "\r\nBBS\r\nSam\r\nSysop\r\n";
    if (c.first_line != nullptr) {
      std::ofstream(drop_file, std::ios::binary) << c.first_line << "\r\n38400\r\n";
    }
    CommandLine line = ParseCommandLine(c.words);
    line.ConfigFile = dir.Path(line.ConfigFile);
    EXPECT_EQ(PeekCallerLine(line).Kind == CallerLine::kStandardIo, c.standard_io);
  }
}

}  // namespace
}  // namespace gramble

namespace gramble {
namespace {

// DOOR32.SYS's first two lines choose the line's backend before the session opens.
TEST(PeekCallerLine, Door32SysNamesTheConnectionAndItsDescriptor) {
  testing::TempDir dir;
  const struct {
    const char* name;
    std::vector<std::string> words;
    const char* door32;  // nullptr: no such file
    CallerLine::LineKind kind;
    int descriptor;
  } cases[] = {
      {"telnet", {"g.cfg"}, "2\r\n7\r\n", CallerLine::kInheritedSocket, 7},
      {"serial", {"g.cfg"}, "1\n12\n", CallerLine::kInheritedSerial, 12},
      {"a descriptor that is no number", {"g.cfg"}, "2\r\nx\r\n", CallerLine::kInheritedSocket, -1},
      {"local", {"g.cfg"}, "0\r\n7\r\n", CallerLine::kSerialDevice, -1},
      {"/FD wins", {"g.cfg", "/fd"}, "2\r\n7\r\n", CallerLine::kStandardIo, -1},
      {"a type past 16 bits", {"g.cfg"}, "99999999\r\n7\r\n", CallerLine::kSerialDevice, -1},
      {"no drop file", {"g.cfg"}, nullptr, CallerLine::kSerialDevice, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.Path("DOOR32.SYS"));
    std::ofstream(dir.Path("g.cfg"), std::ios::binary)
        << dir.Path("door32.sys") << "\r\nBBS\r\nSam\r\nSysop\r\n";
    if (c.door32 != nullptr) std::ofstream(dir.Path("DOOR32.SYS"), std::ios::binary) << c.door32;
    CommandLine line = ParseCommandLine(c.words);
    line.ConfigFile = dir.Path(line.ConfigFile);
    const CallerLine peeked = PeekCallerLine(line);
    EXPECT_EQ(peeked.Kind, c.kind);
    EXPECT_EQ(peeked.Descriptor, c.descriptor);
  }
}

}  // namespace
}  // namespace gramble
