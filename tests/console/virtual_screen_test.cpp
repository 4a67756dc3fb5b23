/*
 * Writes byte strings to a VirtualScreen and checks the resulting cells, colours, cursor, text
 * window and bell count, with a plain DOS driver's behaviour as the measure. The first tests each
 * start from a new screen, so a table case cannot inherit a colour or a half-read sequence from
 * the one before. The later ones use a fixture whose 25 rows are labelled and whose window ends at
 * row 23, which makes scrolling and clearing visible as labels that moved or went. Rows are
 * compared as text with trailing blanks dropped and one line end per row, while attributes are
 * checked cell by cell.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/console/virtual_screen.h"
#include "tests/console/screen_text.h"

namespace gramble {
namespace {

using testing::Dump;
using testing::E;
using testing::ScreenText;
using testing::Visible;

TEST(VirtualScreenTest, StartsBlankInLightGreyWithTheCursorHome) {
  const VirtualScreen screen;
  for (int row = 1; row <= VirtualScreen::kRows; ++row) {
    for (int col = 1; col <= VirtualScreen::kCols; ++col) {
      // ASSERT ends the test at the first wrong cell; EXPECT would report a wrong default once for
      // every cell of the screen.
      ASSERT_EQ(screen.At(row, col), (Cell{' ', 0x07})) << row << "," << col;
    }
  }
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.WindowTop(), 1);
  EXPECT_EQ(screen.WindowBottom(), 25);
}

// The foreground and background halves of the kit's colour pairs, by PC colour.
const char* const kForegroundParts[16] = {
    "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
    "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
// Indexed by PC colour, where blue and red are swapped against the ANSI digits: PC 1 (blue) is 44
// and PC 4 (red) is 41. Each entry finishes the sequence that a kForegroundParts entry leaves
// open, so the foreground has to come first.
const char* const kBackgroundParts[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};

TEST(VirtualScreenSgrTest, EveryKitColourPairGivesItsAttribute) {
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      SCOPED_TRACE("fg " + std::to_string(fg) + " bg " + std::to_string(bg));
      VirtualScreen screen;
      // After a bright colour, as the kit often writes them one after another.
      screen.Write(E("[1;37;40m") + E(kForegroundParts[fg]) + kBackgroundParts[bg] + "X");
      // The cell holds the colour in force when X was printed and Attribute() the one for the next
      // character. For a dark foreground both depend on the leading 0 of its entry, which must end
      // the bright left by the sequence before: fg 3 on bg 1 is 0;36;44.
      EXPECT_EQ(screen.At(1, 1).attr, MakeAttribute(fg, bg));
      EXPECT_EQ(screen.Attribute(), MakeAttribute(fg, bg));
    }
  }
}

// Parameters act from left to right on the current attribute, and only 0 clears it. In ESC[1;5;31m
// then ESC[;32m, the empty first parameter counts as 0 and ends bright and blink, then 32 gives
// colour 2. In ESC[1m then ESC[34m nothing resets, so blue 1 plus bright 8 gives 9.
TEST(VirtualScreenSgrTest, BlinkResetAndParameterOrder) {
  struct Case {
    const char* name;
    std::string sequence;
    std::uint8_t attr;
  };
  const std::vector<Case> cases = {
      {"kit blink of a dark colour", E("[0m") + E("[5;36;44m"), MakeAttribute(3, 1, true)},
      {"kit blink of a bright colour", E("[0m") + E("[1;33;40m") + E("[5;33;40m"),
       MakeAttribute(14, 0, true)},
      {"0 ends bright and blink", E("[1;5;31;44m") + E("[0m"), 0x07},
      {"no parameter is 0", E("[1;31m") + E("[m"), 0x07},
      {"an empty parameter is 0", E("[1;5;31m") + E("[;32m"), MakeAttribute(2, 0)},
      {"applied in order, 0 last", E("[1;31;44;0m"), 0x07},
      {"applied in order, 0 first", E("[0;1;31;44m"), MakeAttribute(12, 1)},
      {"bright stays over a colour change", E("[1m") + E("[34m"), MakeAttribute(9, 0)},
      {"background keeps the foreground", E("[0;1;32m") + E("[46m"), MakeAttribute(10, 3)},
      {"other parameters change nothing", E("[0;31m") + E("[4;7;22;39;49;100m"),
       MakeAttribute(4, 0)},
      {"a bright colour in one number, as the mirror writes it", E("[0;44m") + E("[92m"),
       MakeAttribute(10, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen screen;
    screen.Write(c.sequence + "X");
    EXPECT_EQ(screen.At(1, 1), (Cell{'X', c.attr}));
  }
}

TEST(VirtualScreenTest, CursorPositionAndMovesAreHeldToTheScreen) {
  struct Case {
    std::string input;
    int row, col;
  };
  // A missing or 0 count moves by one, and a missing or 0 coordinate means 1. Tab stops are
  // columns 1, 9, 17 and so on: a tab from column 10 goes to 17, one from column 9 leaves that
  // stop for 17 too, and one from 78 would reach 81 and is held at 80.
  const std::vector<Case> cases = {
      {E("[5;20H"), 5, 20},
      {E("[5;20f"), 5, 20},
      {E("[H"), 1, 1},
      {E("[;7H"), 1, 7},
      {E("[3H"), 3, 1},
      {E("[0;0f"), 1, 1},
      {E("[99;200H"), 25, 80},
      {E("[A"), 9, 10},
      {E("[3B"), 13, 10},
      {E("[5C"), 10, 15},
      {E("[D"), 10, 9},
      {E("[0A"), 9, 10},
      {E("[40A"), 1, 10},
      {E("[40B"), 25, 10},
      {E("[99C"), 10, 80},
      {E("[99D"), 10, 1},
      {"\r", 10, 1},
      {"\b", 10, 9},
      {"\t", 10, 17},
      {E("[10;9H\t"), 10, 17},
      {E("[10;78H\t"), 10, 80},
      {E("[1;1H\b"), 1, 1},
      {E("[s") + E("[1;1H") + "abc" + E("[u"), 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Visible(c.input));
    VirtualScreen screen;
    // Starting away from the edges keeps a relative move apart from a clamped one: one row up
    // gives 9, forty rows up give 1.
    screen.MoveCursor(10, 10);
    screen.Write(c.input);
    EXPECT_EQ(screen.CursorRow(), c.row);
    EXPECT_EQ(screen.CursorColumn(), c.col);
  }
}

TEST(VirtualScreenTest, DirectCallsAreHeldToTheScreen) {
  VirtualScreen screen;
  screen.MoveCursor(0, 100);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 80);
  // Unlike MoveCursor, which clamps, PutCell drops a cell outside the screen; clamping would leave
  // an x in a corner, and the text below would no longer be blank.
  screen.PutCell(26, 1, {'x', 0x1F});
  screen.PutCell(1, 81, {'x', 0x1F});
  screen.PutCell(0, 0, {'x', 0x1F});
  EXPECT_EQ(ScreenText(screen, 1, 25), std::string(25, '\n'));
  screen.PutCell(25, 80, {'y', 0x1F});
  EXPECT_EQ(screen.At(25, 80), (Cell{'y', 0x1F}));
  EXPECT_EQ(screen.CursorColumn(), 80) << "PutCell moved the cursor";
}

TEST(VirtualScreenTest, ControlBytes) {
  struct Case {
    const char* name;
    std::string input;
    std::string row1;
    int col;
    int bells;
  };
  // The column is where the cursor stands afterwards, one past the last glyph. For the tab, a
  // fills column 1, the tab goes from 2 to 9, b is printed there and the cursor ends at 10. The
  // case with byte 0 gives its length, since a string built from the bare literal would end at
  // that byte.
  const std::vector<Case> cases = {
      {"bells counted, not printed", "a\ab\a", "ab", 3, 2},
      {"byte 0 ignored", std::string("a\0b", 3), "ab", 3, 0},
      {"form feed ignored", "a\fb", "ab", 3, 0},
      {"backspace", "ab\bc", "ac", 3, 0},
      {"backspace stops at column 1", "\b\bx", "x", 2, 0},
      {"tab to the next multiple of 8", "a\tb", "a       b", 10, 0},
      {"other controls and high bytes are glyphs", "\x01\x18\x1a\x7f\xc9\xff",
       "\x01\x18\x1a\x7f\xc9\xff", 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen screen;
    screen.Write(c.input);
    EXPECT_EQ(ScreenText(screen, 1, 2), c.row1 + "\n\n");
    EXPECT_EQ(screen.CursorColumn(), c.col);
    EXPECT_EQ(screen.Bells(), c.bells);
  }
}

TEST(VirtualScreenTest, UnknownSequencesAreSwallowed) {
  const std::vector<std::string> cases = {
      E("[6n"),
      E("[?25l"),
      E("[2;24r"),
      E("[=7h"),
      E("[1 q"),
      E("7"),
      E("c"),
      E("[12;34;56;78z"),
      E("[") + std::string(100, '0') + "1;31m",  // too long to be one of ours
  };
  for (const std::string& sequence : cases) {
    SCOPED_TRACE(Visible(sequence));
    VirtualScreen screen;
    // Z shows where the parser went back to plain text: if it stopped too early, leftovers would
    // stand before Z, and if too late, Z would be missing.
    screen.Write(sequence + "Z");
    EXPECT_EQ(ScreenText(screen, 1, 2), "Z\n\n");
    EXPECT_EQ(screen.CursorColumn(), 2);
    // This matters most for the overlong sequence: its tail 1;31m must not be applied although it
    // is a valid colour by itself.
    EXPECT_EQ(screen.At(1, 1).attr, 0x07);
  }
}

TEST(VirtualScreenTest, AnEscapeBreaksOffASequenceAndStartsTheNext) {
  VirtualScreen screen;
  // The first sequence has no final byte when the second ESC arrives. Z in column 1 shows that no
  // byte of either sequence was printed.
  screen.Write(E("[1;31") + E("[0;32mZ"));
  EXPECT_EQ(screen.At(1, 1), (Cell{'Z', MakeAttribute(2, 0)}));
}

// What the kit and an ANSI file write, in pieces.
const std::string kScript = E("[2J") + E("[1;33;44m") + "Hi" + E("[10;5H") + E("[5;36;40m") +
                            "there" + E("[s") + E("[3A") + E("[2C") + "up" + E("[u") + E("[K") +
                            "\r\n\xc9\xcd\xbb" + E("[0m") + E("[6n") + "end";

TEST(VirtualScreenTest, ScriptShowsWhatADosDriverShows) {
  VirtualScreen screen;
  screen.Write(kScript);
  // "there" ends at column 9, so column 10 of row 10 is saved; three up and two right put "up" at
  // row 7, column 12. The literal is split before "end" because the escape \xbb would otherwise
  // take the e as another hex digit.
  EXPECT_EQ(ScreenText(screen, 1, 12),
            "Hi\n\n\n\n\n\n           up\n\n\n    there\n\xc9\xcd\xbb"
            "end\n\n");
  EXPECT_EQ(screen.At(1, 1).attr, MakeAttribute(14, 1));
  // Bright comes from the earlier 1;33;44, as 5;36;40 contains no 0: colour 3 plus 8 is 11, now
  // blinking.
  EXPECT_EQ(screen.At(10, 5).attr, MakeAttribute(11, 0, true));
  EXPECT_EQ(screen.At(10, 80).attr, MakeAttribute(11, 0, true)) << "erased in the current colour";
  EXPECT_EQ(screen.At(11, 4).attr, 0x07);
  EXPECT_EQ(screen.CursorRow(), 11);
  EXPECT_EQ(screen.CursorColumn(), 7);
}

TEST(VirtualScreenTest, SequencesSplitAcrossWritesAreCompleted) {
  VirtualScreen whole;
  whole.Write(kScript);
  VirtualScreen bytewise;
  // The parser's state has to live in the screen between calls, since here every sequence arrives
  // one byte per Write. The loop below adds each cut into two longer pieces.
  for (const char ch : kScript) bytewise.Write(std::string_view(&ch, 1));
  EXPECT_EQ(Dump(bytewise), Dump(whole));
  for (std::size_t split = 1; split < kScript.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    VirtualScreen two;
    two.Write(kScript.substr(0, split));
    two.Write(kScript.substr(split));
    ASSERT_EQ(Dump(two), Dump(whole));
  }
}

TEST(VirtualScreenTest, CopiesAreIndependent) {
  VirtualScreen screen;
  screen.Write("before");
  // The windowed tests copy their prepared screen for each case, so cells shared between copies
  // would carry one case's changes into the next.
  const VirtualScreen saved = screen;
  screen.Write(E("[1;1H") + "after!");
  EXPECT_EQ(saved.RowText(1).substr(0, 6), "before");
  EXPECT_EQ(screen.RowText(1).substr(0, 6), "after!");
}

// A screen with status lines: text window 1..23, every row labelled.
class WindowedScreenTest : public ::testing::Test {
 protected:
  // Rows are reached by cursor moves, because the window still covers the whole screen here and a
  // line end on row 25 would scroll the labels away.
  void SetUp() override {
    for (int row = 1; row <= VirtualScreen::kRows; ++row) {
      screen_.MoveCursor(row, 1);
      screen_.Write("line " + std::to_string(row));
    }
    screen_.SetTextWindow(1, 23);
  }

  static std::string Lines(int from, int to) {
    std::string text;
    for (int row = from; row <= to; ++row) text += "line " + std::to_string(row) + "\n";
    return text;
  }

  VirtualScreen screen_;
};

TEST_F(WindowedScreenTest, ClearEmptiesOnlyTheWindowInTheCurrentColour) {
  struct Case {
    const char* name;
    void (*clear)(VirtualScreen&);
  };
  const Case cases[] = {
      {"ESC[2J", [](VirtualScreen& s) { s.Write(E("[0;37;44m") + E("[2J")); }},
      {"ClearWindow",
       [](VirtualScreen& s) {
         s.SetAttribute(MakeAttribute(7, 1));
         s.ClearWindow();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen screen = screen_;
    // Away from home, so that the check for row 1, column 1 proves that clearing moves the cursor.
    screen.MoveCursor(12, 40);
    c.clear(screen);
    EXPECT_EQ(ScreenText(screen, 1, 25), std::string(23, '\n') + "line 24\nline 25\n");
    EXPECT_EQ(screen.At(1, 1).attr, MakeAttribute(7, 1));
    EXPECT_EQ(screen.At(23, 80).attr, MakeAttribute(7, 1));
    EXPECT_EQ(screen.At(24, 1).attr, 0x07);
    EXPECT_EQ(screen.CursorRow(), 1);
    EXPECT_EQ(screen.CursorColumn(), 1);
  }
}

TEST_F(WindowedScreenTest, EraseLineFromTheCursorInTheCurrentColour) {
  for (const std::string& erase : {E("[K"), E("[0K")}) {
    SCOPED_TRACE(Visible(erase));
    VirtualScreen screen = screen_;
    screen.MoveCursor(5, 3);
    screen.Write(E("[0;31;42m") + erase);
    EXPECT_EQ(ScreenText(screen, 4, 6), "line 4\nli\nline 6\n");
    EXPECT_EQ(screen.At(5, 2).attr, 0x07);
    EXPECT_EQ(screen.At(5, 3).attr, MakeAttribute(4, 2));
    EXPECT_EQ(screen.At(5, 80).attr, MakeAttribute(4, 2));
    EXPECT_EQ(screen.CursorRow(), 5);
    EXPECT_EQ(screen.CursorColumn(), 3);
  }
}

TEST_F(WindowedScreenTest, LineEndAtTheWindowBottomScrollsOnlyTheWindow) {
  screen_.MoveCursor(23, 20);
  screen_.Write(E("[0;37;44m") + "\r\nnew");
  // Row 1 is lost, rows 2 to 23 move up by one, and the freed row 23 takes the text; rows 24 and
  // 25 stay.
  EXPECT_EQ(ScreenText(screen_, 1, 25), Lines(2, 23) + "new\nline 24\nline 25\n");
  EXPECT_EQ(screen_.At(23, 80).attr, MakeAttribute(7, 1)) << "new row in the current colour";
  EXPECT_EQ(screen_.CursorRow(), 23);
  EXPECT_EQ(screen_.CursorColumn(), 4);
}

// Only a line end on the window's bottom row scrolls. Below it the cursor goes from 24 to 25 and
// then stays, so the status rows keep their text.
TEST_F(WindowedScreenTest, LineEndBelowTheWindowNeverScrolls) {
  screen_.MoveCursor(24, 1);
  screen_.Write("\n");
  EXPECT_EQ(screen_.CursorRow(), 25);
  screen_.Write("\n");
  EXPECT_EQ(screen_.CursorRow(), 25);
  EXPECT_EQ(ScreenText(screen_, 1, 25), Lines(1, 25));
}

TEST_F(WindowedScreenTest, WholeScreenWindowScrollsTheStatusRowsToo) {
  screen_.SetTextWindow(1, 25);
  screen_.MoveCursor(25, 1);
  screen_.Write("\n");
  EXPECT_EQ(ScreenText(screen_, 1, 25), Lines(2, 25) + "\n");
}

TEST_F(WindowedScreenTest, PrintingInColumn80WrapsOnlyWithTheNextCharacter) {
  struct Case {
    const char* name;
    std::string after;  // written once "ab" filled columns 79 and 80 of row 3
    std::string rows_3_to_5;
    int row, col;
  };
  const std::vector<Case> cases = {
      {"nothing more", "", "line 3" + std::string(72, ' ') + "ab\nline 4\nline 5\n", 3, 80},
      {"next character", "c", "line 3" + std::string(72, ' ') + "ab\ncine 4\nline 5\n", 4, 2},
      {"CR LF advances one row", "\r\nd", "line 3" + std::string(72, ' ') + "ab\ndine 4\nline 5\n",
       4, 2},
      {"a cursor move cancels", E("[5;3H") + "z",
       "line 3" + std::string(72, ' ') + "ab\nline 4\nlize 5\n", 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen screen = screen_;
    screen.MoveCursor(3, 79);
    screen.Write("ab" + c.after);
    EXPECT_EQ(ScreenText(screen, 3, 5), c.rows_3_to_5);
    EXPECT_EQ(screen.CursorRow(), c.row);
    EXPECT_EQ(screen.CursorColumn(), c.col);
  }
}

// The pending wrap delays the scroll as well: x in the last cell of the window leaves row 1 in
// place, and only y pushes the old row 23 up to 22 and starts the new one.
TEST_F(WindowedScreenTest, WrapAtTheWindowBottomScrollsTheWindow) {
  screen_.MoveCursor(23, 80);
  screen_.Write("x");
  EXPECT_EQ(ScreenText(screen_, 1, 1), "line 1\n") << "scrolled before a character followed";
  screen_.Write("y");
  EXPECT_EQ(ScreenText(screen_, 1, 25),
            Lines(2, 22) + "line 23" + std::string(72, ' ') + "x\ny\nline 24\nline 25\n");
}

}  // namespace
}  // namespace gramble
