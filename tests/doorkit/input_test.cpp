#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>

#include "doorkit/console/local_console.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/serial/serial_port.h"
#include "doorkit/session.h"
#include "doorkit/session_internal.h"
#include "tests/support/kit_fixture.h"

namespace gramble {
namespace {

using testing::Count;
using InputTest = testing::KitTest;

TEST_F(InputTest, MaximumLengthWithAndWithoutReturn) {
  port.Feed("abcdefghij\r");
  GetInput(kit, {.max_length = 5});
  EXPECT_EQ(kit.input.Text, "abcde");
  EXPECT_EQ(Count(TakeSent(), "\a"), 5);

  port.Feed("abcdefghij");
  GetInput(kit, {.max_length = 5, .return_at_max = true});
  EXPECT_EQ(kit.input.Text, "abcde");
  // The rest is typed ahead for the next answer.
  port.Feed("\r");
  GetInput(kit, {});
  EXPECT_EQ(kit.input.Text, "fghij");
}

TEST_F(InputTest, BackspaceAndDeleteBothErase) {
  struct Case {
    const char* typed;
    const char* answer;
  } cases[] = {
      {"abc\bX\x7fY\r", "abY"},
      {"\b\x7f\bq\r", "q"},  // on an empty field nothing changes
      {"-1\r", "-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    port.Feed(c.typed);
    GetInput(kit, {});
    EXPECT_EQ(kit.input.Text, c.answer);
    EXPECT_FALSE(kit.input.TimedOut);  // a typed "-1" is an answer, not a time-out
  }
}

TEST_F(InputTest, BytesOutsideTheRulesAreNeitherEchoedNorKept) {
  const std::string junk("\x00\x1b\x01\x7e\xff\x80\x1b[A\x9b\x10", 11);
  port.Feed(junk + "ok\r");
  GetInput(kit, {.row = 5, .col = 1});
  EXPECT_EQ(kit.input.Text, "~ok");
  const std::string sent = TakeSent();
  for (char c : std::string("\x01\xff\x80\x9b\x10")) EXPECT_EQ(sent.find(c), std::string::npos);
}

// A terminal's keys at a prompt: arrows, function and editing keys and the terminal's own
// answers leave nothing in the answer and nothing on the screens; the rub-outs still edit.
TEST_F(InputTest, TheCallersEscapeSequencesTypeNothing) {
  const struct {
    const char* name;
    std::string typed;
    std::string answer;
  } cases[] = {
      {"Left and Up", "\x1b[Dwo\x1b[Ard\r", "word"},
      {"F1, Delete and a terminal's answer", "\x1bOPq\x1b[3~\x1b[?1;2c\r", "q"},
      {"rub-outs among them", "ab\x1b[C\x7f\x1bOD\bcd\r", "cd"},
      {"a lone ESC", "\x1bq\x1b\r", ""},
  };
  int row = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    port.Feed(c.typed);
    GetInput(kit, {.row = row, .col = 1});
    EXPECT_EQ(kit.input.Text, c.answer);
    std::string shown = c.answer;
    shown.resize(80, ' ');
    EXPECT_EQ(CallerRow(row), shown);
    EXPECT_EQ(Row(row), shown);
    row += 2;
  }
}

// The line's reads cut a sequence where they will: here the door has read the ESC and the
// bracket when it echoes the letter before them, and the rest comes after.
TEST_F(InputTest, ASequenceCutBetweenTwoReadsIsDroppedWhole) {
  port.Feed("a\x1b[");
  bool rest_sent = false;
  port.on_send = [&](std::string_view) {
    if (!rest_sent)
      port.Feed(
          "D"
          "c\r");
    rest_sent = true;
  };
  GetInput(kit, {});
  EXPECT_EQ(kit.input.Text, "ac");
}

TEST_F(InputTest, LongAnswersWrapAndBackspaceReturnsAcrossTheWrap) {
  // Typing starts at column 41; the blank at column 74 lets the word that reaches column 80
  // move to the next row.
  const std::string head = std::string(33, 'a') + " ";
  const std::string word = "wrapped";
  DisplayText(kit, "", {.row = 5, .col = 41});
  port.Feed(head + word + "\r");
  GetInput(kit, {});
  EXPECT_EQ(kit.input.Text, head + word);
  EXPECT_EQ(Row(5).substr(40, 34), head);
  EXPECT_EQ(Row(5).substr(74, 6), "      ");
  EXPECT_EQ(Row(6).substr(0, 7), word);

  // Rubbing out the wrapped word and then once more takes the line above back, with the
  // cursor after it.
  DisplayText(kit, "", {.row = 10, .col = 41});
  port.Feed(head + word + std::string(8, '\b') + "z\r");
  GetInput(kit, {});
  EXPECT_EQ(kit.input.Text, head + "z");
  EXPECT_EQ(Row(10)[74], 'z');
}

TEST_F(InputTest, ManyWrappedLinesNeverOverrun) {
  std::string typed;
  for (int i = 0; i < 40; ++i) typed += std::string(70, 'w') + " ";
  port.Feed(typed + "\r");
  GetInput(kit, {});
  EXPECT_EQ(kit.input.Text, typed);
}

TEST_F(InputTest, TimeOutCountsFromTheStartOfTheCall) {
  // A key every three seconds does not extend a ten-second time-out.
  clock.on_advance = [this](std::int64_t now) {
    if (now % 3000 == 0) port.Feed("k");
  };
  const std::int64_t start = clock.MonotonicMs();
  GetInput(kit, {.timeout = 10});
  EXPECT_TRUE(kit.input.TimedOut);
  EXPECT_EQ(kit.input.Text, "-1");
  EXPECT_GT(clock.MonotonicMs() - start, 10000);
  EXPECT_LE(clock.MonotonicMs() - start, 12000);
}

TEST_F(InputTest, IdleTimeoutEndsAfterMoreThanThreeHundredSeconds) {
  kit.clock.LastActivity = KitSecondsOfDay(kit) - 300;
  CheckTime(kit);  // exactly 300 seconds idle: the session goes on
  kit.clock.LastActivity = KitSecondsOfDay(kit) - 301;
  EXPECT_EQ(EndsSession([&] { CheckTime(kit); }), 0);
  EXPECT_NE(port.Sent().find("Keyboard timeout after 5.0 minutes . . ."), std::string::npos);
}

TEST_F(InputTest, IdleTimeoutFiresAtTheSecondTheLimitIsPassed) {
  // The last key is the start of the input; 301 whole seconds of the kit clock later the
  // session ends, then shows its notice for three seconds.
  for (const int into_the_second_ms : {0, 400, 999}) {
    SCOPED_TRACE(into_the_second_ms);
    clock.Advance(1000 - clock.MonotonicMs() % 1000 + into_the_second_ms);
    const std::int64_t second_start = clock.MonotonicMs() - into_the_second_ms;
    EXPECT_EQ(EndsSession([&] { GetInput(kit, {}); }), 0);
    EXPECT_EQ(clock.MonotonicMs() - second_start, 301000 + 3000);
    kit.ending.Begun = false;
  }
}

class MidnightTest : public testing::KitTest {
 protected:
  MidnightTest() : KitTest({2026, 12, 31, 23, 58, 30}) {}
};

TEST_F(MidnightTest, IdleCallerIsTimedOutOnTimeAcrossMidnight) {
  EXPECT_EQ(EndsSession([&] { GetInput(kit, {}); }), 0);
  EXPECT_NE(port.Sent().find("Keyboard timeout"), std::string::npos);
  // Noticed within a second of the 301st idle second (then three seconds of notice), although
  // the clock passed midnight meanwhile.
  EXPECT_GE(clock.MonotonicMs(), 301000 + 3000);
  EXPECT_LT(clock.MonotonicMs(), 302000 + 3000);
  EXPECT_EQ(clock.Now().hour, 0);
}

TEST_F(MidnightTest, AnswerTimeOutFiresAcrossMidnight) {
  GetInput(kit, {.timeout = 120});
  EXPECT_TRUE(kit.input.TimedOut);
  EXPECT_EQ(clock.Now().day, 1);
}

TEST_F(MidnightTest, KitClockCountsMinutesPastMidnight) {
  const int start = CurrentMinute(kit);
  EXPECT_EQ(start, 23 * 60 + 58);
  clock.Advance(5 * 60 * 1000);
  EXPECT_EQ(CurrentMinute(kit), start + 5);
  UpdateKitClock(kit);
  EXPECT_EQ(caller.TimeLeft, 55);
}

TEST_F(InputTest, AWallClockJumpDoesNotExpireTheCaller) {
  clock.JumpWallClock(3600);  // the clocks go forward an hour
  UpdateKitClock(kit);
  EXPECT_EQ(caller.TimeLeft, 60);
  port.Feed("x\r");
  GetInput(kit, {});
  EXPECT_EQ(kit.input.Text, "x");
}

TEST_F(InputTest, TimeExpiredEndsTheSession) {
  caller.TimeLeftAtEntry = 1;
  port.Feed("x\r");
  EXPECT_EQ(EndsSession([&] { GetInput(kit, {}); }), 0);
  EXPECT_NE(port.Sent().find("Sorry, but your time has expired!"), std::string::npos);
}

TEST_F(InputTest, IdleWindowResetsThePortWithoutHangingUp) {
  const int opens = port.OpenCount();
  GetInput(kit, {.timeout = 120});
  EXPECT_TRUE(kit.input.TimedOut);
  EXPECT_GE(port.OpenCount(), opens + 2);  // once in each window
  EXPECT_TRUE(port.Dtr());
  EXPECT_TRUE(port.IsOpen());
}

// The reset's two-second pause is for a device that closing lets go of; a connection the BBS
// handed over (standard input and output, a socket) is only marked closed, so its idle minutes
// cost no pause and no wake-up of their own.
TEST_F(InputTest, IdleWindowPausesOnlyForALineThatClosingReleases) {
  for (const bool released : {true, false}) {
    SCOPED_TRACE(released ? "a device" : "a handed-over connection");
    port.released_on_close = released;
    int pauses = 0;
    clock.on_advance = [&](std::int64_t) {
      if (clock.last_wait_ms > 0 && clock.last_wait_fds == 0) ++pauses;
    };
    GetInput(kit, {.timeout = 120});
    clock.on_advance = nullptr;
    EXPECT_TRUE(kit.input.TimedOut);
    EXPECT_TRUE(port.IsOpen());
    if (released) {
      EXPECT_GT(pauses, 0);
    } else {
      EXPECT_EQ(pauses, 0);
    }
  }
}

TEST_F(InputTest, LocalSessionKeepsItsPortClosed) {
  caller.IsLocal = true;
  caller.ConnectSpeed = "LOCAL";
  const int opens = port.OpenCount();
  GetInput(kit, {.timeout = 60});
  EXPECT_EQ(port.OpenCount(), opens);
}

// A question as the game asks it: the prompt, then the flush, then the answer. What the caller
// typed before the prompt went out is thrown away; what it typed the moment the prompt came is
// its answer, however long the door took to reach the flush.
TEST_F(InputTest, AFlushAfterThePromptKeepsWhatWasTypedInAnswerToIt) {
  const struct {
    const char* name;
    std::string before;  // on the line before the prompt is sent
    std::string after;   // typed as the prompt arrives
    std::string answer;
  } cases[] = {
      {"typed ahead of the prompt", "x\r", "", "late"},
      {"typed as the prompt arrives", "", "q\r", "q"},
      {"both", "xyz", "q\r", "q"},
      {"a sequence begun before and ended after", "\x1b[1;", "5Aq\r", "q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    port.Feed(c.before);
    // The caller answers the first output that carries the prompt.
    bool answered = false;
    port.on_send = [&](std::string_view) {
      if (!answered) port.Feed(c.after);
      answered = true;
    };
    // Otherwise the caller answers once the door waits.
    Script({"late\r"});
    DisplayText(kit, "Form WORD or Option: ", {.fg = 11, .row = 19, .col = 11});
    FlushInput(kit);
    GetInput(kit, {.max_length = 7});
    EXPECT_EQ(kit.input.Text, c.answer);
    port.on_send = nullptr;
  }
}

TEST_F(InputTest, LocalKeysAnswerToo) {
  terminal.input = "hi\r";
  GetInput(kit, {});
  EXPECT_EQ(kit.input.Text, "hi");
}

TEST_F(InputTest, ArrowKeysOfTheSysopChangeTimeAndLevel) {
  kit.input.SysopKeysActive = true;
  caller.SecurityLevel = 10;
  terminal.input = "\x1b[A\x1b[A\x1b[D\r";
  GetInput(kit, {});
  EXPECT_EQ(kit.clock.SysopTimeAdjustment, -10);
  EXPECT_EQ(caller.SecurityLevel, 9);

  kit.input.SysopKeysActive = false;  // the caller's own connection: keys are not the sysop's
  terminal.input = "\x1b[A\r";
  GetInput(kit, {});
  EXPECT_EQ(kit.clock.SysopTimeAdjustment, -10);
}

TEST_F(InputTest, CarrierLossDuringOutputEndsTheSessionAtTheNextWait) {
  port.HangUp(10);
  // The output only notes the lost line; the session ends where the kit waits next.
  for (int i = 0; i < 100; ++i) DisplayText(kit, "a line of text", {.newline = true});
  EXPECT_EQ(EndsSession([&] { WaitSeconds(kit, 1); }), 0);
  EXPECT_NE(Row(10).find("Carrier lost ..."), std::string::npos);
  EXPECT_NE(Row(10).find(" Loading Test BBS"), std::string::npos);
  EXPECT_LT(port.Sent().size(), 100u);
}

TEST_F(InputTest, CarrierLossDuringInputEndsTheSession) {
  port.Feed("abc");
  clock.on_advance = [this](std::int64_t now) {
    if (now >= 3000) port.HangUp();
  };
  EXPECT_EQ(EndsSession([&] { GetInput(kit, {}); }), 0);
  EXPECT_LT(clock.MonotonicMs(), 5000);
}

TEST_F(InputTest, HangupSignalEndsTheSessionAsACarrierLoss) {
  InstallSessionSignals();
  clock.on_advance = [](std::int64_t now) {
    if (now >= 2000) raise(SIGHUP);
  };
  const int code = EndsSession([&] { GetInput(kit, {}); });
  ResetHangupSignal();
  EXPECT_EQ(code, 0);
  EXPECT_NE(Row(10).find("Carrier lost ..."), std::string::npos);
}

TEST_F(InputTest, LogoffHangsUpTheModemAndSetsTheExitCode) {
  // The BBS's own connection on standard input and output has no modem to hang up.
  for (const bool standard_io : {false, true}) {
    SCOPED_TRACE(standard_io ? "standard input and output" : "serial device");
    kit.line.OnStandardIo = standard_io;
    kit.ending.Begun = false;
    kit.ending.LogoffRequested = false;
    TakeSent();
    const std::int64_t before = clock.MonotonicMs();
    EXPECT_EQ(EndsSession([&] { CloseSession(kit, "g"); }), 62);
    EXPECT_NE(port.Sent().find("Thanks for calling, Test!"), std::string::npos);
    EXPECT_EQ(port.Sent().find("ATH1\r\n") != std::string::npos, !standard_io);
    EXPECT_EQ(clock.MonotonicMs() - before, standard_io ? 0 : 8000);
    EXPECT_TRUE(port.Dtr());
    EXPECT_FALSE(port.IsOpen());
    std::int16_t status = 0;
    port.OpenPort(1, status, 0, serial::kFlowBoth);
  }
}

TEST_F(InputTest, FarewellNamesTheDoorAndTheBbs) {
  EXPECT_EQ(EndsSession([&] { CloseSession(kit, "Y"); }), 0);
  const std::string sent = port.Sent();
  EXPECT_NE(sent.find("Thank you for using "), std::string::npos);
  EXPECT_NE(sent.find("GRAMBLE"), std::string::npos);
  EXPECT_NE(sent.find("Test BBS"), std::string::npos);
  EXPECT_EQ(sent.find("ATH1"), std::string::npos);
}

}  // namespace
}  // namespace gramble

namespace gramble {
namespace {

// The caller's line on a pseudo-terminal through the tty backend, with the fake clock: a wait
// for input moves the clock on, so a line that stays readable without giving a byte shows as
// time passing (up to the idle-window reset), where a working line needs no wait at all.
TEST(InputOnATtyLine, ABurstOfSixHundredKeysIsTakenWithoutWaiting) {
  int master = -1, slave = -1;
  char name[64];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  setenv("GRAMBLE_COM3", name, 1);
  CallerInfo caller;
  caller.ConnectSpeed = "38400";
  caller.PortNumber = 3;
  caller.TimeLeftAtEntry = 60;
  FakeClock clock({2026, 6, 15, 12, 0, 0});
  std::unique_ptr<serial::SerialPort> port = serial::MakeUartPort(clock, 5000);
  FakeTerminal terminal;
  LocalConsole console(&terminal);
  Kit kit(caller, *port, console, clock);
  BeginSession(kit, CommandLine{});
  ASSERT_TRUE(port->IsOpen());

  const std::string keys(600, 'k');
  ASSERT_EQ(write(master, (keys + "\r").data(), keys.size() + 1),
            static_cast<ssize_t>(keys.size() + 1));
  // Every byte is through the line discipline before the door looks.
  int queued = 0;
  for (int tries = 0; tries < 5000 && queued < 601; ++tries) {
    ioctl(slave, FIONREAD, &queued);
    if (queued < 601) usleep(1000);
  }
  ASSERT_EQ(queued, 601);

  const std::int64_t start = clock.MonotonicMs();
  GetInput(kit, {});
  EXPECT_EQ(kit.input.Text, keys);
  EXPECT_EQ(clock.MonotonicMs() - start, 0) << "the door waited with the caller's keys waiting";

  port.reset();
  close(master);
  close(slave);
  unsetenv("GRAMBLE_COM3");
}

}  // namespace
}  // namespace gramble
