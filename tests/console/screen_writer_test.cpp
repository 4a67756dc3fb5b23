// The screen writer: whatever the screen goes through, the terminal that reads the frames
// shows the same cells and has its cursor in the same place, in few bytes; a plain terminal
// reads as text.
#include "doorkit/console/screen_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/screen_floor.h"
#include "tests/console/screen_text.h"
#include "tests/support/caller_terminal.h"

namespace gramble {
namespace {

using testing::E;
using testing::Visible;

// Every cell as a terminal shows it: a blank shows no foreground.
std::string Cells(const VirtualScreen& screen) {
  std::string text;
  for (int row = 1; row <= VirtualScreen::kRows; ++row) {
    for (int col = 1; col <= VirtualScreen::kCols; ++col) {
      const Cell cell = screen.At(row, col);
      text += static_cast<char>(cell.ch);
      text += static_cast<char>(cell.ch == ' ' ? cell.attr & 0xF0 : cell.attr);
    }
  }
  return text;
}

// A terminal that shows something else than the door's screen before the first frame.
VirtualScreen LitteredTerminal() {
  VirtualScreen terminal;
  for (int row = 1; row <= VirtualScreen::kRows; ++row) {
    terminal.Write(E("[") + std::to_string(row) + "H" + E("[1;33;44m") + std::string(80, '#'));
  }
  terminal.Write(E("[0m") + E("[7;7H"));
  return terminal;
}

// Steps of the door's drawing, each followed by a frame.
struct Scene {
  const char* name;
  std::vector<std::string> steps;
};

const std::vector<Scene>& Scenes() {
  static const std::vector<Scene> scenes = {
      {"texts in colours and blink",
       {E("[0;37;40m") + E("[2J") + E("[1;1H") + E("[1;36;40mTitle") + E("[0m") + E("[3;30H") +
            E("[5;1;31;44mblinks") + E("[0m") + E("[23;1H") + E("[0;32;40mprompt") + E("[0m"),
        E("[3;30H") + E("[0;33;40mchanged") + E("[0m") + E("[10;10H") + E("[1;37;41m") + " ",
        E("[23;1H") + E("[0;37;40m") + E("[0K") + E("[23;5H")}},
      {"a row erased and written again shorter",
       {E("[0;37;40m") + E("[2J") + E("[5;1H") + std::string(70, 'x'),
        E("[5;1H") + E("[0;37;40m") + E("[0K") + E("[5;1H") + "short"}},
      {"text into the last column and on",
       {E("[0;37;40m") + E("[2J") + E("[4;75H") + "0123456789", E("[4;80H") + "Z",
        E("[25;80H") + "!"}},
      {"lines that scroll the screen",
       {E("[0;37;40m") + E("[2J") + E("[1;1H") + "first\r\n",
        E("[24;1H") + "bottom\r\n\r\nbelow\r\n\r\n\r\nlast"}},
      {"background cleared to blue",
       {E("[0;37;40m") + E("[2J") + "text", E("[1;37;44m") + E("[2J") + E("[12;40H") + "x"}},
      {"frame characters",
       {E("[0;37;40m") + E("[2J") + E("[2;2H") + "\xC9\xCD\xCD\xBB" + E("[3;2H") +
        "\xBA\xB0\xB0\xBA" + E("[4;2H") + "\xC8\xCD\xCD\xBC"}},
  };
  return scenes;
}

struct ProfileCase {
  const char* name;
  ScreenProfile profile;
  bool utf8;
};

const ProfileCase kAnsiProfiles[] = {
    {"caller, code page 437", CallerProfile(true, false), false},
    {"caller, UTF-8", CallerProfile(true, true), true},
    {"mirror, UTF-8", MirrorProfile(true), true},
};

TEST(ScreenWriterTest, TheTerminalShowsTheScreenAfterEveryFrame) {
  for (const ProfileCase& p : kAnsiProfiles) {
    for (const Scene& scene : Scenes()) {
      SCOPED_TRACE(std::string(p.name) + ": " + scene.name);
      ScreenWriter writer(p.profile);
      VirtualScreen screen;
      VirtualScreen terminal = LitteredTerminal();
      testing::Utf8ToCp437 utf8;
      for (const std::string& step : scene.steps) {
        screen.Write(step);
        std::string out;
        writer.Frame(screen, out);
        SCOPED_TRACE(Visible(out));
        terminal.Write(p.utf8 ? utf8.Feed(out) : out);
        ASSERT_EQ(Cells(terminal), Cells(screen));
        ASSERT_EQ(terminal.CursorRow(), screen.CursorRow());
        if (!screen.PendingWrap()) {
          ASSERT_EQ(terminal.CursorColumn(), screen.CursorColumn());
        }
      }
      EXPECT_EQ(utf8.UnknownCount(), 0);
    }
  }
}

// What the screen shows again after a change in between costs nothing; a change costs about
// its own cells.
TEST(ScreenWriterTest, OnlyWhatChangedIsSent) {
  ScreenWriter writer(CallerProfile(true, false));
  VirtualScreen screen;
  screen.Write(E("[0;37;40m") + E("[2J") + E("[10;10H") + E("[1;33;40mScore: 120") + E("[0m"));
  std::string first;
  writer.Frame(screen, first);

  screen.Write(E("[22;54H") + E("[1;37;45m Checking Dictionary.. ") + E("[0m") + E("[22;54H") +
               E("[0;37;40m") + E("[0K") + E("[10;20H"));
  std::string passing;
  writer.Frame(screen, passing);
  EXPECT_EQ(Visible(passing), "") << "a notice gone before the frame";

  screen.Write(E("[10;17H") + E("[1;33;40m135") + E("[0m"));
  std::string change;
  writer.Frame(screen, change);
  EXPECT_EQ(Visible(change), Visible(E("[2D") + "35"))
      << "the same first digit is not sent, nor the colour the terminal still has on";
}

TEST(ScreenWriterTest, ShorterWaysAreTaken) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    std::string expected_piece;
  };
  const Case cases[] = {
      {"a row's end erased", E("[5;1H") + std::string(60, 'x'),
       E("[5;1H") + E("[0K") + "ab" + E("[1;1H"), E("[K")},
      {"a full screen cleared", std::string(80 * 24, 'x'), E("[2J") + E("[12;12Hx"), E("[2J")},
      {"a scroll followed with line feeds", E("[1;1H") + std::string(80 * 20, 'y'),
       E("[25;1H") + "\r\n\r\n\r\n", "\n\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenWriter writer(CallerProfile(true, false));
    VirtualScreen screen;
    screen.Write(c.before);
    std::string ignored;
    writer.Frame(screen, ignored);
    screen.Write(c.after);
    std::string out;
    writer.Frame(screen, out);
    EXPECT_NE(out.find(c.expected_piece), std::string::npos) << Visible(out);
    EXPECT_LT(out.size(), 80u) << Visible(out);
  }
}

// A screen cleared for a text or two, after a screen of a few texts: the clear and the texts
// cost less than erasing what was there, however few cells that was, and the writer's frame
// costs no more than the floor.
TEST(ScreenWriterTest, AClearWhenItIsCheaperThanTheChange) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"the message menu, then \"To:\"",
       E("[0;37;40m") + E("[2J") + E("[12;14H") + E("[1;36;40m(") + E("[1;37;40mR") +
           E("[1;36;40m)ead Your Messages   (") + E("[1;37;40mS") + E("[1;36;40m)end Message   (") +
           E("[1;37;40mQ") + E("[1;36;40m)uit  ") + E("[0;37;40m") + E("[12;66H"),
       E("[0;37;40m") + E("[2J") + E("[1;1H") + E("[1;36;40m  To: ") + E("[0;37;40m")},
      {"three texts, then one", E("[3;1Hfirst") + E("[9;30Hsecond") + E("[20;60Hthird"),
       E("[2J") + E("[1;1Hx")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenWriter writer(CallerProfile(true, false));
    VirtualScreen screen;
    screen.Write(c.before);
    std::string first;
    writer.Frame(screen, first);
    // The terminal as the first frame left it, its colour and cursor included.
    VirtualScreen terminal;
    terminal.Write(first);
    const VirtualScreen before = terminal;
    screen.Write(c.after);
    std::string out;
    writer.Frame(screen, out);
    EXPECT_NE(out.find(E("[2J")), std::string::npos) << Visible(out);
    EXPECT_LE(out.size(), bench::FloorBytes(before, screen, true)) << Visible(out);
    terminal.Write(out);
    EXPECT_TRUE(Cells(terminal) == Cells(screen)) << Visible(out);
  }
}

TEST(ScreenWriterTest, BrightColoursAsBoldOrAsNinety) {
  VirtualScreen screen;
  screen.Write(E("[1;31;40mred") + E("[0;34;40mblue"));
  std::string bold, ninety;
  ScreenWriter(CallerProfile(true, false)).Frame(screen, bold);
  ScreenWriter(MirrorProfile(false)).Frame(screen, ninety);
  EXPECT_NE(bold.find("[1;31mred"), std::string::npos) << Visible(bold);
  EXPECT_EQ(bold.find("[91"), std::string::npos) << Visible(bold);
  EXPECT_NE(ninety.find("91m"), std::string::npos) << Visible(ninety);
  EXPECT_EQ(ninety.find("[1;"), std::string::npos) << Visible(ninety);
}

// Bytes sent as they are are followed: the next frame sends nothing of what they drew.
TEST(ScreenWriterTest, RawBytesAreFollowed) {
  ScreenWriter writer(CallerProfile(true, false));
  VirtualScreen screen;
  std::string out;
  writer.Frame(screen, out);
  const std::string art = E("[1;1H") + E("[1;35mART") + E("[3;3H") + E("[0;32m\xDB\xDB") + E("[0m");
  std::string raw;
  writer.Raw(art, raw);
  screen.Write(art);
  EXPECT_EQ(raw, art);
  std::string after;
  writer.Frame(screen, after);
  EXPECT_EQ(Visible(after), "");
}

// A plain terminal reads the screen as text: later rows on new lines, gaps as blanks, earlier
// placements on a new line, frames as '+', '-' and '|', a clear as a form feed.
// Lines "from" to "to", one a row, each but the last ended.
std::string NumberedLines(int from, int to) {
  std::string text;
  for (int n = from; n <= to; ++n) text += "line " + std::to_string(n) + (n < to ? "\r\n" : "");
  return text;
}

TEST(ScreenWriterTest, PlainTerminalsReadText) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::string expected;
  };
  const Case cases[] = {
      {"rows and columns",
       {E("[2;5HVersion:") + E("[2;20H1.5") + E("[4;1HDate:")},
       "\r\n    Version:       1.5\r\n\r\nDate:"},
      {"placed earlier", {E("[3;10Hlater"), E("[3;1Hfirst")}, "\r\n\r\n         later\r\nfirst"},
      {"one row at once", {E("[3;10Hlater") + E("[3;1Hfirst")}, "\r\n\r\nfirst    later"},
      {"up a row, one empty line at most", {E("[5;1Hfive"), E("[2;1Htwo")}, "\r\n\r\nfive\r\ntwo"},
      {"a clear", {"old", E("[2Jnew")}, "old\f\r\nnew"},
      {"a box",
       {E("[1;1H\xDA\xC4\xBF") + E("[2;1H\xB3\xB1\xB3") + E("[3;1H\xC0\xC4\xD9")},
       "+-+\r\n| |\r\n+-+"},
      {"colours dropped", {E("[1;1H") + E("[1;31mred") + E("[0m") + " plain"}, "red plain"},
      {"a rub-out", {"wordx", E("[1;5H ") + E("[1;5H")}, "wordx\b \b"},
      // A page longer than the screen between two frames: the rows that scrolled away are
      // printed too, the first included.
      {"a clear, then more lines than the screen",
       {"old", E("[2J") + NumberedLines(1, 27)},
       "old\f\r\n" + NumberedLines(1, 27)},
      {"lines scrolled away between frames",
       {"top", "\r\n" + NumberedLines(2, 31)},
       "top\r\n" + NumberedLines(2, 31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenWriter writer(CallerProfile(false, false));
    VirtualScreen screen;
    std::string out;
    for (const std::string& step : c.steps) {
      screen.Write(step);
      writer.Frame(screen, out);
    }
    EXPECT_EQ(Visible(out), Visible(c.expected));
  }
}

}  // namespace
}  // namespace gramble
