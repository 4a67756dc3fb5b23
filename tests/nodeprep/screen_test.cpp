#include "nodeprep/screen.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace nodeprep {
namespace {

// A screen on string streams: typed input in, ANSI bytes out.
struct StringScreen {
  explicit StringScreen(const std::string& typed = "") : in(typed), screen(in, out) {}
  std::istringstream in;
  std::ostringstream out;
  Screen screen;
};

TEST(ScreenTest, ColoursMapThePcPaletteToAnsi) {
  const struct {
    int foreground;
    int background;
    const char* ansi;
  } cases[] = {
      {7, 0, "\x1b[0;37;40m"},     // ClearRow's grey on black
      {15, 1, "\x1b[0;1;37;44m"},  // white on blue: PC blue is ANSI 4
      {15, 4, "\x1b[0;1;37;41m"},  // white on red: PC red is ANSI 1
      {13, 0, "\x1b[0;1;35;40m"},  // light magenta
      {11, 0, "\x1b[0;1;36;40m"},  // light cyan: PC cyan 3 is ANSI 6
      {6, 3, "\x1b[0;33;46m"},     // brown on cyan
      {14, 2, "\x1b[0;1;33;42m"},  // yellow on green
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ansi + 2);
    StringScreen s;
    s.screen.SetColor(c.foreground, c.background);
    EXPECT_EQ(s.out.str(), c.ansi);
  }
}

TEST(ScreenTest, ClearRowBlanksSeventyNineColumns) {
  StringScreen s;
  ClearRow(s.screen, 12);
  EXPECT_EQ(s.out.str(), "\x1b[0;37;40m\x1b[12;1H" + std::string(79, ' '));
}

TEST(ScreenTest, CenterTextStartsAtFortyOneLessHalfTheLength) {
  const struct {
    std::size_t length;
    int column;
  } cases[] = {
      {0, 41},    {1, 40}, {2, 40}, {22, 30},
      {26, 28},   {79, 1}, {80, 1}, {81, 1},  // 41 - 41 would leave the screen
      {10000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(CenterColumn(c.length), c.column);
  }
  StringScreen s;
  CenterText(s.screen, 20, " Another Entry? <Y/N> ");
  EXPECT_EQ(s.out.str(), "\x1b[20;30H Another Entry? <Y/N> ");
}

TEST(ScreenTest, ReadLineTakesOneLineWithoutItsEnd) {
  const struct {
    const char* name;
    std::string typed;
    std::string line;
  } cases[] = {
      {"LF", "a1b\nrest\n", "a1b"},
      {"CR LF", "a1b\r\nrest\n", "a1b"},
      {"inner CR stays", "a\rb\n", "a\rb"},
      {"empty line", "\nrest\n", ""},
      {"last line without LF", "tail", "tail"},
      {"control and high bytes", "\x01\x1b\xC3\xA9\n", "\x01\x1b\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringScreen s(c.typed);
    EXPECT_EQ(s.screen.ReadLine(), c.line);
  }
}

TEST(ScreenTest, ReadLineReportsTheEndOfInput) {
  StringScreen s("tail");
  EXPECT_EQ(s.screen.ReadLine(), "tail");
  EXPECT_EQ(s.screen.ReadLine(), std::nullopt);
  EXPECT_EQ(s.screen.ReadLine(), std::nullopt);
}

TEST(ScreenTest, AnOverlongLineIsCutAndItsRestDropped) {
  StringScreen s(std::string(10000, 'a') + "\nnext\n");
  EXPECT_EQ(s.screen.ReadLine(), std::string(kLongestKeptLine, 'a'));
  EXPECT_EQ(s.screen.ReadLine(), "next");
}

}  // namespace
}  // namespace nodeprep
