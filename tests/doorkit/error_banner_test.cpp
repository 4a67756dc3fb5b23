// The large letters of the error screens: the banner font, the banner on the local screen and
// the screens that show it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "doorkit/banner_font.h"
#include "doorkit/session.h"
#include "doorkit/sysop_screen.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

// A typo in the table shows as a blank glyph or as two characters drawn alike.
TEST(BannerFontTest, EveryPrintableCharacterHasItsOwnGlyph) {
  std::map<BannerGlyph, char> seen;
  for (char ch = '!'; ch <= '~'; ++ch) {
    SCOPED_TRACE(std::string(1, ch));
    const BannerGlyph& glyph = BannerFontGlyph(ch);
    EXPECT_NE(glyph, BannerGlyph{});
    const auto [first, fresh] = seen.emplace(glyph, ch);
    EXPECT_TRUE(fresh) << "drawn like '" << first->second << "'";
  }
}

TEST(BannerFontTest, CharactersOutsidePrintableAsciiAreBlank) {
  for (const int ch : {0, 7, 31, 32, 127, 128, 219, 255}) {
    EXPECT_EQ(BannerFontGlyph(static_cast<char>(ch)), BannerGlyph{}) << "character " << ch;
  }
}

class ErrorBannerTest : public testing::KitTest {
 protected:
  // Marks every cell, so that a cell the banner must leave alone is told from one it blanked.
  void MarkScreen() {
    for (int r = 1; r <= VirtualScreen::kRows; ++r) {
      for (int c = 1; c <= VirtualScreen::kCols; ++c) console.Screen().PutCell(r, c, kMark);
    }
  }

  static constexpr Cell kMark{'.', 0x1E};
};

// Whether the banner's glyph bit under screen cell (r, c) is set, found from the cell's offset
// into the banner.
bool Inked(std::string_view text, int row, int column, int r, int c) {
  const std::int64_t down = std::int64_t{r} - row;
  const std::int64_t across = std::int64_t{c} - column;
  const auto width = static_cast<std::int64_t>(8 * text.size());
  if (down < 0 || down >= 8 || across < 0 || across >= width) return false;
  const BannerGlyph& glyph = BannerFontGlyph(text[static_cast<std::size_t>(across / 8)]);
  return (glyph[static_cast<std::size_t>(down)] >> (7 - across % 8) & 1) != 0;
}

TEST_F(ErrorBannerTest, SetBitsTakeTheFillAndOtherCellsKeepTheirs) {
  const std::uint8_t red_alert = MakeAttribute(15, 4, true);
  const struct {
    const char* name;
    std::string_view text;
    std::string_view fill;
    int row, column;
    std::uint8_t attribute;
    std::uint8_t ink;
  } cases[] = {
      {"inside the screen", "Hi!", "#", 3, 5, red_alert, '#'},
      {"an empty fill is a solid block", "Hi!", "", 3, 5, MakeAttribute(14, 1), 219},
      {"only the fill's first character", "Ab", "*=", 10, 30, red_alert, '*'},
      {"characters outside the font leave gaps", "A\x01\xDBZ", "#", 1, 1, red_alert, '#'},
      {"clipped at the bottom and the right", "ERROR!", "#", 22, 70, red_alert, '#'},
      {"clipped at the top and the left", "ERROR!", "#", -3, -5, red_alert, '#'},
      {"running past the last column", "WWWWWWWWWWWWWWWW", "W", 12, 1, red_alert, 'W'},
      {"wholly below the screen", "ERROR!", "#", 26, 1, red_alert, '#'},
      {"as far off as the numbers go", "ERROR!", "#", INT_MIN, INT_MAX, red_alert, '#'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MarkScreen();
    console.Screen().MoveCursor(2, 3);
    console.Screen().SetAttribute(0x07);

    ShowErrorBanner(kit, c.text, c.fill, c.row, c.column, c.attribute);

    for (int r = 1; r <= VirtualScreen::kRows; ++r) {
      for (int col = 1; col <= VirtualScreen::kCols; ++col) {
        const Cell expected =
            Inked(c.text, c.row, c.column, r, col) ? Cell{c.ink, c.attribute} : kMark;
        ASSERT_EQ(At(r, col), expected) << "row " << r << ", column " << col;
      }
    }
    EXPECT_EQ(console.Screen().CursorRow(), 2);
    EXPECT_EQ(console.Screen().CursorColumn(), 3);
    EXPECT_EQ(console.Screen().Attribute(), 0x07);
  }
  EXPECT_EQ(port.Sent(), "");
}

class ErrorScreenTest : public ErrorBannerTest {
 protected:
  // FatalError appends to its log in the working directory.
  void SetUp() override {
    ErrorBannerTest::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  testing::TempDir dir;
  std::filesystem::path previous_;
};

TEST_F(ErrorScreenTest, TheBannerStandsAboveTheMessageOnTheSysopsScreen) {
  // Rows 8..15 from column 20.
  constexpr std::string_view kBanner[] = {
      "####### ######  ######   #####  ######    ##   ",
      "##      ##   ## ##   ## ##   ## ##   ##   ##   ",
      "##      ##   ## ##   ## ##   ## ##   ##   ##   ",
      "######  ######  ######  ##   ## ######    ##   ",
      "##      ## ##   ## ##   ##   ## ## ##     ##   ",
      "##      ##  ##  ##  ##  ##   ## ##  ##         ",
      "####### ##   ## ##   ##  #####  ##   ##   ##   ",
      "                                               ",
  };
  const std::uint8_t white = MakeAttribute(15, 0);
  const struct {
    const char* name;
    std::function<void()> show;
    std::string_view text;  // at row 20, column 20
    std::uint8_t attribute;
    int white_from;  // the column where the text turns white
  } cases[] = {
      {"a run-time failure", [&] { FatalError(kit, 1301, 53); }, "File not found  Aborting.......",
       MakeAttribute(12, 0, true), 34},
      {"no configuration file named", [&] { OpenSession(kit, CommandLine{}); },
       "No Configuration file has been specified!", white, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MarkScreen();
    kit.ending.Begun = false;
    const int bells = console.Screen().Bells();

    EXPECT_EQ(EndsSession(c.show), kExitFailed);

    EXPECT_EQ(console.Screen().Bells(), bells + 1);
    VirtualScreen shown;  // what the sysop's terminal was sent
    shown.Write(terminal.output);
    for (int r = 1; r <= VirtualScreen::kRows; ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      std::string expected(VirtualScreen::kCols, ' ');
      if (r >= 8 && r <= 15) expected.replace(19, kBanner[r - 8].size(), kBanner[r - 8]);
      if (r == 20) expected.replace(19, c.text.size(), c.text);
      EXPECT_EQ(Row(r), expected);
      EXPECT_EQ(shown.RowText(r), expected);
      for (int col = 1; col <= VirtualScreen::kCols; ++col) {
        if (expected[col - 1] == '#') {
          EXPECT_EQ(At(r, col).attr, MakeAttribute(15, 4, true)) << "column " << col;
        }
      }
    }
    for (int col = 20; col < 20 + static_cast<int>(c.text.size()); ++col) {
      EXPECT_EQ(At(20, col).attr, col < c.white_from ? c.attribute : white) << "column " << col;
    }
  }
  // The caller on the line gets one plain line each time, and nothing of the sysop's screen.
  const std::string told = "\r\nGRAMBLE could not start (or go on); please tell the sysop.\r\n";
  EXPECT_EQ(port.Sent(), told + told);
}

}  // namespace
}  // namespace gramble
