#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "doorkit/console/local_console.h"
#include "tests/console/screen_text.h"
#include "tests/support/fake_terminal.h"

namespace gramble {
namespace {

using testing::Dump;
using testing::E;
using testing::Visible;

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

Key Ext(int scan) { return Key::Extended(static_cast<std::uint8_t>(scan)); }

// A door screen: a box, text in several colours, the status lines.
void DrawSample(VirtualScreen& screen) {
  screen.SetTextWindow(1, 23);
  screen.Write(E("[0;36;44m") + E("[2J") + E("[3;5H") + "\xc9\xcd\xcd\xbb" + E("[4;5H") + "\xba" +
               E("[5;33;40m") + "go" + E("[0;37;40m") + "\xba" + E("[10;70H") +
               "a line that wraps at the end" + E("[0;35;41m") + "\r\n\r\nbelow");
  for (int col = 1; col <= 80; ++col) {
    screen.PutCell(24, col, {static_cast<std::uint8_t>('0' + col % 10), MakeAttribute(0, 7)});
    screen.PutCell(25, col, {' ', MakeAttribute(0, 7)});
  }
  screen.MoveCursor(7, 12);
}

// The sample's box as a terminal without UTF-8 shows it.
std::string AsciiBoxes(std::string dump) {
  for (const unsigned char ch : {0xC9, 0xBB, 0xCD, 0xBA}) {
    std::replace(dump.begin(), dump.end(), static_cast<char>(ch), Cp437ToAscii(ch));
  }
  return dump;
}

class LocalConsoleTest : public ::testing::Test {
 protected:
  // What the terminal wrote since the last call.
  std::string TakeOutput(FakeTerminal& terminal) {
    std::string output;
    output.swap(terminal.output);
    return output;
  }

  FakeTerminal utf8_{true};
  FakeTerminal plain_{false};
};

TEST_F(LocalConsoleTest, FirstFrameClearsAndDrawsTheWholeScreen) {
  LocalConsole console(&utf8_);
  DrawSample(console.Screen());
  console.Flush();
  const std::string frame = TakeOutput(utf8_);
  // A colour and the clear before anything else.
  EXPECT_EQ(frame.find("\x1b[2J"), frame.find('m') + 1) << Visible(frame.substr(0, 20));
  EXPECT_EQ(frame.rfind("\x1b[0", 0), 0u) << Visible(frame.substr(0, 20));
  EXPECT_NE(frame.find("╔══╗"), std::string::npos);
  EXPECT_NE(frame.find("║"), std::string::npos);
  EXPECT_NE(frame.find("1234567890"), std::string::npos) << "status line";
  // The cursor is left where the screen's is, and shown.
  EXPECT_NE(frame.find(E("[7;12H") + E("[?25h")), std::string::npos) << Visible(frame);
}

TEST_F(LocalConsoleTest, FramesRebuildTheScreenOnATerminal) {
  // A terminal that understands what the mirror writes: a second screen fed with its output.
  LocalConsole console(&plain_);
  VirtualScreen terminal;
  DrawSample(console.Screen());
  console.Flush();
  terminal.Write(TakeOutput(plain_));
  // The sample keeps to dark colours and ASCII, which the second screen reads back exactly.
  const VirtualScreen& screen = console.Screen();
  EXPECT_EQ(Dump(terminal), AsciiBoxes(Dump(screen)));

  struct Change {
    const char* name;
    void (*apply)(VirtualScreen&);
  };
  const Change changes[] = {
      {"one cell",
       [](VirtualScreen& s) {
         s.PutCell(12, 40, {'Q', MakeAttribute(1, 2)});
       }},
      {"a run and a scroll",
       [](VirtualScreen& s) { s.Write(E("[23;75H") + E("[0;32;40m") + "scroll\r\nnext"); }},
      // A terminal waits to wrap after the last column: the cell must be drawn again from a
      // fresh cursor position, or it would land on the next line.
      {"last cell, the cursor left on it",
       [](VirtualScreen& s) {
         s.PutCell(25, 80, {'!', 0x70});
         s.MoveCursor(25, 80);
       }},
      {"the last cell again",
       [](VirtualScreen& s) {
         s.PutCell(25, 80, {'#', 0x70});
       }},
      {"the cursor only", [](VirtualScreen& s) { s.MoveCursor(2, 2); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.apply(console.Screen());
    console.Flush();
    terminal.Write(TakeOutput(plain_));
    ASSERT_EQ(Dump(terminal), AsciiBoxes(Dump(screen)));
  }
}

TEST_F(LocalConsoleTest, LaterFramesSendOnlyWhatChanged) {
  LocalConsole console(&utf8_);
  DrawSample(console.Screen());
  console.Flush();
  TakeOutput(utf8_);

  console.Flush();
  EXPECT_EQ(Visible(TakeOutput(utf8_)), "") << "nothing changed";

  console.Screen().PutCell(12, 40, {201, MakeAttribute(15, 1)});
  console.Flush();
  const std::string update = TakeOutput(utf8_);
  EXPECT_NE(update.find("╔"), std::string::npos);
  EXPECT_EQ(update.find("\x1b[2J"), std::string::npos);
  EXPECT_LE(update.size(), 40u) << Visible(update);
}

TEST_F(LocalConsoleTest, ColourChangesOnlyWhereTheAttributeChanges) {
  LocalConsole console(&plain_);
  console.Flush();
  const std::string blank = TakeOutput(plain_);
  EXPECT_EQ(Count(blank, "m"), 1u) << "one colour for the whole blank screen";
  EXPECT_LT(blank.size(), 2000u + 25 * 8 + 40) << "one cursor move per row at most";

  // Only what changes from the clear's colour on; blink goes off with a complete one.
  console.Write(E("[1;1H") + E("[0;31;40m") + "red" + E("[0;32;40m") + "green" + E("[5m") +
                "blink" + E("[0;32m") + "steady");
  console.Flush();
  const std::string update = TakeOutput(plain_);
  EXPECT_NE(update.find(E("[31mred") + E("[32mgreen") + E("[5mblink") + E("[0;32msteady")),
            std::string::npos)
      << Visible(update);
}

TEST_F(LocalConsoleTest, AFewCellsAheadAreWrittenAgainRatherThanMovedOver) {
  LocalConsole console(&plain_);
  console.Write(E("[0;32;40m") + "abcdefghijklmnop");
  console.Flush();
  TakeOutput(plain_);
  console.Write(E("[1;2H") + "B" + E("[1;5H") + "E" + E("[1;12H") + "L");
  console.Flush();
  EXPECT_EQ(Visible(TakeOutput(plain_)), Visible("\raBcdE" + E("[6C") + "L"));
}

TEST_F(LocalConsoleTest, AttributesBecomeTerminalColours) {
  struct Case {
    std::uint8_t attr;
    std::string sgr;
  };
  const std::vector<Case> cases = {
      // From the light grey on black of the first frame's clear.
      {0x07, E("[H")},
      {MakeAttribute(14, 1), E("[93;44m")},
      {MakeAttribute(8, 0), E("[90m")},
      {MakeAttribute(12, 6), E("[91;43m")},
      {MakeAttribute(3, 4, true), E("[5;36;41m")},
      {MakeAttribute(13, 5, true), E("[5;95;45m")},
      {MakeAttribute(0, 7), E("[30;47m")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Visible(c.sgr));
    FakeTerminal terminal;
    LocalConsole console(&terminal);
    console.Screen().PutCell(1, 1, {'x', c.attr});
    console.Flush();
    EXPECT_NE(terminal.output.find(c.sgr + "x"), std::string::npos) << Visible(terminal.output);
  }
}

TEST_F(LocalConsoleTest, TerminalWithoutUtf8GetsOnlyAscii) {
  LocalConsole console(&plain_);
  for (int ch = 0; ch < 256; ++ch) {
    console.Screen().PutCell(1 + ch / 80, 1 + ch % 80, {static_cast<std::uint8_t>(ch), 0x07});
  }
  console.Flush();
  const std::string frame = TakeOutput(plain_);
  for (const char ch : frame) {
    ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << "byte " << static_cast<int>(ch & 0xFF);
  }
  console.Screen().PutCell(10, 10, {201, 0x07});
  console.Flush();
  const std::string update = TakeOutput(plain_);
  EXPECT_NE(update.find(E("[10;10H") + "+"), std::string::npos) << Visible(update);
}

TEST_F(LocalConsoleTest, CursorVisibilityAndBellFollowTheScreen) {
  LocalConsole console(&utf8_);
  console.Flush();
  TakeOutput(utf8_);

  console.Screen().SetCursorVisible(false);
  console.Write("\a\a\a");
  console.Flush();
  const std::string hidden = TakeOutput(utf8_);
  EXPECT_NE(hidden.find(E("[?25l")), std::string::npos) << Visible(hidden);
  EXPECT_EQ(Count(hidden, "\a"), 1u) << "one ring for the bells of one frame";

  console.Flush();
  EXPECT_EQ(Visible(TakeOutput(utf8_)), "");

  console.Screen().SetCursorVisible(true);
  console.Write("\a");
  console.Flush();
  const std::string shown = TakeOutput(utf8_);
  EXPECT_NE(shown.find(E("[?25h")), std::string::npos) << Visible(shown);
  EXPECT_EQ(Count(shown, "\a"), 1u);
}

TEST_F(LocalConsoleTest, InvalidateDrawsEverythingAgain) {
  LocalConsole console(&utf8_);
  DrawSample(console.Screen());
  console.Flush();
  const std::string first = TakeOutput(utf8_);
  console.Invalidate();
  console.Flush();
  EXPECT_EQ(TakeOutput(utf8_), first);
}

// A terminal that stops reading part way through a frame, and frames that go unread while it
// does: once it reads again it is drawn whole, and shows the screen as it is.
TEST_F(LocalConsoleTest, ATerminalThatDroppedOutputIsDrawnWholeWhenItReadsAgain) {
  LocalConsole console(&plain_);
  VirtualScreen terminal;
  DrawSample(console.Screen());
  console.Flush();
  terminal.Write(TakeOutput(plain_));

  plain_.room = 25;  // cut in the middle of a cursor move or a colour
  console.Write(E("[12;30H") + E("[0;33;40m") + "while nobody reads");
  console.Flush();
  console.Screen().PutCell(2, 2, {'Z', 0x07});
  console.Flush();
  console.Flush();
  terminal.Write(TakeOutput(plain_));
  ASSERT_NE(Dump(terminal), AsciiBoxes(Dump(console.Screen())));

  plain_.room = std::string::npos;
  console.Flush();
  const std::string redraw = TakeOutput(plain_);
  EXPECT_NE(redraw.find(E("[2J")), std::string::npos) << "drawn whole";
  terminal.Write(redraw);
  EXPECT_EQ(Dump(terminal), AsciiBoxes(Dump(console.Screen())));

  console.Screen().PutCell(3, 3, {'Y', 0x07});
  console.Flush();
  EXPECT_EQ(TakeOutput(plain_).find(E("[2J")), std::string::npos) << "then changes only again";
}

// A flush never lets the terminal hold the door for long, and not at all once the door is
// stopping.
TEST_F(LocalConsoleTest, FlushWaitsBrieflyForTheTerminalAndNotAtAllWhenStopping) {
  LocalConsole console(&utf8_);
  bool stopping = false;
  console.SetStopCheck([&] { return stopping; });
  console.Write("x");
  console.Flush();
  EXPECT_GT(utf8_.last_wait_ms, 0);
  EXPECT_LE(utf8_.last_wait_ms, 100);
  stopping = true;
  console.Write("y");
  console.Flush();
  EXPECT_EQ(utf8_.last_wait_ms, 0);
}

TEST_F(LocalConsoleTest, LeavesTheTerminalSaneBelowTheScreen) {
  {
    LocalConsole console(&utf8_);
    console.Write(E("[5;1;33;44m") + "x");
    console.Screen().SetCursorVisible(false);
    console.Flush();
    TakeOutput(utf8_);
  }
  EXPECT_EQ(Visible(utf8_.output), Visible(E("[0m") + E("[?25h") + E("[25;1H") + "\r\n"));
}

// A terminal of 24 rows shows the door's rows and the first status line, and is never sent
// the last row, which would overwrite the status line at its bottom; any other height, or one
// not known, is shown the whole screen.
TEST_F(LocalConsoleTest, ATerminalOf24RowsShowsTheDoorsRowsAndOneStatusLine) {
  struct Case {
    int terminal_rows;
    int shown;
  } cases[] = {{0, 25}, {24, 24}, {25, 25}, {60, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal_rows);
    FakeTerminal terminal(false);
    terminal.rows = c.terminal_rows;
    VirtualScreen shown;
    {
      LocalConsole console(&terminal);
      DrawSample(console.Screen());
      for (int col = 1; col <= 80; ++col) console.Screen().PutCell(25, col, {'z', 0x70});
      // The cursor on the last row (a status line being drawn) is kept on the terminal.
      console.Screen().MoveCursor(25, 3);
      console.Flush();
      shown.Write(terminal.output);
      EXPECT_EQ(shown.CursorRow(), c.shown);
      for (int row = 1; row <= VirtualScreen::kRows; ++row) {
        EXPECT_EQ(shown.RowText(row),
                  row <= c.shown ? AsciiBoxes(console.Screen().RowText(row)) : std::string(80, ' '))
            << "row " << row;
      }
      terminal.output.clear();
    }
    EXPECT_EQ(Visible(terminal.output),
              Visible(E("[0m") + E("[?25h") + E("[" + std::to_string(c.shown) + ";1H") + "\r\n"));
  }
}

TEST_F(LocalConsoleTest, ATerminalThatChangesItsHeightIsDrawnAgainToFit) {
  LocalConsole console(&plain_);
  DrawSample(console.Screen());
  console.Flush();
  TakeOutput(plain_);
  console.Flush();
  EXPECT_EQ(TakeOutput(plain_), "") << "nothing changed";

  // Each height gets the screen drawn anew from a clear, rows it cannot show left out.
  for (const int rows : {24, 25}) {
    SCOPED_TRACE(rows);
    plain_.rows = rows;
    console.Flush();
    const std::string frame = TakeOutput(plain_);
    EXPECT_LT(frame.find(E("[2J")), 16u) << Visible(frame.substr(0, 20));
    VirtualScreen shown;
    shown.Write(frame);
    EXPECT_EQ(shown.RowText(25), rows == 24 ? std::string(80, ' ') : console.Screen().RowText(25));
  }
}

TEST_F(LocalConsoleTest, KeysComeFromTheTerminal) {
  LocalConsole console(&utf8_);
  utf8_.input = E("[A") + "x" + E("[15~") + "\x1b";
  EXPECT_EQ(console.ReadKey(0), Ext(72));
  EXPECT_EQ(console.ReadKey(0), Key::Char('x'));
  EXPECT_EQ(console.ReadKey(0), Ext(63));
  EXPECT_FALSE(console.ReadKey(10));
  EXPECT_TRUE(console.KeyPending());
  EXPECT_EQ(console.ReadKey(10 + KeyDecoder::kEscDelayMs), Key::Char('\x1b'));
  EXPECT_FALSE(console.ReadKey(1000));
  EXPECT_EQ(console.WaitHandle(), -1);
}

TEST_F(LocalConsoleTest, FlushKeysDropsTypedAheadKeysButNotAHalfSequence) {
  LocalConsole console(&utf8_);
  utf8_.input = "abc" + E("[");
  console.FlushKeys(0);
  EXPECT_TRUE(utf8_.input.empty());
  utf8_.input = "A";
  EXPECT_EQ(console.ReadKey(5), Ext(72)) << "the tail of a sequence read as a letter";
  EXPECT_FALSE(console.ReadKey(5));
}

TEST_F(LocalConsoleTest, ProgramRunsOnAClearedTerminalInNormalMode) {
  LocalConsole console(&utf8_);
  DrawSample(console.Screen());
  console.Flush();
  const std::string first = TakeOutput(utf8_);
  for (const int error : {0, ENOENT}) {
    SCOPED_TRACE(error);
    utf8_.runs.clear();
    utf8_.program_error = error;
    std::string shown_to_program;
    utf8_.while_running = [&] { shown_to_program = TakeOutput(utf8_); };
    EXPECT_EQ(console.RunProgram("/bin/sh"), error);
    ASSERT_EQ(utf8_.runs.size(), 1u);
    EXPECT_EQ(utf8_.runs[0].program, "/bin/sh");
    EXPECT_TRUE(utf8_.runs[0].suspended);
    EXPECT_FALSE(utf8_.suspended) << "raw mode back";
    EXPECT_EQ(Visible(shown_to_program), Visible(E("[0m") + E("[?25h") + E("[2J") + E("[H")));
    // The program left the terminal showing anything: the whole screen is drawn again.
    console.Flush();
    EXPECT_EQ(TakeOutput(utf8_), first);
  }
}

TEST(LocalConsoleWithoutTerminalTest, KeepsTheScreenAndHasNoKeys) {
  LocalConsole console(nullptr);
  console.Write(E("[3;4H") + "shadow");
  console.Flush();
  EXPECT_EQ(console.Screen().RowText(3).substr(0, 9), "   shadow");
  EXPECT_FALSE(console.ReadKey(0));
  console.FlushKeys(0);
  EXPECT_EQ(console.WaitHandle(), -1);
  EXPECT_EQ(console.RunProgram("/bin/sh"), ENOTTY);
}

}  // namespace
}  // namespace gramble
