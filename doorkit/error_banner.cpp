// Large letters on the sysop's screen for the door's error screens, drawn from the banner
// font with a fill character. The caller's line never gets them.
#include <cstdint>

#include "doorkit/banner_font.h"
#include "doorkit/doorkit.h"

namespace gramble {
namespace {

// The full block of code page 437.
constexpr std::uint8_t kSolidFill = 219;
constexpr int kGlyphSize = 8;

}  // namespace

void ShowErrorBanner(Kit& kit, std::string_view text, std::string_view fill, int row, int column,
                     std::uint8_t attribute) {
  const Cell ink{fill.empty() ? kSolidFill : static_cast<std::uint8_t>(fill.front()), attribute};
  VirtualScreen& screen = kit.console.Screen();
  // 64 bits, so a letter's column cannot overflow however far right the text starts.
  std::int64_t left = column;
  for (const char ch : text) {
    if (left > VirtualScreen::kCols) break;
    const BannerGlyph& glyph = BannerFontGlyph(ch);
    for (int r = 0; r < kGlyphSize; ++r) {
      const std::int64_t y = std::int64_t{row} + r;
      if (y < 1 || y > VirtualScreen::kRows) continue;
      for (int c = 0; c < kGlyphSize; ++c) {
        const std::int64_t x = left + c;
        if (x < 1 || x > VirtualScreen::kCols || (glyph[r] & (0x80 >> c)) == 0) continue;
        screen.PutCell(static_cast<int>(y), static_cast<int>(x), ink);
      }
    }
    left += kGlyphSize;
  }
}

}  // namespace gramble
