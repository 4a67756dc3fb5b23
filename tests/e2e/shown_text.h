// What a screen of the door shows, as the end-to-end runs check it and print it on a failure.
#pragma once

#include <string>

#include "doorkit/console/virtual_screen.h"
#include "doorkit/kit.h"

namespace gramble::testing {

// The screen's rows, each ended with "|" so that trailing blanks show.
inline std::string ScreenText(const VirtualScreen& screen) {
  std::string text;
  for (int row = 1; row <= VirtualScreen::kRows; ++row) text += screen.RowText(row) + "|\n";
  return text;
}

inline std::string ScreenText(const std::string& bytes) {
  VirtualScreen screen;
  screen.Write(bytes);
  return ScreenText(screen);
}

// The last row of the door's rows that holds more than blanks, without its blanks. A sysop's
// terminal may have scrolled at the end, so the door's rows are those above the status lines
// wherever they stand.
inline std::string LastText(const std::string& bytes) {
  VirtualScreen screen;
  screen.Write(bytes);
  int last_row = kLastDoorRow;
  for (int row = 2; row <= VirtualScreen::kRows; ++row) {
    if (screen.RowText(row).find("HOME=Help") != std::string::npos) last_row = row - 2;
  }
  for (int row = last_row; row >= 1; --row) {
    const std::string text = screen.RowText(row);
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
  return "";
}

}  // namespace gramble::testing
