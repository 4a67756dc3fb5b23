// The built door on a caller's line: what the caller receives, what it types, and a hang-up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "doorkit/doorkit.h"
#include "tests/e2e/door_process.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

using testing::DoorProcess;

// The door asks whether the terminal takes ANSI; answering with a position says it does.
void AnswerAnsiQuestion(DoorProcess& door) {
  ASSERT_TRUE(door.ReadUntil("\x1b[6n"));
  door.Type("\x1b[1;1R");
}

// From the board's prompt: quit the game, decline another, pass the top players; the door ends.
int QuitAndLeave(DoorProcess& door) {
  EXPECT_TRUE(door.ReadUntil("Option:"));
  door.Type("q\r");
  EXPECT_TRUE(door.ReadUntil("Another"));
  door.Type("n\r");
  EXPECT_TRUE(door.ReadUntil("Continue"));
  door.Type("\r");
  return door.Wait();
}

class DoorLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gramble::testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir.Path(), dir.Path("door.sys"),
                                           "Line Test BBS");
    WriteDoorSys("COM1:", "");
  }

  // The caller's DOOR.SYS: its port ("COM0:" for a session it marks local) and whether the
  // local display is on ("Y").
  void WriteDoorSys(const std::string& port, const std::string& local_display) {
    std::vector<std::string> lines(52);
    lines[0] = port;
    lines[1] = "38400";
    lines[3] = "2";
    lines[5] = local_display;
    lines[9] = "Pat Caller";
    lines[14] = "20";
    lines[18] = "45";
    lines[19] = "GR";
    std::ofstream doorsys(dir.Path("DOOR.SYS"), std::ios::binary);
    for (const auto& line : lines) doorsys << line << "\r\n";
  }

  DoorProcess Start() {
    return DoorProcess(GRAMBLE_BINARY, {"GRAMBLE.CFG"}, dir.Path(), DoorProcess::Line::kSerial);
  }

  gramble::testing::TempDir dir;
};

TEST_F(DoorLineTest, CallerGetsTheAnsiScreensAndTheFarewell) {
  DoorProcess door = Start();
  AnswerAnsiQuestion(door);
  ASSERT_TRUE(door.ReadUntil("Want Instructions?"));
  const std::string& screen = door.Received();
  EXPECT_NE(screen.find("\x1b[1;37;40m\x1b[2J"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[5;26f\x1b[1;36;40m\xc9"), std::string::npos);  // 201 in light cyan
  EXPECT_NE(screen.find("\x1b[7;33f\x1b[1;32;40mG R A M B L E\x1b[0m"), std::string::npos);

  door.Type("\r");
  EXPECT_EQ(QuitAndLeave(door), 0);
  EXPECT_NE(door.Received().find("TOP         PLAYERS"), std::string::npos);
  EXPECT_NE(door.Received().find("Thank you for using "), std::string::npos);
  EXPECT_NE(door.Received().find("Line Test BBS"), std::string::npos);
  std::ifstream players(dir.Path("GRAMBLE.USR"), std::ios::binary);
  std::string record((std::istreambuf_iterator<char>(players)), {});
  ASSERT_EQ(record.size(), 133u);
  EXPECT_EQ(record.substr(2, 10), "PAT CALLER");
}

TEST_F(DoorLineTest, PlainTerminalGetsNoEscapeSequences) {
  DoorProcess door = Start();
  ASSERT_TRUE(door.ReadUntil("Want Instructions?", 15000));  // two unanswered questions first
  const std::string& screen = door.Received();
  const auto after_questions = screen.rfind("\x1b[6n") + 4;
  EXPECT_EQ(screen.find('\x1b', after_questions), std::string::npos);
  EXPECT_NE(screen.find("G R A M B L E"), std::string::npos);
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0);
}

TEST_F(DoorLineTest, HangUpEndsTheDoorPromptly) {
  DoorProcess door = Start();
  AnswerAnsiQuestion(door);
  ASSERT_TRUE(door.ReadUntil("Want Instructions?"));
  door.HangUp();
  EXPECT_EQ(door.Wait(5000), 0);
}

TEST_F(DoorLineTest, MissingDictionaryIndexIsLoggedWithItsPlace) {
  std::remove(dir.Path("BRIMLOW.DIX").c_str());
  DoorProcess door = Start();
  AnswerAnsiQuestion(door);
  EXPECT_EQ(door.Wait(15000), kExitFailed);
  std::ifstream log(dir.Path("VSTBAR.ERR"), std::ios::binary);
  std::string line;
  std::getline(log, line);
  EXPECT_EQ(line.substr(0, 39), "Vestibar: ERROR #  53  in Line 1301  ON");
  EXPECT_FALSE(std::getline(log, line));  // one line
}

TEST_F(DoorLineTest, MissingDropFileIsLoggedAsError53) {
  std::remove(dir.Path("DOOR.SYS").c_str());
  DoorProcess door = Start();
  EXPECT_EQ(door.Wait(15000), kExitFailed);
  std::ifstream log(dir.Path("VSTBAR.ERR"), std::ios::binary);
  std::string line;
  std::getline(log, line);
  EXPECT_EQ(line.substr(0, 37), "Vestibar: ERROR #  53  in Line 30  ON");
}

}  // namespace
}  // namespace gramble

namespace gramble {
namespace {

// A LOCAL session: the sysop's terminal shows the screen in UTF-8 with the status lines, and
// ENTER from the keyboard goes through.
TEST(DoorLocalTest, SysopTerminalShowsTheSessionAndTakesKeys) {
  gramble::testing::TempDir dir;
  gramble::testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir.Path(), "/bbs/DOOR.SYS", "Local");
  gramble::testing::DoorProcess door(GRAMBLE_BINARY, {"LOCAL"}, dir.Path(),
                                     gramble::testing::DoorProcess::Line::kConsole);
  ASSERT_TRUE(door.ReadUntil("Instructions?"));
  EXPECT_NE(door.Received().find("\xe2\x95\x94"), std::string::npos);  // the box's corner
  EXPECT_NE(door.Received().find("HOME=Help"), std::string::npos);
  door.Type("n\r");
  EXPECT_EQ(QuitAndLeave(door), 0);
  // The mirror draws only changed cells, so the blanks between the words are not sent.
  EXPECT_TRUE(door.ReadUntil("Returning", 1000));
}

}  // namespace
}  // namespace gramble

namespace gramble {
namespace {

// The BBS's own connection: the caller is the door's standard input and output ("/FD").
TEST_F(DoorLineTest, CallerOnStandardInputAndOutput) {
  DoorProcess door(GRAMBLE_BINARY, {"GRAMBLE.CFG", "/FD"}, dir.Path(),
                   DoorProcess::Line::kConsole);
  AnswerAnsiQuestion(door);
  ASSERT_TRUE(door.ReadUntil("Want Instructions?"));
  // The caller's bytes, not a mirror: the kit's own positioned, coloured output.
  EXPECT_NE(door.Received().find("\x1b[7;33f\x1b[1;32;40mG R A M B L E\x1b[0m"), std::string::npos);
  door.Type("\r");
  ASSERT_TRUE(door.ReadUntil("Form WORD or Option: "));
  door.HangUp();
  EXPECT_EQ(door.Wait(5000), 0);
}

}  // namespace
}  // namespace gramble

namespace gramble {
namespace {

// The local keyboard's sequences of the sysop keys, as an xterm sends them.
const std::string kSysopF5 = "\x1b[15~";
const std::string kEverySysopKey = kSysopF5 + "\x1b[21~\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1bOR\x1bOS" +
                                   "\x1b[18~\x1b[20~\x1bx\x1bn\x1b[19~";

// A stand-in for the sysop's shell: it notes the terminal's settings and exits at once.
std::string WriteSysopShell(const gramble::testing::TempDir& dir) {
  const std::string path = dir.Path("sysop-shell");
  std::ofstream(path) << "#!/bin/sh\nstty -a > \"" << dir.Path("shell-ran") << "\"\n";
  chmod(path.c_str(), 0755);
  return path;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(DoorLineTest, SysopShellRunsOnTheSysopsTerminalInItsNormalMode) {
  WriteDoorSys("COM1:", "Y");
  DoorProcess door(GRAMBLE_BINARY, {"GRAMBLE.CFG"}, dir.Path(),
                   DoorProcess::Line::kSerialAndConsole, {"SHELL=" + WriteSysopShell(dir)});
  AnswerAnsiQuestion(door);
  ASSERT_TRUE(door.ReadUntil("Want Instructions?"));
  EXPECT_TRUE(door.ConsoleIsRaw());

  door.TypeAtConsole(kSysopF5);
  ASSERT_TRUE(door.ReadUntil("I'm back. Thanks for waiting!"));
  const std::string& received = door.Received();
  EXPECT_LT(received.find("Sysop has exited to DOS ..."), received.find("I'm back"));
  const std::string modes = FileText(dir.Path("shell-ran"));
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  EXPECT_TRUE(door.ConsoleIsRaw()) << "raw mode is back after the shell";

  // The caller's ENTER brings the screen back, and the game goes on.
  const std::size_t back = received.size();
  door.Type("\r");
  ASSERT_TRUE(door.ReadUntil("Want Instructions?", 10000, back));
  door.Type("n\r");
  EXPECT_EQ(QuitAndLeave(door), 0);
}

TEST_F(DoorLineTest, CallersBytesNeverReachTheSysopKeys) {
  const struct Case {
    const char* name;
    std::vector<std::string> args;
    DoorProcess::Line line;
    const char* port;
    bool on_the_line;  // the caller's bytes come as they are, not through the key decoder
  } cases[] = {
      {"caller on a serial line", {"GRAMBLE.CFG"}, DoorProcess::Line::kSerialAndConsole, "COM1:",
       true},
      {"caller on standard input and output", {"GRAMBLE.CFG", "/FD"},
       DoorProcess::Line::kConsole, "COM1:", true},
      {"caller on standard input, the drop file says local", {"GRAMBLE.CFG"},
       DoorProcess::Line::kConsole, "COM0:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.Path("shell-ran"));
    WriteDoorSys(c.port, "Y");
    DoorProcess door(GRAMBLE_BINARY, c.args, dir.Path(), c.line, {"SHELL=" + WriteSysopShell(dir)});
    if (c.on_the_line) AnswerAnsiQuestion(door);
    ASSERT_TRUE(door.ReadUntil("Want Instructions?"));
    door.Type("n\r");
    ASSERT_TRUE(door.ReadUntil("Option:"));
    const std::size_t before = door.Received().size();
    if (c.on_the_line) {
      // The printable bytes are the caller's answer, a word to check; the game asks again.
      door.Type(kEverySysopKey + "\r");
      ASSERT_TRUE(door.ReadUntil("Option:", 10000, before));
    } else {
      // Decoded as keys, they are nothing at all: the "q" that follows is the whole answer.
      door.Type(kEverySysopKey);
    }
    EXPECT_EQ(QuitAndLeave(door), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("shell-ran"))) << "the shell ran";
    EXPECT_EQ(door.Received().find("CHAT"), std::string::npos);
    EXPECT_EQ(door.Received().find("Thank you for using ", before),
              door.Received().rfind("Thank you for using "))
        << "F8 sent the caller away";
  }
}

}  // namespace
}  // namespace gramble
