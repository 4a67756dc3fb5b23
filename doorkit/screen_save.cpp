// A copy of the local screen taken before the sysop's shell or chat, and the door's rows of it
// written again afterwards, to the caller as well as to the local screen.
#include <string>

#include "doorkit/console/local_console.h"
#include "doorkit/output.h"
#include "doorkit/sysop_screen.h"

namespace gramble {
namespace {

// Bytes that move the cursor or start a sequence on the caller's terminal and on the local
// screen go back as blanks, so that a restored row stays in its place.
std::uint8_t Restorable(std::uint8_t ch) {
  switch (ch) {
    case 0:
    case '\a':
    case '\b':
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case 0x1B:
      return ' ';
    default:
      return ch;
  }
}

TextOptions ColorsOf(std::uint8_t attr) {
  return {.fg = attr & 0x0F, .bg = (attr >> 4) & 0x07, .blink = (attr & 0x80) != 0};
}

}  // namespace

SavedScreen SaveScreen(const Kit& kit) {
  SavedScreen saved;
  const VirtualScreen& screen = kit.console.Screen();
  for (int row = 1; row <= VirtualScreen::kRows; ++row) {
    for (int col = 1; col <= VirtualScreen::kCols; ++col) {
      saved[static_cast<std::size_t>((row - 1) * VirtualScreen::kCols + col - 1)] =
          screen.At(row, col);
    }
  }
  return saved;
}

void RestoreScreen(Kit& kit, const SavedScreen& saved) {
  ClearScreen(kit, 0);
  std::uint8_t run_attr = saved[0].attr;
  std::string run;
  for (int row = 1; row <= kLastDoorRow; ++row) {
    for (int col = 1; col <= VirtualScreen::kCols; ++col) {
      const Cell& cell =
          saved[static_cast<std::size_t>((row - 1) * VirtualScreen::kCols + col - 1)];
      if (cell.attr != run_attr && !run.empty()) {
        DisplayText(kit, run, ColorsOf(run_attr));
        run.clear();
      }
      run_attr = cell.attr;
      run += static_cast<char>(Restorable(cell.ch));
    }
    // The last row gets no line end: it would scroll the door's rows.
    TextOptions options = ColorsOf(run_attr);
    options.newline = row < kLastDoorRow;
    DisplayText(kit, run, options);
    run.clear();
  }
}

}  // namespace gramble
