// Positioned, coloured text for both screens: the caller gets ANSI (or plain text), the local
// console gets the same picture. The kit keeps its own idea of the cursor so positioned output
// works for ANSI callers.
#include <algorithm>
#include <string>

#include "base/text.h"
#include "doorkit/caller_keys.h"
#include "doorkit/doorkit.h"
#include "doorkit/output_internal.h"

namespace gramble {
namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string ChangeCase(std::string_view text, int letter_case) {
  if (letter_case == kUpperCase) return UpperAscii(text);
  std::string out(text);
  if (letter_case == kLowerCase) {
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

bool Printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 32 && byte != 127;
  });
}

int NormaliseBackground(int background) {
  if (background >= 8 && background <= 15) return background - 8;
  if (background >= 16 && background <= 23) return background - 16;
  if (background >= 24 && background <= 31) return background - 24;
  if (background >= 32) return 0;
  return background;
}

}  // namespace

std::string NumberText(long long n) { return (n < 0 ? "" : " ") + std::to_string(n); }

bool LocalShown(const Kit& kit) { return kit.caller.LocalDisplay == -1; }

// A send that finds the carrier gone leaves it raised on the port for the next wait or read.
// Every byte for the caller passes here, so this is where a UTF-8 caller's bytes are turned
// into UTF-8; all that keeps track of the caller's screen stays in code page 437 cells.
void SendToCaller(Kit& kit, std::string_view bytes) {
  if (kit.caller.IsLocal != 0 || bytes.empty()) return;
  SetAsideCallerInput(kit);
  if (kit.CallerUtf8) {
    kit.port.SendString(Cp437TextToUtf8(bytes));
  } else {
    kit.port.SendString(bytes);
  }
}

bool AnsiCaller(const Kit& kit) { return kit.caller.IsLocal == 0 && kit.caller.AnsiGraphics == -1; }

void SettleCallerCursor(Kit& kit) {
  SendToAnsiCaller(kit, [](CallerScreenState& s, std::string& out) { CallerSettleCursor(s, out); });
}

void SendAsIsToCaller(Kit& kit, std::string_view bytes) {
  if (!AnsiCaller(kit)) {
    SendToCaller(kit, bytes);
    return;
  }
  std::string out;
  CallerAsIs(kit.caller_screen, out, bytes, false);
  SendToCaller(kit, out);
}

void WriteToLocal(Kit& kit, int row, int column, std::string_view bytes) {
  if (!LocalShown(kit)) return;
  kit.console.Screen().MoveCursor(row, column);
  kit.console.Write(bytes);
}

void WriteLocal(Kit& kit, int row, int column, std::string_view text, std::uint8_t attribute) {
  VirtualScreen& screen = kit.console.Screen();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int col = column + static_cast<int>(i);
    if (col > VirtualScreen::kCols) break;
    screen.PutCell(row, col, {static_cast<std::uint8_t>(text[i]), attribute});
  }
}

void DisplayText(Kit& kit, std::string_view text, const TextOptions& o) {
  if (o.row != 0) kit.CursorRow = o.row;
  if (o.col != 0) kit.CursorColumn = o.col;

  const std::string cased = ChangeCase(text, o.letter_case);
  const MarkedText marked =
      ApplyColorCodes(cased, o.fg, o.bg, o.blink, o.codes, kit.caller.ColorOn == -1);
  const std::string& plain = marked.plain;

  kit.CursorRow = std::clamp(kit.CursorRow, 1, kLastDoorRow);
  kit.CursorColumn = std::clamp(kit.CursorColumn, 1, kScreenColumns);
  if (o.center && plain.size() <= kScreenColumns) {
    const int spare = kScreenColumns - static_cast<int>(plain.size());
    kit.CursorColumn = spare <= 1 ? 1 : spare / 2;
  }

  // The full sequence: the local console interprets it, and the caller's screen is brought to
  // what it shows.
  const bool ansi = kit.caller.AnsiGraphics == -1;
  const std::string& composed = kit.caller.ColorOn == -1 ? marked.colored : plain;
  std::string full;
  if (ansi) {
    full = "\x1b[" + std::to_string(kit.CursorRow) + ";" + std::to_string(kit.CursorColumn) + "f";
    full += composed;
    full += "\x1b[0m";
  } else {
    full = plain;
  }
  WriteToLocal(kit, kit.CursorRow, kit.CursorColumn, full);

  if (kit.caller.IsLocal == 0) {
    std::string out;
    if (!ansi) {
      out = plain;
    } else if (!Printable(cased) ||
               !CallerText(kit.caller_screen, out, kit.CursorRow, kit.CursorColumn, composed)) {
      // A text that wraps, or whose control characters the terminal acts on.
      CallerAsIs(kit.caller_screen, out, full, true);
    }
    if (o.bell) out += '\a';
    SendToCaller(kit, out);
  }

  kit.CursorColumn =
      std::min<int>(kScreenColumns, kit.CursorColumn + static_cast<int>(plain.size()));
  if (o.newline) NewLine(kit, 1);
  kit.console.Screen().SetAttribute(MakeAttribute(15, 0));
}

void NewLine(Kit& kit, int count) {
  for (int i = 0; i < count; ++i) {
    if (LocalShown(kit)) kit.console.Write(kCrLf);
    int line_ends = 1;
    if (++kit.CursorRow > kLastDoorRow) {
      kit.CursorRow = kLastDoorRow;
      if (kit.InputText != "\r") line_ends = 2;
    }
    if (AnsiCaller(kit)) {
      SendToAnsiCaller(kit, [&](CallerScreenState& s, std::string& out) {
        CallerLineEnds(s, out, line_ends, kit.Ending);
      });
    } else {
      for (int n = 0; n < line_ends; ++n) SendToCaller(kit, kCrLf);
    }
  }
  if (count >= 1) kit.CursorColumn = 1;
}

int ClearScreen(Kit& kit, int background) {
  kit.CursorRow = kit.CursorColumn = 1;
  background = NormaliseBackground(background);
  const std::string pair = AnsiColor(kit, 15, background).Joined();
  const std::string clear = pair + "\x1b[2J";
  if (AnsiCaller(kit)) {
    SendToAnsiCaller(kit,
                     [&](CallerScreenState& s, std::string& out) { CallerClear(s, out, pair); });
  } else {
    SendToCaller(kit, "\f");
  }
  if (LocalShown(kit)) {
    VirtualScreen& screen = kit.console.Screen();
    screen.MoveCursor(1, 1);
    if (kit.caller.AnsiGraphics == -1) {
      kit.console.Write(clear);
      kit.console.Write(kCrLf);
    } else {
      screen.ClearWindow();
    }
    UpdateStatus(kit);
  }
  return background;
}

namespace {

// The erase of ClearLine (to the end of the row when length is below 0) and ClearSpan (length
// blanks): positions both cursors at (row, column), erases, and makes that the kit's position.
void EraseAt(Kit& kit, int row, int column, int background, int length) {
  const std::string pair = AnsiColor(kit, 15, background).Joined();
  const std::string erase = pair + (length < 0 ? "\x1b[0K" : std::string(length, ' '));
  // The local copy gets no line end: at row 23 it would scroll the door's area.
  WriteToLocal(kit, row, column, erase);
  if (kit.caller.IsLocal == 0) {
    DisplayText(kit, "", {.row = row, .col = column});
    // A plain terminal would show the sequence as garbage.
    SendToAnsiCaller(kit, [&](CallerScreenState& s, std::string& out) {
      if (length < 0) {
        CallerEraseLine(s, out, row, column, pair);
      } else {
        CallerEraseSpan(s, out, row, column, length, pair);
      }
    });
  }
  DisplayText(kit, "", {.row = kit.CursorRow, .col = kit.CursorColumn});
  if (LocalShown(kit)) kit.console.Screen().MoveCursor(kit.CursorRow, kit.CursorColumn);
}

bool InDoorArea(int row, int column) {
  return row >= 1 && row <= kLastDoorRow && column >= 1 && column <= kScreenColumns;
}

}  // namespace

void ClearLine(Kit& kit, int row, int column, int background) {
  if (!InDoorArea(row, column)) return;
  EraseAt(kit, row, column, background, -1);
}

void ClearSpan(Kit& kit, int row, int column, int length, int background) {
  if (!InDoorArea(row, column) || column + length > kScreenColumns) return;
  EraseAt(kit, row, column, background, std::max(length, 0));
}

}  // namespace gramble
