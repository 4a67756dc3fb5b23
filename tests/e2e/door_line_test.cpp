// The built door on a caller's line: what the caller receives, what it types, and a hang-up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "base/cp437.h"
#include "doorkit/console/virtual_screen.h"
#include "doorkit/session.h"
#include "tests/e2e/door_process.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

using testing::DoorProcess;

// The sysop's console shows the caller's screen above its two status lines.
constexpr int kLastDoorRowOfTheMirror = 23;

// The door asks whether the terminal takes ANSI; answering with a position says it does. It
// then writes a character of two UTF-8 bytes there and asks again: the cursor two columns on,
// as on an 8-bit terminal, keeps code page 437; one column on, as on a UTF-8 terminal, chooses
// UTF-8.
void AnswerAnsiQuestion(DoorProcess& door, int probe_moved = 2) {
  ASSERT_TRUE(door.ReadUntil("\x1b[6n"));
  door.Type("\x1b[1;1R");
  ASSERT_TRUE(door.ReadUntil("\x1b[6n"));
  door.Type("\x1b[1;" + std::to_string(1 + probe_moved) + "R");
}

// From the board's prompt: quit the game, decline another, pass the top players; the door ends.
int QuitAndLeave(DoorProcess& door) {
  EXPECT_TRUE(door.Answer("Option:", "q\r"));
  EXPECT_TRUE(door.Answer("Another", "n\r"));
  EXPECT_TRUE(door.Answer("Continue", "\r"));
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
    gramble::testing::WriteCallerDoorSys(dir.Path("DOOR.SYS"), port, local_display);
  }

  DoorProcess Start() {
    return DoorProcess(GRAMBLE_BINARY, {"GRAMBLE.CFG"}, dir.Path(), DoorProcess::Line::kSerial);
  }

  gramble::testing::TempDir dir;
};

// What the caller's terminal shows once it has received bytes.
VirtualScreen Shown(std::string_view bytes) {
  VirtualScreen screen;
  screen.Write(bytes);
  return screen;
}

// The title as the caller's terminal shows it.
void ExpectTitle(const std::string& received) {
  const VirtualScreen title = Shown(received);
  EXPECT_EQ(title.At(5, 26), (Cell{201, MakeAttribute(11, 0)}));  // the box, in light cyan
  EXPECT_EQ(title.RowText(7).substr(32, 13), "G R A M B L E");
  EXPECT_EQ(title.At(7, 33).attr, MakeAttribute(10, 0));
}

TEST_F(DoorLineTest, CallerGetsTheAnsiScreensAndTheFarewell) {
  DoorProcess door = Start();
  AnswerAnsiQuestion(door);
  ASSERT_TRUE(door.ReadPrompt("Want Instructions?"));
  ExpectTitle(door.Received());

  door.Type("\r");
  EXPECT_EQ(QuitAndLeave(door), 0);
  // The top players until the caller's ENTER, then the farewell.
  const std::string& received = door.Received();
  const auto top_players = received.find("PLAYERS");
  ASSERT_NE(top_players, std::string::npos);
  const VirtualScreen top =
      Shown(std::string_view(received).substr(0, received.find("Continue", top_players)));
  EXPECT_NE(top.RowText(1).find("Grambles         TOP         PLAYERS"), std::string::npos);
  const VirtualScreen farewell = Shown(received);
  EXPECT_NE(farewell.RowText(2).find("Thank you for using GRAMBLE"), std::string::npos);
  EXPECT_NE(farewell.RowText(3).find("Please wait while Line Test BBS reloads."),
            std::string::npos);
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

// The lines of text a teletype shows for bytes: cut at line ends and form feeds, trailing
// blanks dropped, empty lines left out.
std::vector<std::string> TeletypeLines(std::string_view bytes) {
  std::vector<std::string> lines(1);
  for (const char c : bytes) {
    if (c == '\n' || c == '\f') {
      lines.emplace_back();
    } else if (c != '\r') {
      lines.back() += c;
    }
  }
  std::vector<std::string> texts;
  for (std::string& line : lines) {
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) texts.push_back(line);
  }
  return texts;
}

// A terminal that answers no cursor query reads the whole call as lines of text, each text on
// a line of its own, in the order of the screens, and nothing but text and line ends.
TEST_F(DoorLineTest, PlainCallerReadsTheWholeCallAsLinesOfText) {
  DoorProcess door = Start();
  ASSERT_TRUE(door.Answer("Want Instructions?", "\r", 15000));  // two unanswered questions first
  EXPECT_EQ(QuitAndLeave(door), 0);
  std::ifstream log(dir.Path("VSTBAR.ERR"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), "");

  const std::string& received = door.Received();
  const std::string_view text = std::string_view(received).substr(received.rfind("\x1b[6n") + 4);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    ASSERT_TRUE((byte >= 32 && byte < 127) || c == '\r' || c == '\n' || c == '\f')
        << "byte " << int(byte);
  }
  const std::vector<std::string> lines = TeletypeLines(text);
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  // The title, the board, the top players and the farewell, whole lines in this order.
  const char* expected[] = {"|      G R A M B L E      |",
                            "Version: 1.5     Date: 07/03/95",
                            "Want Instructions? <y/N>",
                            "G R A M B L E S          v 1.5",
                            "Form WORD or Option:",
                            "Form WORD or Option: q",
                            "Another Game (Y/n): n",
                            "Grambles         TOP         PLAYERS",
                            "Press (ENTER) to Continue",
                            "Thank you for using GRAMBLE",
                            "Please wait while Line Test BBS reloads."};
  auto line = lines.begin();
  for (const char* want : expected) {
    line = std::find_if(line, lines.end(), [&](const std::string& l) {
      return l.substr(l.find_first_not_of(' ')) == want;
    });
    ASSERT_NE(line, lines.end()) << "no line \"" << want << "\" in its place in\n" << all;
  }
  EXPECT_EQ(line, lines.end() - 1) << "the farewell is not the last line:\n" << all;
}

// A terminal that reads UTF-8, found by the door's probe or named on the command line, gets
// the screens in UTF-8 and sees them as an 8-bit terminal sees the code page 437 ones.
TEST_F(DoorLineTest, Utf8TerminalGetsTheScreensInUtf8) {
  for (const bool option : {false, true}) {
    SCOPED_TRACE(option ? "the UTF8 option" : "detected");
    std::remove(dir.Path("VSTBAR.ERR").c_str());
    DoorProcess door(GRAMBLE_BINARY,
                     option ? std::vector<std::string>{"GRAMBLE.CFG", "utf8"}
                            : std::vector<std::string>{"GRAMBLE.CFG"},
                     dir.Path(), DoorProcess::Line::kSerial);
    if (option) {
      ASSERT_TRUE(door.ReadUntil("\x1b[6n"));
      door.Type("\x1b[1;1R");
    } else {
      AnswerAnsiQuestion(door, 1);
    }
    ASSERT_TRUE(door.ReadPrompt("Want Instructions?"));
    // The option leaves nothing to probe: the one question is the ANSI one.
    const std::string& received = door.Received();
    EXPECT_EQ(received.find("\x1b[6n", received.find("\x1b[6n") + 1) == std::string::npos, option);
    ExpectTitle(testing::Utf8ToCp437().Feed(received));

    door.Type("\r");
    EXPECT_EQ(QuitAndLeave(door), 0);
    testing::Utf8ToCp437 terminal;
    const VirtualScreen farewell = Shown(terminal.Feed(door.Received()));
    EXPECT_EQ(terminal.UnknownCount(), 0) << "bytes that are no UTF-8 of code page 437";
    EXPECT_NE(farewell.RowText(3).find("Please wait while Line Test BBS reloads."),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("VSTBAR.ERR")));  // a normal end logs nothing
  }
}

TEST_F(DoorLineTest, HangUpEndsTheDoorPromptly) {
  DoorProcess door = Start();
  AnswerAnsiQuestion(door);
  ASSERT_TRUE(door.ReadUntil("Want Instructions?"));
  door.HangUp();
  EXPECT_EQ(door.Wait(5000), 0);
}

// A BBS ending the node while the caller holds the door's output with XOFF: the door ends at
// once instead of waiting out the stall, on a serial line and on the BBS's own connection.
TEST_F(DoorLineTest, TerminateSignalDuringAnXoffStallEndsTheDoorPromptly) {
  for (const bool own_connection : {false, true}) {
    SCOPED_TRACE(own_connection ? "/FD" : "serial line");
    DoorProcess door = own_connection ? DoorProcess(GRAMBLE_BINARY, {"GRAMBLE.CFG", "/FD"},
                                                    dir.Path(), DoorProcess::Line::kConsole)
                                      : Start();
    AnswerAnsiQuestion(door);
    // XOFF, then a key whose echo has to wait.
    ASSERT_TRUE(door.Answer("Want Instructions?", "\x13y"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(door.Pid(), SIGTERM), 0);
    EXPECT_EQ(door.Wait(3000), 0);
  }
}

// A sysop's terminal that stops reading while the caller plays: the mirror's frames pile up
// unread, yet every answer of the caller is taken at once; once the terminal reads again it
// gets the whole screen; and the door ends as soon as the caller hangs up.
TEST_F(DoorLineTest, SysopTerminalThatStopsReadingNeverHoldsTheCaller) {
  WriteDoorSys("COM1:", "Y");
  // A plain-ASCII terminal, so that every cell of the mirror is one byte.
  DoorProcess door(GRAMBLE_BINARY, {"GRAMBLE.CFG"}, dir.Path(),
                   DoorProcess::Line::kSerialWithSysopTerminal, {"LANG=C"});
  AnswerAnsiQuestion(door);
  ASSERT_TRUE(door.Answer("Want Instructions?", "\r"));
  // The top-player screen and the board again: two frames of the mirror in each round, more
  // than a pseudo-terminal holds unread after a few rounds.
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(door.Answer("Option:", "s\r", 5000));
    ASSERT_TRUE(door.Answer("Continue", "\r", 5000));
  }
  // A question drawn while the terminal is not reading.
  ASSERT_TRUE(door.Answer("Option:", "q\r", 5000));
  ASSERT_TRUE(door.ReadPrompt("Another", 5000));

  // The terminal reads again (the backlog, then what a key that changes nothing brings): it
  // shows what the caller sees, the question included.
  VirtualScreen sysop_screen;
  sysop_screen.Write(door.ReadSysopTerminal());
  door.Type("\b");
  sysop_screen.Write(door.ReadSysopTerminal());
  VirtualScreen caller_screen;
  caller_screen.Write(door.Received());
  for (int row = 1; row <= kLastDoorRowOfTheMirror; ++row) {
    std::string seen;
    for (int col = 1; col <= VirtualScreen::kCols; ++col) {
      seen += Cp437ToAscii(caller_screen.At(row, col).ch);
    }
    EXPECT_EQ(sysop_screen.RowText(row), seen) << "row " << row;
  }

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

// A drop file that is a FIFO, or far too large: the door ends at once with the failure logged,
// instead of waiting in open() for a writer or reading whatever it is given.
TEST_F(DoorLineTest, UnreadableDropFilesAreLoggedWithTheirError) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* logged;
  } cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "Vestibar: ERROR #  75  in Line 30  ON"},
      {"2 MiB",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << "COM1:\r\n" << std::string(2 << 20, 'x');
       },
       "Vestibar: ERROR #  14  in Line 30  ON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dir.Path("DOOR.SYS").c_str());
    std::remove(dir.Path("VSTBAR.ERR").c_str());
    c.make(dir.Path("DOOR.SYS"));
    DoorProcess door = Start();
    EXPECT_EQ(door.Wait(15000), kExitFailed);
    std::ifstream log(dir.Path("VSTBAR.ERR"), std::ios::binary);
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line.substr(0, 37), c.logged);
  }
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
  ASSERT_TRUE(door.ReadPrompt("Instructions?"));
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
  DoorProcess door(GRAMBLE_BINARY, {"GRAMBLE.CFG", "/FD"}, dir.Path(), DoorProcess::Line::kConsole);
  AnswerAnsiQuestion(door);
  ASSERT_TRUE(door.ReadPrompt("Want Instructions?"));
  // The caller's bytes, not a mirror: the kit's own positioned, coloured output.
  ExpectTitle(door.Received());
  door.Type("\r");
  ASSERT_TRUE(door.ReadUntil("Form WORD or Option:"));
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

  // The sysop presses F5 on seeing the question on the sysop's own screen: the caller's line
  // shows it before the door has discarded the keys typed ahead of it.
  ASSERT_TRUE(door.ReadConsoleUntil("Want Instructions?"));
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
    bool on_the_line;  // the caller's bytes come over the line, not through the key decoder
  } cases[] = {
      {"caller on a serial line",
       {"GRAMBLE.CFG"},
       DoorProcess::Line::kSerialAndConsole,
       "COM1:",
       true},
      {"caller on standard input and output",
       {"GRAMBLE.CFG", "/FD"},
       DoorProcess::Line::kConsole,
       "COM1:",
       true},
      {"caller on standard input, the drop file says local",
       {"GRAMBLE.CFG"},
       DoorProcess::Line::kConsole,
       "COM0:",
       false},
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
    // From the line every sequence is dropped whole, and through the key decoder it is a
    // key that the caller may not use: either way the "q" that follows is the whole answer.
    door.Type(kEverySysopKey + "q\r");
    EXPECT_TRUE(door.Answer("Another", "n\r"));
    EXPECT_TRUE(door.Answer("Continue", "\r"));
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(door.Received().find("Invalid Letters", before), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("shell-ran"))) << "the shell ran";
    EXPECT_EQ(door.Received().find("CHAT"), std::string::npos);
    EXPECT_EQ(door.Received().find("Thank you for using ", before),
              door.Received().rfind("Thank you for using "))
        << "F8 sent the caller away";
  }
}

}  // namespace
}  // namespace gramble
