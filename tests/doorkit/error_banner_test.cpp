// The large letters of the error screens: the banner font, the banner on the local screen and
// the screens that show it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "doorkit/banner_font.h"
#include "tests/support/kit_fixture.h"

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

}  // namespace
}  // namespace gramble
