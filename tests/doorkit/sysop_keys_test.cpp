// The sysop's keys at the local keyboard, the shell and the chat; and that the caller's bytes
// never reach them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "doorkit/console/local_console.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/serial/serial_port.h"
#include "doorkit/session.h"
#include "doorkit/sysop_keys.h"
#include "doorkit/sysop_screen.h"
#include "tests/support/door_failure.h"
#include "tests/support/kit_fixture.h"

namespace gramble {
namespace {

using testing::Count;
using testing::Typed;

// The local keyboard's sequences, as an xterm sends them.
const std::string kUp = "\x1b[A";
const std::string kDown = "\x1b[B";
const std::string kRight = "\x1b[C";
const std::string kLeft = "\x1b[D";
const std::string kHome = "\x1b[H";
const std::string kF3 = "\x1bOR";
const std::string kF4 = "\x1bOS";
const std::string kF5 = "\x1b[15~";
const std::string kF7 = "\x1b[18~";
const std::string kF8 = "\x1b[19~";
const std::string kF9 = "\x1b[20~";
const std::string kF10 = "\x1b[21~";
const std::string kAltX = "\x1bx";
const std::string kAltN = "\x1bn";
const std::string kEsc = "\x1b";

Typed Sysop(std::string bytes, std::int64_t at_ms = 0) {
  return {Typed::kSysop, std::move(bytes), at_ms};
}
Typed Caller(std::string bytes, std::int64_t at_ms = 0) {
  return {Typed::kCaller, std::move(bytes), at_ms};
}

// What the caller's terminal shows of the bytes sent: every CSI sequence taken out.
std::string WithoutSequences(const std::string& sent) {
  std::string text;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1b' && i + 1 < sent.size() && sent[i + 1] == '[') {
      i += 2;
      while (i < sent.size() && !(sent[i] >= 0x40 && sent[i] <= 0x7E)) ++i;
      continue;
    }
    text += sent[i];
  }
  return text;
}

class SysopKeysTest : public testing::KitTest {
 protected:
  // Restores the environment's SHELL after a test that sets it.
  void TearDown() override {
    if (shell_) {
      setenv("SHELL", shell_->c_str(), 1);
    } else {
      unsetenv("SHELL");
    }
  }

  // Waits for an answer while the sysop types keys, then ENTER.
  void SysopTypes(const std::string& keys) {
    terminal.input = keys + "\r";
    GetInput(kit, {});
  }

  // Columns 70 to 74: four digits from column 70, or three from 71.
  std::string TimeLeftShown() const { return Row(25).substr(69, 5); }

  std::optional<std::string> shell_ =
      std::getenv("SHELL") ? std::optional<std::string>(std::getenv("SHELL")) : std::nullopt;
};

TEST_F(SysopKeysTest, TimeKeysChangeTheTimeLeft) {
  const struct {
    const char* name;
    std::int16_t entry;
    std::string keys;
    int time_left;
  } cases[] = {
      {"five minutes more each", 60, kUp + kUp, 70},
      {"five minutes less", 60, kDown, 55},
      {"both", 60, kUp + kDown + kDown + kDown, 50},
      {"never past what the caller record holds", 32760, kUp + kUp, 32765},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit.clock.SysopTimeAdjustment = 0;
    caller.TimeLeftAtEntry = c.entry;
    SysopTypes(c.keys);
    EXPECT_EQ(caller.TimeLeft, c.time_left);
    EXPECT_EQ(std::stoi(TimeLeftShown()), c.time_left);
  }
}

TEST_F(SysopKeysTest, LevelKeysStayWithinWhatTheDropFileHolds) {
  const struct {
    std::int16_t type;
    std::int32_t level;
    std::string keys;
    std::int32_t after;
  } cases[] = {
      {kDoorSys, 10, kRight + kRight + kLeft, 11},
      {kDoorSys, 0, kLeft, 0},
      {kDoorSys, 255, kRight, 256},
      {kDoorSys, 32767, kRight, 32767},
      {kPcboardSys, 255, kRight, 255},
      {kUsersSys, 255, kLeft, 254},
      {kUsersSys, 0, kLeft + kLeft, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.level));
    caller.DropFileType = c.type;
    caller.SecurityLevel = c.level;
    SysopTypes(c.keys);
    EXPECT_EQ(caller.SecurityLevel, c.after);
    EXPECT_EQ(Row(25).substr(14, 12),
              ("Sec(0)=" + std::to_string(c.after) + "     ").substr(0, 12));
  }
}

TEST_F(SysopKeysTest, SwitchKeysShowTheirNewSettingOnTheHelpLine) {
  // From the status display, each switch key brings up the help line with its new value.
  const struct {
    const char* name;
    std::string key;
    bool CallerInfo::*value;
    int column;
  } cases[] = {
      {"F3 printer", kF3, &CallerInfo::PrinterToggle, 12},
      {"F4 page bell", kF4, &CallerInfo::PageBell, 24},
      {"F7 alarm", kF7, &CallerInfo::CallerAlarm, 47},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateStatus(kit);
    ASSERT_EQ(kit.output.HelpLineShown, 0);
    caller.*c.value = false;
    SysopTypes(c.key);
    EXPECT_TRUE(caller.*c.value);
    EXPECT_EQ(kit.output.HelpLineShown, 1);
    EXPECT_EQ(Row(25)[c.column - 1], 'Y');
    SysopTypes(c.key);  // with the help line up it stays up
    EXPECT_FALSE(caller.*c.value);
    EXPECT_EQ(kit.output.HelpLineShown, 1);
    EXPECT_EQ(Row(25)[c.column - 1], 'N');
  }
}

TEST_F(SysopKeysTest, HomeTogglesTheHelpLine) {
  SysopTypes(kHome);
  EXPECT_EQ(kit.output.HelpLineShown, 1);
  EXPECT_NE(Row(25).find("F5=Shell"), std::string::npos);
  SysopTypes(kHome);
  EXPECT_EQ(kit.output.HelpLineShown, 0);
  EXPECT_NE(Row(25).find("HOME=Help"), std::string::npos);
}

TEST_F(SysopKeysTest, AltXAndAltNSetThePcboardFlagOnly) {
  const struct {
    std::int16_t type;
    const char* before;
    std::string key;
    const char* after;
  } cases[] = {
      {kPcboardSys, " ", kAltX, "X"}, {kPcboardSys, "X", kAltX, " "}, {kUsersSys, "X", kAltN, "N"},
      {kUsersSys, "N", kAltN, " "},   {kDoorSys, " ", kAltX, " "},    {kDoorSys, "X", kAltN, "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " '" + c.before + "'");
    caller.DropFileType = c.type;
    caller.PcbSysopFlag = c.before;
    UpdateStatus(kit);
    SysopTypes(c.key);
    EXPECT_EQ(caller.PcbSysopFlag, c.after);
    if (c.type != kDoorSys) {
      EXPECT_EQ(Row(24)[73], c.after[0]);
    }
  }
}

// With the local display off the sysop's terminal is blank while the screen keeps up with the
// door; switched on again, the terminal is drawn whole at once, not at the door's next redraw.
TEST_F(SysopKeysTest, F9TurnsTheLocalDisplayOffAndOn) {
  DisplayText(kit, "the board", {.row = 5, .col = 10});
  SysopTypes(kF9);
  EXPECT_FALSE(caller.LocalDisplay);
  VirtualScreen sysop = SysopTerminal();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(sysop.RowText(row), std::string(80, ' ')) << row;
  // The terminal's cursor is hidden: the last word on it was to hide it.
  const std::size_t hidden = terminal.output.rfind("\x1b[?25l");
  const std::size_t shown = terminal.output.rfind("\x1b[?25h");
  ASSERT_NE(hidden, std::string::npos);
  EXPECT_TRUE(shown == std::string::npos || shown < hidden);
  // The caller still gets everything; the sysop's terminal nothing.
  TakeSent();
  DisplayText(kit, "while it is off", {.row = 7, .col = 1});
  UpdateStatus(kit);
  EXPECT_NE(TakeSent().find("while it is off"), std::string::npos);
  sysop = SysopTerminal();
  EXPECT_EQ(sysop.RowText(7), std::string(80, ' '));
  EXPECT_EQ(sysop.RowText(25), std::string(80, ' '));

  SysopTypes(kF9);
  EXPECT_TRUE(caller.LocalDisplay);
  sysop = SysopTerminal();
  EXPECT_EQ(sysop.RowText(5).substr(9, 9), "the board");
  EXPECT_EQ(sysop.RowText(7).substr(0, 15), "while it is off");
  EXPECT_NE(sysop.RowText(25).find("HOME=Help"), std::string::npos);
  EXPECT_EQ(sysop.At(24, 40).attr & 0xF0, MakeAttribute(0, 7)) << "the status line's grey";
  EXPECT_EQ(console.Screen().WindowBottom(), 23);
  DisplayText(kit, "back on", {.row = 7, .col = 1});
  EXPECT_EQ(SysopTerminal().RowText(7).substr(0, 7), "back on");
}

TEST_F(SysopKeysTest, F8SendsTheCallerBackToTheBbs) {
  terminal.input = kF8;
  EXPECT_EQ(EndsSession([&] { GetInput(kit, {}); }), 0);
  EXPECT_NE(port.Sent().find("Thank you for using "), std::string::npos);
}

TEST_F(SysopKeysTest, ShellRunsWhileTheCallerWaitsAndTheAnswerGoesOn) {
  setenv("SHELL", "/opt/sysop/bin/zsh", 1);
  DisplayText(kit, "Form WORD or Option: ", {.fg = 14, .row = 20, .col = 1});
  const SavedScreen board = SaveScreen(kit);
  std::string caller_saw_before;
  terminal.while_running = [&] { caller_saw_before = port.Sent(); };
  ScriptKeys({Caller("hel"), Sysop(kF5), Caller("\r"), Caller("lo\r")});
  GetInput(kit, {});
  EXPECT_TRUE(KeysDone());
  EXPECT_EQ(kit.input.Text, "hello") << "the answer typed before the shell goes on after it";

  ASSERT_EQ(terminal.runs.size(), 1u);
  EXPECT_EQ(terminal.runs[0].program, "/opt/sysop/bin/zsh");
  EXPECT_TRUE(terminal.runs[0].suspended) << "the shell runs with the terminal in normal mode";
  EXPECT_FALSE(terminal.suspended) << "raw mode is back";
  EXPECT_NE(caller_saw_before.find("Sysop has exited to DOS ..."), std::string::npos);
  EXPECT_EQ(caller_saw_before.find("I'm back"), std::string::npos);
  EXPECT_NE(port.Sent().find("I'm back. Thanks for waiting!"), std::string::npos);
  // The board is back, and the answer was typed on after the prompt.
  EXPECT_EQ(Row(20).substr(0, 26), "Form WORD or Option: hello");
  EXPECT_EQ(At(20, 1), board[19 * 80]);

  unsetenv("SHELL");
  SysopTypes(kF5 + "\r");
  ASSERT_EQ(terminal.runs.size(), 2u);
  EXPECT_EQ(terminal.runs[1].program, "/bin/sh");
}

TEST_F(SysopKeysTest, AShellThatCannotStartIsARunTimeError) {
  terminal.program_error = ENOENT;
  terminal.input = kF5;
  EXPECT_TRUE(
      testing::EndsWithDoorError([&] { GetInput(kit, {}); }, kErrFileNotFound, kPlaceSysopShell));
  EXPECT_FALSE(terminal.suspended);
}

TEST_F(SysopKeysTest, ChatEchoesBothSidesOnBothScreens) {
  DisplayText(kit, "Form WORD or Option: ", {.fg = 14, .row = 20, .col = 1});
  std::vector<std::string> local_chat;
  ScriptKeys({Caller("ab"), Sysop(kF10), Caller("hi there\r"), Sysop("hello"), Sysop(kF10),
              Sysop("\r"), Sysop(kEsc), Caller("\r"), Caller("c\r")});
  const auto script = clock.on_advance;
  clock.on_advance = [&](std::int64_t now) {
    if (kit.input.ChatActive) local_chat = {Row(1), Row(3), Row(4)};
    script(now);
  };
  GetInput(kit, {});
  EXPECT_TRUE(KeysDone());
  EXPECT_EQ(kit.input.Text, "abc");
  EXPECT_FALSE(kit.input.ChatActive);

  ASSERT_EQ(local_chat.size(), 3u);
  EXPECT_EQ(local_chat[0].substr(0, 26), "Sysop CHAT active at 12:00");
  EXPECT_EQ(local_chat[1].substr(0, 8), "hi there");
  EXPECT_EQ(local_chat[2].substr(0, 5), "hello");
  // The caller's screen at the end of the chat.
  const std::string sent = port.Sent();
  VirtualScreen callers;
  callers.Write(sent.substr(0, sent.find("Press (")));
  EXPECT_EQ(callers.RowText(1).substr(0, 26), "Sysop CHAT active at 12:00");
  EXPECT_EQ(callers.RowText(3).substr(0, 8), "hi there");
  EXPECT_EQ(callers.RowText(4).substr(0, 5), "hello");
  EXPECT_EQ(callers.RowText(7).substr(0, 25), "Sysop CHAT ended at 12:00");
  EXPECT_EQ(callers.At(3, 1).attr & 0x0F, 10) << "chat lines in light green";
  EXPECT_EQ(Count(sent, "Sysop CHAT active"), 1) << "F10 during the chat is refused";
  // Back on the board.
  EXPECT_EQ(Row(20).substr(0, 24), "Form WORD or Option: abc");
  EXPECT_EQ(At(20, 1).attr, MakeAttribute(14, 0));
}

// A chat or a shell with the local display off gives the caller the board back as it was, and
// the sysop's terminal goes blank again.
TEST_F(SysopKeysTest, ChatOrShellWithTheLocalDisplayOffGivesTheBoardBack) {
  for (const std::string& key : {kF10, kF5}) {
    SCOPED_TRACE(key == kF10 ? "chat" : "shell");
    caller.LocalDisplay = false;
    ShowLocalDisplayAsSet(kit);
    ClearScreen(kit);
    DisplayText(kit, "Form WORD or Option: ", {.fg = 14, .row = 20, .col = 1});
    std::string chat_row;
    if (key == kF10) {
      ScriptKeys({Sysop(kF10), Caller("seen\r"), Sysop(kEsc), Caller("\r"), Caller("q\r")});
    } else {
      ScriptKeys({Sysop(kF5), Caller("\r"), Caller("q\r")});
    }
    const auto script = clock.on_advance;
    clock.on_advance = [&](std::int64_t now) {
      if (kit.input.ChatActive) chat_row = SysopTerminal().RowText(3);
      script(now);
    };
    GetInput(kit, {});
    EXPECT_TRUE(KeysDone());
    if (key == kF10) {
      EXPECT_EQ(chat_row.substr(0, 4), "seen") << "the chat is shown";
    }
    EXPECT_EQ(kit.input.Text, "q");
    EXPECT_EQ(CallerRow(20).substr(0, 22), "Form WORD or Option: q");
    EXPECT_EQ(CallerScreen().At(20, 1).attr, MakeAttribute(14, 0));
    EXPECT_FALSE(caller.LocalDisplay);
    EXPECT_EQ(SysopTerminal().RowText(20), std::string(80, ' '));
    clock.on_advance = nullptr;
  }
}

TEST_F(SysopKeysTest, CarrierLossDuringAShellOrAChatEndsTheSession) {
  const struct {
    const char* name;
    std::string key;
  } cases[] = {{"shell", kF5}, {"chat", kF10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeKit fake({2026, 6, 15, 12, 0, 0});
    fake.Begin();
    fake.terminal.while_running = [&] { fake.port.HangUp(); };
    fake.terminal.input = c.key;
    fake.clock.on_advance = [&](std::int64_t now) {
      if (now > 3000) fake.port.HangUp();
    };
    try {
      GetInput(fake.kit, {});
      ADD_FAILURE() << "the session did not end";
    } catch (const SessionEnd& end) {
      EXPECT_EQ(end.ExitCode(), 0);
    }
    EXPECT_NE(fake.console.Screen().RowText(10).find("Carrier lost ..."), std::string::npos);
    EXPECT_LT(fake.clock.MonotonicMs(), 10'000);
  }
}

class ChatAcrossMidnightTest : public testing::KitTest {
 protected:
  ChatAcrossMidnightTest() : KitTest({2026, 12, 31, 23, 58, 30}) {}
};

TEST_F(ChatAcrossMidnightTest, TheCallerGetsTheChatsMinutesBack) {
  // Four minutes of chat, from 23:58 to 00:02.
  ScriptKeys({Sysop(kF10), Caller("happy new year\r", 60'000), Sysop("you too\r", 150'000),
              Sysop(kEsc, 240'000), Caller("\r"), Caller("\r")});
  GetInput(kit, {});
  EXPECT_TRUE(KeysDone());
  EXPECT_EQ(kit.clock.SysopTimeAdjustment, -4);
  EXPECT_EQ(caller.TimeLeft, 60);
  const std::string sent = port.Sent();
  EXPECT_NE(sent.find("Sysop CHAT active at 23:58"), std::string::npos);
  EXPECT_NE(sent.find("Sysop CHAT ended at 00:02"), std::string::npos);
}

TEST_F(SysopKeysTest, TheCallersBytesNeverReachTheSysopKeys) {
  // Every sysop key's sequence, sent by a caller on the line (the sysop's keys are on) and by
  // a caller on the local keyboard of a session the drop file marks local (they are off).
  const std::string keys = kF5 + kF10 + kUp + kDown + kLeft + kRight + kHome + kF3 + kF4 + kF7 +
                           kF9 + kAltX + kAltN + kEsc + kF8;
  const struct {
    const char* name;
    bool on_the_line;
    std::string answer;
  } cases[] = {
      // From the line, every sequence is dropped whole: nothing of it is the caller's text.
      {"caller on the line", true, "ok"},
      {"caller on the local keyboard", false, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit.input.SysopKeysActive = c.on_the_line;
    caller.DropFileType = kPcboardSys;
    caller.PcbSysopFlag = " ";
    caller.SecurityLevel = 20;
    if (c.on_the_line) {
      port.Feed(keys + "ok\r");
    } else {
      terminal.input = keys + "ok\r";
    }
    GetInput(kit, {});
    EXPECT_EQ(kit.input.Text, c.answer);
    EXPECT_TRUE(terminal.runs.empty()) << "no shell";
    EXPECT_EQ(kit.clock.SysopTimeAdjustment, 0);
    EXPECT_EQ(caller.TimeLeft, 60);
    EXPECT_EQ(caller.SecurityLevel, 20);
    EXPECT_TRUE(caller.LocalDisplay);
    EXPECT_EQ(kit.output.HelpLineShown, 0);
    EXPECT_FALSE(caller.PrinterToggle);
    EXPECT_EQ(caller.PcbSysopFlag, " ");
    EXPECT_FALSE(kit.input.ChatActive);
    EXPECT_EQ(port.Sent().find("CHAT"), std::string::npos);
    EXPECT_EQ(port.Sent().find("Thank you"), std::string::npos) << "the session goes on";
  }
}

TEST_F(SysopKeysTest, StrayLocalBytesNeitherEchoNorLoseTheCallersInput) {
  // An unknown sequence, an unfinished one, a lone ESC and a sysop key between the caller's
  // letters.
  TakeSent();
  ScriptKeys({Caller("he"), Sysop("\x1b[99~"), Caller("l"), Sysop("\x1b[1"), Caller("l"),
              Sysop(kEsc), Caller("o"), Sysop(kUp), Sysop("\x1b[1;2y"), Caller("\r")});
  GetInput(kit, {});
  EXPECT_TRUE(KeysDone());
  EXPECT_EQ(kit.input.Text, "hello");
  EXPECT_EQ(kit.clock.SysopTimeAdjustment, -5);
  WaitSeconds(kit, 0);  // the line end reaches the caller once the door waits
  EXPECT_EQ(WithoutSequences(port.Sent()), "hello\r\n");
}

TEST(SysopKeysWithoutTerminalTest, TheKeysAreSimplyAbsent) {
  CallerInfo caller;
  caller.ConnectSpeed = "38400";
  caller.LocalDisplay = true;
  caller.TimeLeftAtEntry = 60;
  caller.AnsiGraphics = true;
  serial::FakePort port;
  LocalConsole console(nullptr);
  FakeClock clock({2026, 6, 15, 12, 0, 0});
  Kit kit(caller, port, console, clock);
  BeginSession(kit, CommandLine{});
  port.Feed("ok\r");
  GetInput(kit, {});
  EXPECT_EQ(kit.input.Text, "ok");
  ToggleHelpLine(kit);
  EXPECT_NE(console.Screen().RowText(25).find("F5=Shell"), std::string::npos);
  RestoreScreen(kit, SaveScreen(kit));
  EXPECT_NE(console.Screen().RowText(25).find("HOME=Help"), std::string::npos);
  EXPECT_EQ(console.RunProgram("/bin/sh"), ENOTTY);
}

}  // namespace
}  // namespace gramble
