// The large letters of the error screens: the banner font, the banner on the local screen and
// the screens that show it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "doorkit/banner_font.h"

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

}  // namespace
}  // namespace gramble
