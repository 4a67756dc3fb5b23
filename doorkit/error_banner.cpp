// The door's error screens on the sysop's screen: large letters drawn from the banner font
// with a fill character, and the clearing and notices around them. The caller's line never
// gets them.
#include <cstdint>

#include "doorkit/banner_font.h"
#include "doorkit/console/local_console.h"
#include "doorkit/session_internal.h"
#include "doorkit/sysop_screen.h"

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

void ClearLocal(Kit& kit) {
  VirtualScreen& screen = kit.console.Screen();
  screen.SetTextWindow(1, VirtualScreen::kRows);
  screen.SetAttribute(MakeAttribute(7, 0));
  screen.ClearWindow();
  kit.console.Write("\a");
}

void LocalNotice(Kit& kit, int row, int column, std::string_view text, std::uint8_t attribute) {
  VirtualScreen& screen = kit.console.Screen();
  screen.MoveCursor(row, column);
  screen.SetAttribute(attribute);
  kit.console.Write(text);
}

void ShowErrorScreen(Kit& kit) {
  ClearLocal(kit);
  ShowErrorBanner(kit, "ERROR!", "#", 8, 20, MakeAttribute(15, 4, true));
}

}  // namespace gramble
