// Framed boxes with an optional title and a shadow read back from the local screen.
#include <algorithm>
#include <string>

#include "doorkit/console/local_console.h"
#include "doorkit/output.h"

namespace gramble {
namespace {

// Code page 437 frame characters of a box style.
struct BoxStyle {
  unsigned char top_left, top_right, bottom_left, bottom_right;
  unsigned char vertical, horizontal;
  unsigned char title_left, title_right;
};

constexpr BoxStyle kBoxStyles[] = {
    {218, 191, 192, 217, 179, 196, 180, 195},  // 1: single
    {201, 187, 200, 188, 186, 205, 181, 198},  // 2: double
    {214, 183, 211, 189, 186, 196, 180, 195},  // 3: double sides, single top and bottom
    {213, 184, 212, 190, 179, 205, 181, 198},  // 4: single sides, double top and bottom
};
constexpr BoxStyle kBlankStyle = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

std::string Repeat(unsigned char c, int n) { return std::string(std::max(n, 0), char(c)); }
std::string Char(unsigned char c) { return std::string(1, char(c)); }

// Writes again, on the shadow background, what the local screen shows at row, from column
// first to last; the shadow's foreground follows the last cell read.
void Shadow(Kit& kit, int row, int first, int last, int shadow_bg) {
  // The door can position text on rows 1..23 only; lower rows belong to the status lines.
  if (row > kLastDoorRow || first > kScreenColumns) return;
  last = std::min(last, kScreenColumns);
  std::string text;
  int fg = 8;
  for (int col = first; col <= last; ++col) {
    const Cell& cell = kit.console.Screen().At(row, col);
    text += char(cell.ch);
    const int cell_fg = cell.attr & 15;
    fg = cell_fg >= 9 ? cell_fg - 8 : 8;
  }
  if (text.empty()) return;
  DisplayText(kit, text, {.fg = fg, .bg = shadow_bg, .row = row, .col = first});
}

}  // namespace

void DrawBox(Kit& kit, const BoxSpec& b) {
  const BoxStyle& s = b.style >= 1 && b.style <= 4 ? kBoxStyles[b.style - 1] : kBlankStyle;
  const int width = b.right - b.left - 1;
  const bool fill = b.fill_fg != 0 || b.fill_bg != 0;
  const bool shadow = b.shadow_bg >= 0 && b.shadow_bg <= 7;
  // A fill of character 0 would move no cursor on either screen; it shows as a blank.
  const unsigned char fill_char = b.fill_char == 0 ? ' ' : static_cast<unsigned char>(b.fill_char);
  const TextOptions frame{.fg = b.frame_fg, .bg = b.frame_bg};

  auto at = [&](int row, int col) {
    TextOptions o = frame;
    o.row = row;
    o.col = col;
    return o;
  };

  const bool titled = !b.title.empty() && static_cast<int>(b.title.size()) <= width - 4;
  if (!titled) {
    DisplayText(kit, Char(s.top_left) + Repeat(s.horizontal, width) + Char(s.top_right),
                at(b.top, b.left));
  } else {
    const std::string t = " " + b.title + " ";
    const int length = static_cast<int>(t.size());
    const int r = (width - length) / 2 - 1;
    DisplayText(kit, Char(s.top_left) + Repeat(s.horizontal, r) + Char(s.title_left),
                at(b.top, b.left));
    DisplayText(kit, t, {.fg = b.title_fg, .bg = b.title_bg});
    const int right_run = (width - length) % 2 != 0 ? r + 1 : r;
    DisplayText(kit, Char(s.title_right) + Repeat(s.horizontal, right_run) + Char(s.top_right),
                frame);
  }

  for (int row = b.top + 1; row <= b.bottom - 1; ++row) {
    DisplayText(kit, Char(s.vertical), at(row, b.left));
    if (fill) {
      DisplayText(kit, Repeat(fill_char, width), {.fg = b.fill_fg, .bg = b.fill_bg});
    }
    DisplayText(kit, Char(s.vertical), at(row, b.right));
    if (shadow) Shadow(kit, row, b.right + 1, b.right + 2, b.shadow_bg);
  }

  DisplayText(kit, Char(s.bottom_left) + Repeat(s.horizontal, width) + Char(s.bottom_right),
              at(b.bottom, b.left));
  if (shadow) {
    Shadow(kit, b.bottom, b.right + 1, b.right + 2, b.shadow_bg);
    Shadow(kit, b.bottom + 1, b.left + 2, b.left + width + 3, b.shadow_bg);
  }
  if (fill) kit.console.Screen().SetAttribute(MakeAttribute(b.fill_fg, b.fill_bg));
}

}  // namespace gramble
