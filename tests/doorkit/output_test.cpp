#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "doorkit/input.h"
#include "doorkit/output.h"
#include "tests/console/screen_text.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/kit_fixture.h"

namespace gramble {
namespace {

using testing::Count;

class OutputTest : public testing::KitTest {
 protected:
  // The sysop's screen and the caller's.
  std::vector<const VirtualScreen*> Screens() { return {&console.Screen(), &CallerScreen()}; }
};

const std::string E = "\x1b";

// The colour sequences among bytes, each without its ESC [ and m.
std::vector<std::string> ColourSequences(const std::string& bytes) {
  std::vector<std::string> found;
  for (auto at = bytes.find(E + "["); at != std::string::npos; at = bytes.find(E + "[", at + 1)) {
    const auto end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && bytes[end] == 'm')
      found.push_back(bytes.substr(at + 2, end - at - 2));
  }
  return found;
}

TEST_F(OutputTest, PositionedColouredTextReachesBothScreens) {
  DisplayText(kit, "Hi", {.fg = 11, .row = 5, .col = 10});
  for (const VirtualScreen* screen : Screens()) {
    EXPECT_EQ(screen->At(5, 10), (Cell{'H', MakeAttribute(11, 0)}));
    EXPECT_EQ(screen->At(5, 11), (Cell{'i', MakeAttribute(11, 0)}));
  }
  EXPECT_EQ(kit.output.CursorRow, 5);
  EXPECT_EQ(kit.output.CursorColumn, 12);
}

// The door's first clear goes out even though the writer takes the caller's terminal to start
// blank: it may still show the BBS's menu. Later clears are judged by what the terminal shows.
TEST_F(OutputTest, TheFirstClearReachesATerminalThatStillShowsTheBbs) {
  // The caller's line as the BBS hands it over: the door has drawn nothing on it yet.
  kit.output.caller_model = VirtualScreen();
  kit.output.caller_writer = ScreenWriter(CallerProfile(true, false), true);
  VirtualScreen shows;
  shows.Write(E + "[3;1HMain menu: (D)oors (G)oodbye");
  port.on_send = [&](std::string_view bytes) { shows.Write(bytes); };
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "the first clear" : "a clear of what the door drew");
    TakeSent();
    ClearScreen(kit, 0);
    DisplayText(kit, "Title", {.row = 10, .col = 30});
    const std::string sent = TakeSent();
    EXPECT_EQ(shows.RowText(3), std::string(80, ' '));
    EXPECT_EQ(shows.RowText(10).substr(29, 5), "Title");
    // The same screen again costs nothing.
    if (!first) {
      EXPECT_EQ(sent, "");
    }
  }
}

TEST_F(OutputTest, ColourOffAnsiCallerGetsPositionAndPlainText) {
  caller.ColorOn = false;
  DisplayText(kit, "@x@", {.fg = 12, .row = 2, .col = 3, .codes = true});
  EXPECT_EQ(CallerScreen().At(2, 3), (Cell{'x', MakeAttribute(7, 0)}));
  EXPECT_EQ(CallerScreen().At(2, 4).ch, ' ');
  // A reset at most, never a colour.
  for (const std::string& sequence : ColourSequences(TakeSent())) EXPECT_EQ(sequence, "0");
}

TEST_F(OutputTest, PlainCallerGetsTextPlacedByLineEndsAndBlanks) {
  caller.AnsiGraphics = false;
  DisplayText(kit, "plain", {.fg = 12, .bell = true, .row = 7, .col = 30, .center = true});
  // Row 7 from the top: one empty line, then blanks to the centred column.
  EXPECT_EQ(TakeSent(), "\r\n\r\n" + std::string(36, ' ') + "plain\a");
  EXPECT_EQ(Row(7).substr(36, 5), "plain");
}

TEST_F(OutputTest, CentringAndColumnCountVisibleCharacters) {
  struct Case {
    std::string text;
    bool codes;
    int start_column;
    int expected_column;
  } cases[] = {
      {"Press (%}ENTER}) to Continue", true, 1, 27}, {std::string(78, 'x'), false, 1, 1},
      {std::string(79, 'x'), false, 1, 1},           {std::string(80, 'x'), false, 1, 1},
      {std::string(81, 'x'), false, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ClearScreen(kit, 0);
    kit.output.CursorColumn = c.start_column;
    DisplayText(kit, c.text, {.row = 3, .center = true, .codes = c.codes});
    EXPECT_EQ(CallerRow(3).find_first_not_of(' ') + 1, static_cast<std::size_t>(c.expected_column));
  }
  DisplayText(kit, "@hi@", {.row = 4, .col = 1, .codes = true});
  EXPECT_EQ(kit.output.CursorColumn, 3);
}

TEST_F(OutputTest, PositionsAreHeldToTheDoorsArea) {
  DisplayText(kit, "x", {.row = 30, .col = 99});
  EXPECT_EQ(CallerScreen().At(23, 80), (Cell{'x', MakeAttribute(15, 0)}));
  EXPECT_EQ(kit.output.CursorColumn, 80);
}

// What the door writes on its last row after a line end there stands below what it wrote
// before, on both screens, and the status lines stay.
TEST_F(OutputTest, NewLineAtTheBottomRowScrollsTheDoorsRows) {
  DisplayText(kit, "", {.row = 22, .col = 1});
  NewLine(kit, 1);
  EXPECT_EQ(kit.output.CursorRow, 23);
  DisplayText(kit, "mark", {.row = 23, .col = 1});
  NewLine(kit, 1);
  EXPECT_EQ(kit.output.CursorRow, 23);
  EXPECT_EQ(kit.output.CursorColumn, 1);
  DisplayText(kit, "next", {.row = 23, .col = 1});
  const std::string status = Row(24);
  for (const VirtualScreen* screen : Screens()) {
    EXPECT_EQ(screen->RowText(22).substr(0, 4), "mark");
    EXPECT_EQ(screen->RowText(23).substr(0, 4), "next");
  }
  EXPECT_EQ(CallerScreen().CursorRow(), 23);
  EXPECT_EQ(CallerScreen().CursorColumn(), 5);
  EXPECT_EQ(Row(24), status);
}

TEST_F(OutputTest, ClearScreenNormalisesTheBackground) {
  EXPECT_EQ(ClearScreen(kit, 12), 4);
  EXPECT_EQ(At(1, 1).attr >> 4, 4);
  // A blank shows its background only.
  EXPECT_EQ(CallerScreen().At(23, 80).attr >> 4, 4);
  EXPECT_EQ(ClearScreen(kit, 40), 0);
  EXPECT_EQ(CallerScreen().At(23, 80).attr >> 4, 0);
  caller.AnsiGraphics = false;
  ClearScreen(kit, 0);
  EXPECT_TRUE(TakeSent().ends_with("\f\r\n"));
}

TEST_F(OutputTest, ClearLineAndSpan) {
  DisplayText(kit, std::string(80, 'x'), {.row = 10, .col = 1});
  DisplayText(kit, "", {.row = 3, .col = 7});
  TakeSent();

  ClearLine(kit, 10, 41, 0);
  // The erased position becomes the current one, on both screens once the door waits.
  EXPECT_EQ(kit.output.CursorRow, 10);
  EXPECT_EQ(kit.output.CursorColumn, 41);
  WaitSeconds(kit, 0);
  for (const VirtualScreen* screen : Screens()) {
    EXPECT_EQ(screen->RowText(10), std::string(40, 'x') + std::string(40, ' '));
    EXPECT_EQ(screen->CursorRow(), 10);
    EXPECT_EQ(screen->CursorColumn(), 41);
  }

  ClearSpan(kit, 10, 1, 5, 0);
  for (const VirtualScreen* screen : Screens()) {
    EXPECT_EQ(screen->RowText(10).substr(0, 6), "     x");
  }
  TakeSent();

  // Out of the door's area, or past column 80: nothing at all.
  ClearLine(kit, 24, 1, 0);
  ClearSpan(kit, 10, 70, 11, 0);
  EXPECT_EQ(TakeSent(), "");

  // A plain terminal never gets the erase sequence.
  caller.AnsiGraphics = false;
  ClearLine(kit, 10, 1, 0);
  EXPECT_EQ(TakeSent().find('\x1b'), std::string::npos);
}

TEST_F(OutputTest, DrawBoxStylesOnTheScreen) {
  struct Case {
    int style;
    unsigned char tl, tr, bl, br, v, h;
  } cases[] = {
      {1, 218, 191, 192, 217, 179, 196}, {2, 201, 187, 200, 188, 186, 205},
      {3, 214, 183, 211, 189, 186, 196}, {4, 213, 184, 212, 190, 179, 205},
      {9, ' ', ' ', ' ', ' ', ' ', ' '},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    ClearScreen(kit, 0);
    DisplayText(kit, std::string(10, '#'), {.row = 6, .col = 1});
    DrawBox(kit, {.top = 5, .left = 1, .bottom = 9, .right = 10, .style = c.style});
    EXPECT_EQ(At(5, 1).ch, c.tl);
    EXPECT_EQ(At(5, 10).ch, c.tr);
    EXPECT_EQ(At(9, 1).ch, c.bl);
    EXPECT_EQ(At(9, 10).ch, c.br);
    EXPECT_EQ(At(7, 1).ch, c.v);
    EXPECT_EQ(At(7, 10).ch, c.v);
    EXPECT_EQ(At(5, 5).ch, c.h);
    EXPECT_EQ(At(6, 5).ch, '#');  // without a fill the inside is left alone
  }
}

TEST_F(OutputTest, DrawBoxTitles) {
  struct Case {
    int right;
    std::string title;
    std::string top;  // the top line, with '-' for 196, '<' '>' for the brackets
  } cases[] = {
      {21, "ABC", "+------< ABC >------+"},
      {22, "ABC", "+------< ABC >-------+"},
      {21, std::string(15, 'T'), "+< " + std::string(15, 'T') + " >+"},
      {21, std::string(16, 'T'), "+-------------------+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title + " in a box to column " + std::to_string(c.right));
    ClearScreen(kit, 0);
    DrawBox(kit, {.top = 2,
                  .left = 1,
                  .bottom = 4,
                  .right = c.right,
                  .style = 1,
                  .title = c.title,
                  .title_fg = 14});
    std::string top = Row(2).substr(0, static_cast<std::size_t>(c.right));
    for (char& ch : top) {
      const auto u = static_cast<unsigned char>(ch);
      if (u == 196) ch = '-';
      if (u == 218 || u == 191) ch = '+';
      if (u == 180) ch = '<';
      if (u == 195) ch = '>';
    }
    EXPECT_EQ(top, c.top);
    const bool titled = c.title.size() <= 15;
    EXPECT_EQ(At(2, 10).attr & 15, titled ? 14 : 15);
  }
}

TEST_F(OutputTest, DrawBoxShadowReadsTheScreenBack) {
  ClearScreen(kit, 0);
  DisplayText(kit, "XY", {.fg = 12, .row = 3, .col = 11});
  DisplayText(kit, std::string(20, 'z'), {.fg = 2, .row = 6, .col = 1});
  DrawBox(kit, {.top = 2,
                .left = 1,
                .bottom = 5,
                .right = 10,
                .style = 1,
                .fill_fg = 15,
                .fill_bg = 1,
                .fill_char = 176,
                .shadow_bg = 0});
  // The characters beside the box stay; their colour darkens.
  EXPECT_EQ(At(3, 11), (Cell{'X', MakeAttribute(4, 0)}));
  EXPECT_EQ(At(3, 12), (Cell{'Y', MakeAttribute(4, 0)}));
  // Below the box, from column left + 2 for the width + 2 cells; dark cells give dark grey.
  EXPECT_EQ(At(6, 3), (Cell{'z', MakeAttribute(8, 0)}));
  EXPECT_EQ(At(6, 12), (Cell{'z', MakeAttribute(8, 0)}));
  EXPECT_EQ(At(6, 13), (Cell{'z', MakeAttribute(2, 0)}));
  EXPECT_EQ(At(4, 5), (Cell{176, MakeAttribute(15, 1)}));

  // A box on the last door row casts no shadow onto the status lines.
  const std::string status = Row(24);
  DrawBox(kit, {.top = 20, .left = 1, .bottom = 23, .right = 10, .style = 1, .shadow_bg = 0});
  EXPECT_EQ(Row(24), status);
}

// Every cell of the door's rows as it shows (a blank shows its background and blink only).
std::string DoorRows(const VirtualScreen& screen) {
  std::string text;
  for (int row = 1; row <= kLastDoorRow; ++row) {
    for (int col = 1; col <= VirtualScreen::kCols; ++col) {
      const Cell cell = screen.At(row, col);
      text += static_cast<char>(cell.ch);
      text += static_cast<char>(cell.ch == ' ' ? cell.attr & 0xF0 : cell.attr);
    }
    text += '\n';
  }
  return text;
}

// Many random calls of the output routines, texts of letters, blanks, markup and now and then
// a control character, anywhere on the screen and past its edge: whenever the door waits, the
// caller's terminal, of either character set, shows the door's rows as the door drew them on
// its model of that screen, and its cursor where the door left it.
TEST_F(OutputTest, RandomOutputLooksTheSameOnBothScreensAtEveryWait) {
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "code page 437");
    kit.output.CallerUtf8 = utf8;
    kit.output.caller_writer.Forget();
    ClearScreen(kit, 0);
    VirtualScreen terminal;
    testing::Utf8ToCp437 decoder;
    std::string last;
    port.on_send = [&](std::string_view bytes) {
      last = bytes;
      terminal.Write(utf8 ? decoder.Feed(bytes) : std::string(bytes));
    };
    std::mt19937 random(utf8 ? 12 : 34);
    auto pick = [&](int from, int to) {
      return std::uniform_int_distribution<int>(from, to)(random);
    };
    const std::string characters = "abcXYZ      @@^^{{}}||~~``**%%.\xb0\xdb\xc4";
    const char controls[] = {'\t', '\b', '\a'};
    for (int call = 0; call < 5000; ++call) {
      const int kind = pick(0, 19);
      if (kind < 12) {
        std::string text;
        for (int n = pick(0, 12); n > 0; --n) text += characters[pick(0, characters.size() - 1)];
        if (pick(0, 40) == 0)
          text.insert(text.begin() + pick(0, text.size()), controls[pick(0, 2)]);
        DisplayText(kit, text,
                    {.fg = pick(0, 15),
                     .bg = pick(0, 7),
                     .blink = pick(0, 5) == 0,
                     .row = pick(1, 23),
                     .col = pick(1, 80),
                     .newline = pick(0, 3) == 0,
                     .codes = pick(0, 1) == 1});
      } else if (kind < 14) {
        ClearLine(kit, pick(1, 23), pick(1, 80), pick(0, 7));
      } else if (kind < 15) {
        ClearSpan(kit, pick(1, 23), pick(1, 70), pick(0, 10), pick(0, 7));
      } else if (kind < 16) {
        ClearScreen(kit, pick(0, 7));
      } else {
        Present(kit);
        ASSERT_EQ(DoorRows(terminal), DoorRows(kit.output.caller_model))
            << "after call " << call << ": " << testing::Visible(last);
        ASSERT_EQ(terminal.CursorRow(), kit.output.caller_model.CursorRow())
            << "after call " << call;
        if (!kit.output.caller_model.PendingWrap()) {
          ASSERT_EQ(terminal.CursorColumn(), kit.output.caller_model.CursorColumn())
              << "after call " << call;
        }
      }
    }
    EXPECT_EQ(decoder.UnknownCount(), 0);
  }
}

// The line goes through a reset in the idle window: the caller's cursor and colour are not
// known afterwards, so the next text is placed and coloured afresh.
TEST_F(OutputTest, TheIdleWindowsPortResetForgetsTheCursor) {
  ClearScreen(kit, 0);
  DisplayText(kit, "hello", {.fg = 14, .row = 3, .col = 5});
  TakeSent();
  kit.clock.LastActivity = KitSecondsOfDay(kit) - 50;
  CheckTime(kit);
  EXPECT_EQ(port.OpenCount(), 2);
  DisplayText(kit, "there", {.fg = 14, .row = 3, .col = 11});
  const std::string sent = TakeSent();
  EXPECT_NE(sent.find("\x1b[3;11H"), std::string::npos) << testing::Visible(sent);
  EXPECT_NE(sent.find("\x1b[0;1;33mthere"), std::string::npos) << testing::Visible(sent);
  EXPECT_EQ(CallerRow(3).substr(4, 11), "hello there");
}

}  // namespace
}  // namespace gramble
