#include "doorkit/terminal_detection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "tests/console/screen_text.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/kit_fixture.h"

namespace gramble {
namespace {

using testing::Count;
using DetectTerminalTest = testing::KitTest;
using namespace std::string_literals;

std::optional<CursorPosition> At(int row, int col) { return CursorPosition{row, col}; }

// The answer to the cursor query as it arrives, in reads of any size, among other bytes.
TEST(PositionReportReaderTest, ReadsTheAnswerFromTheBytesAsTheyCome) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    bool answered;
    bool complete;
    std::optional<CursorPosition> position;
    std::size_t taken;  // over all the reads
  } cases[] = {
      {"whole", {"\x1b[12;40R"}, true, true, At(12, 40), 8},
      {"split in the number", {"\x1b[1", "2;4", "0R"}, true, true, At(12, 40), 8},
      {"split after the escape", {"\x1b", "[3;7R"}, true, true, At(3, 7), 6},
      {"split before the R", {"\x1b[3;7", "R"}, true, true, At(3, 7), 6},
      {"a key typed before", {"y", "\x1b[5;12R"}, true, true, At(5, 12), 8},
      {"garbage before", {"\x01;9R\x1b[5;12R"}, true, true, At(5, 12), 11},
      {"bytes after are not taken", {"\x1b[5;12Rabc"}, true, true, At(5, 12), 7},
      {"nothing taken once complete", {"\x1b[5;12R", "\x1b[1;1R"}, true, true, At(5, 12), 7},
      {"overlong numbers", {"\x1b[123456;0099999R"}, true, true, At(9999, 9999), 17},
      {"leading zeros", {"\x1b[007;010R"}, true, true, At(7, 10), 10},
      {"without the escape", {"[2;3R"}, true, true, At(2, 3), 5},
      {"missing ';'", {"\x1b[12R"}, true, true, std::nullopt, 5},
      {"two ';'", {"\x1b[1;2;3R"}, true, true, std::nullopt, 8},
      {"row 0", {"\x1b[0;5R"}, true, true, std::nullopt, 6},
      {"no column", {"\x1b[5;R"}, true, true, std::nullopt, 5},
      {"empty", {"\x1b[;R"}, true, true, std::nullopt, 4},
      {"a letter inside", {"\x1b[1x;2R"}, true, true, std::nullopt, 7},
      {"a NUL inside", {"\x1b[1\0;2R"s}, true, true, std::nullopt, 7},
      {"a device-attributes answer", {"\x1b[?1;2c"}, true, false, std::nullopt, 7},
      {"another answer, then the report",
       {"\x1b[?1;2c", "\x1b[24;80R"},
       true,
       true,
       At(24, 80),
       15},
      {"a second bracket starts afresh", {"\x1b[99;\x1b[4;5R"}, true, true, At(4, 5), 11},
      {"a bracket and nothing more", {"["}, true, false, std::nullopt, 1},
      {"the report cut short", {"\x1b[12;4"}, true, false, std::nullopt, 6},
      {"keys but no bracket", {"abc;12R"}, false, false, std::nullopt, 7},
      {"nothing", {""}, false, false, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PositionReportReader reader;
    std::size_t taken = 0;
    for (const std::string& read : c.reads) taken += reader.Feed(read);
    EXPECT_EQ(reader.Answered(), c.answered);
    EXPECT_EQ(reader.Complete(), c.complete);
    EXPECT_EQ(reader.Position(), c.position);
    EXPECT_EQ(taken, c.taken);
  }
}

// The ANSI question alone: the sysop has said which character set the caller reads.
TEST_F(DetectTerminalTest, EndsAsSoonAsTheAnswerHasCome) {
  kit.output.CallerCharsetSetting = CallerCharset::kCp437;
  struct Case {
    const char* name;
    std::string at_once;  // the terminal's answer as the question arrives
    std::string later;    // what comes a second into the first wait, which it ends
    bool ansi;
    int waited_ms;
    int questions;
  } cases[] = {
      {"answered at once", "\x1b[12;40R", "", true, 0, 1},
      {"answered while the door waits", "", "\x1b[1;1R", true, 1000, 1},
      {"the answer's tail while the door waits", "\x1b[1", ";1R", true, 1000, 1},
      {"a bracket and nothing more", "[", "", true, 2000, 1},
      {"no answer", "", "", false, 4000, 2},
      {"keys but no bracket", "abc", "xyz", false, 4000, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    caller.AnsiGraphics = false;  // as the drop file said
    TakeSent();
    clock.waited_ms = 0;
    port.on_send = [&](std::string_view bytes) {
      if (bytes == "\x1b[6n") port.Feed(c.at_once);
    };
    bool later_sent = false;
    clock.on_advance = [&](std::int64_t) {
      if (!later_sent) port.Feed(c.later);
      later_sent = true;
    };
    DetectTerminal(kit);
    EXPECT_EQ(caller.AnsiGraphics, c.ansi);
    EXPECT_EQ(clock.waited_ms, c.waited_ms);
    EXPECT_EQ(Count(TakeSent(), "\x1b[6n"), c.questions);
    // Nothing of the answer is left over as typing for the first prompt.
    EXPECT_EQ(port.PendingInput(), 0u);
  }
}

// The second question, after a character sent as UTF-8, against terminals that read what they
// receive: the decision, the time it takes, and the caller's screen as it was before.
TEST_F(DetectTerminalTest, TheProbeTellsAUtf8TerminalFromAnEightBitOne) {
  using testing::CallerTerminal;
  struct Case {
    const char* name;
    CallerTerminal::Kind terminal;
    int answers;  // cursor queries the terminal answers
    CallerCharset setting;
    int cursor_col;  // where the BBS left the cursor on row 5
    bool ansi, utf8;
    int waited_ms;
    int questions;
    int cursor_row = 5;
    int text_cols = -1;  // the BBS's text on the cursor's row; -1: up to the cursor
  } cases[] = {
      {"UTF-8", CallerTerminal::kUtf8, 9, CallerCharset::kDetect, 12, true, true, 0, 2},
      {"8-bit", CallerTerminal::kEightBit, 9, CallerCharset::kDetect, 12, true, false, 0, 2},
      {"UTF-8 at the row's end", CallerTerminal::kUtf8, 9, CallerCharset::kDetect, 79, true, true,
       0, 2},
      {"8-bit at the row's end", CallerTerminal::kEightBit, 9, CallerCharset::kDetect, 80, true,
       false, 0, 2},
      {"the probe unanswered", CallerTerminal::kUtf8, 1, CallerCharset::kDetect, 12, true, false,
       2000, 2},
      {"no answer at all", CallerTerminal::kUtf8, 0, CallerCharset::kDetect, 12, false, false, 4000,
       2},
      {"set to code page 437", CallerTerminal::kUtf8, 9, CallerCharset::kCp437, 12, true, false, 0,
       1},
      {"set to UTF-8", CallerTerminal::kEightBit, 9, CallerCharset::kUtf8, 12, true, true, 0, 1},
      {"set to UTF-8 without ANSI", CallerTerminal::kUtf8, 0, CallerCharset::kUtf8, 12, false, true,
       4000, 2},
      // 0x80-0x9F are control codes to it, so a probe with such a byte would move it one
      // column.
      {"8-bit with C1 controls", CallerTerminal::kEightBitC1, 9, CallerCharset::kDetect, 12, true,
       false, 0, 2},
      {"8-bit with C1 controls at the row's end", CallerTerminal::kEightBitC1, 9,
       CallerCharset::kDetect, 80, true, false, 0, 2},
      // Below the door's rows there may be no row after the cursor's.
      {"UTF-8 at the bottom row's end", CallerTerminal::kUtf8, 9, CallerCharset::kDetect, 79, true,
       true, 0, 2, 25, 1},
      {"8-bit at the bottom row's end", CallerTerminal::kEightBit, 9, CallerCharset::kDetect, 80,
       true, false, 0, 2, 25, 1},
      {"UTF-8 at the last door row's end", CallerTerminal::kUtf8, 9, CallerCharset::kDetect, 80,
       true, true, 0, 2, 23, 1},
      {"UTF-8 at the end of the row above it", CallerTerminal::kUtf8, 9, CallerCharset::kDetect, 80,
       true, true, 0, 2, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallerTerminal terminal(c.terminal);
    terminal.answers = c.answers;
    terminal.typed_with_answer = "y";  // keys typed as the answers go out
    // What the BBS left: text on rows 4 and 5, the cursor after it.
    terminal.screen.Write(
        testing::E("[4;1H") + "Opening the door" +
        testing::E("[" + std::to_string(c.cursor_row) + ";1H") +
        std::string(c.text_cols < 0 ? c.cursor_col - 1 : c.text_cols, '.') +
        testing::E("[" + std::to_string(c.cursor_row) + ";" + std::to_string(c.cursor_col) + "H"));
    const std::string before = testing::ScreenText(terminal.screen, 1, 25);
    terminal.Attach(port);
    // A caller's line as it is when the session starts: nothing drawn on it yet.
    kit.output.caller_model = VirtualScreen();
    kit.output.caller_writer = ScreenWriter(CallerProfile(false, false), true);
    caller.AnsiGraphics = false;
    kit.output.CallerUtf8 = !c.utf8;
    kit.output.CallerCharsetSetting = c.setting;
    TakeSent();
    clock.waited_ms = 0;

    DetectTerminal(kit);
    EXPECT_EQ(caller.AnsiGraphics, c.ansi);
    EXPECT_EQ(kit.output.CallerUtf8, c.utf8);
    EXPECT_EQ(clock.waited_ms, c.waited_ms);
    const std::string sent = TakeSent();
    EXPECT_EQ(testing::Count(sent, "\x1b[6n"), c.questions) << testing::Visible(sent);
    EXPECT_EQ(port.PendingInput(), 0u);
    EXPECT_EQ(testing::ScreenText(terminal.screen, 1, 25), before);
    EXPECT_EQ(terminal.screen.CursorRow(), c.cursor_row);
    EXPECT_EQ(terminal.screen.CursorColumn(), c.cursor_col);
    EXPECT_EQ(terminal.decoder.UnknownCount(), 0);
  }
}

}  // namespace
}  // namespace gramble

namespace gramble {
namespace {

// A slow line: every answer of the terminal reaches the door late, after the door has decided
// without it, but before the caller's first key. The answer still counts: the caller ends with
// the screen drawn anew for the terminal it has, whatever the first frames were drawn for.
TEST_F(DetectTerminalTest, ALateAnswerBeforeTheFirstKeySwitchesTheTerminal) {
  using testing::CallerTerminal;
  struct Case {
    const char* name;
    CallerTerminal::Kind terminal;
    std::int64_t delay_ms;
    bool ansi_at_first, utf8_at_first;  // the door's decision in its waits
    bool ansi, utf8;                    // once the answers have come
  } cases[] = {
      {"UTF-8, 2.5 s late", CallerTerminal::kUtf8, 2500, true, false, true, true},
      {"8-bit, 2.5 s late", CallerTerminal::kEightBit, 2500, true, false, true, false},
      {"8-bit, 4.5 s late", CallerTerminal::kEightBit, 4500, false, false, true, false},
      // No cursor answer in time: the probe goes out with the late one, and its answer counts.
      {"UTF-8, 4.5 s late", CallerTerminal::kUtf8, 4500, false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallerTerminal terminal(c.terminal);
    terminal.screen.Write("\x1b[5;12H");  // where the BBS left the cursor
    kit.output.caller_model = VirtualScreen();
    kit.output.caller_writer = ScreenWriter(CallerProfile(false, false), true);
    caller.AnsiGraphics = false;
    kit.output.CallerCharsetSetting = CallerCharset::kDetect;
    terminal.AttachAnsweringLate(port, clock, c.delay_ms);
    const std::int64_t start = clock.MonotonicMs();
    // The caller presses ENTER once everything the terminal said has arrived.
    terminal.on_advance = [&](std::int64_t now) {
      if (terminal.AnswersDelivered() && now >= start + 3 * c.delay_ms &&
          port.PendingInput() == 0) {
        port.Feed("\r");
        terminal.on_advance = nullptr;
      }
    };

    DetectTerminal(kit);
    EXPECT_EQ(caller.AnsiGraphics, c.ansi_at_first);
    EXPECT_EQ(kit.output.CallerUtf8, c.utf8_at_first);
    // The title's frame: a double frame and a centred title.
    ClearScreen(kit, 0);
    DrawBox(kit, {.top = 5, .left = 26, .bottom = 9, .right = 52, .style = 2, .frame_fg = 11});
    DisplayText(kit, "G R A M B L E", {.fg = 10, .row = 7, .center = true});
    GetInput(kit, {.max_length = 1, .row = 22, .col = 1});
    Present(kit);

    EXPECT_EQ(caller.AnsiGraphics, c.ansi);
    EXPECT_EQ(kit.output.CallerUtf8, c.utf8);
    EXPECT_EQ(testing::ScreenText(terminal.screen, 1, 23),
              testing::ScreenText(kit.output.caller_model, 1, 23));
    EXPECT_EQ(terminal.screen.RowText(7).find("G R A M B L E"), 32u);
    clock.on_advance = nullptr;
  }
}

}  // namespace
}  // namespace gramble
