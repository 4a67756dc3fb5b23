// Screens as text, so that tests compare them with a literal or with each other.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "doorkit/console/virtual_screen.h"

namespace gramble::testing {

// The escape character and the rest of a sequence: E("[2J"). Avoids "\x1bA"-style literals,
// where the letter would be read as part of the hex escape.
inline std::string E(std::string_view rest) { return "\x1b" + std::string(rest); }

// Bytes made readable for a trace: ESC, controls and high bytes spelled out.
inline std::string Visible(std::string_view bytes) {
  std::string text;
  char buffer[8];
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == 0x1B) {
      text += "ESC";
    } else if (byte < 0x20 || byte >= 0x7F) {
      std::snprintf(buffer, sizeof buffer, "<%d>", byte);
      text += buffer;
    } else {
      text += ch;
    }
  }
  return text;
}

// Rows from..to, trailing blanks cut, one line each.
inline std::string ScreenText(const VirtualScreen& screen, int from, int to) {
  std::string text;
  for (int row = from; row <= to; ++row) {
    std::string line = screen.RowText(row);
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  return text;
}

// Everything a screen shows: characters and attributes of every row, and the cursor.
inline std::string Dump(const VirtualScreen& screen) {
  std::string dump;
  char buffer[8];
  for (int row = 1; row <= VirtualScreen::kRows; ++row) {
    dump += screen.RowText(row);
    dump += " |";
    for (int col = 1; col <= VirtualScreen::kCols; ++col) {
      std::snprintf(buffer, sizeof buffer, "%02x", screen.At(row, col).attr);
      dump += buffer;
    }
    dump += '\n';
  }
  dump += "cursor " + std::to_string(screen.CursorRow()) + "," +
          std::to_string(screen.CursorColumn()) + (screen.CursorVisible() ? " shown" : " hidden");
  return dump;
}

}  // namespace gramble::testing
