// Positioned, coloured text for both screens: the caller gets ANSI (or plain text), the local
// console gets the same picture. The kit keeps its own idea of the cursor so positioned output
// works for ANSI callers.
#include <algorithm>
#include <string>

#include "base/cp437.h"
#include "base/text.h"
#include "doorkit/caller_keys.h"
#include "doorkit/console/local_console.h"
#include "doorkit/output.h"
#include "doorkit/output_internal.h"
#include "doorkit/serial/serial_port.h"
#include "doorkit/sysop_screen.h"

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

int NormaliseBackground(int background) {
  if (background >= 8 && background <= 15) return background - 8;
  if (background >= 16 && background <= 23) return background - 16;
  if (background >= 24 && background <= 31) return background - 24;
  if (background >= 32) return 0;
  return background;
}

}  // namespace

std::string NumberText(long long n) { return (n < 0 ? "" : " ") + std::to_string(n); }

bool AnsiCaller(const Kit& kit) { return !kit.caller.IsLocal && kit.caller.AnsiGraphics; }

VirtualScreen& CallerModel(Kit& kit) {
  VirtualScreen& screen = kit.output.caller_model;
  // The door's rows scroll as they do on the local screen.
  if (screen.WindowBottom() != kLastDoorRow) screen.SetTextWindow(1, kLastDoorRow);
  return screen;
}

namespace {

// What the door drew since the last frame, appended to what waits for the line. While the
// session ends the caller's terminal is also left in the door's last colour, for the BBS.
void FrameForCaller(Kit& kit) {
  kit.output.caller_writer.SetProfile(
      CallerProfile(kit.caller.AnsiGraphics, kit.output.CallerUtf8));
  kit.output.caller_writer.Frame(CallerModel(kit), kit.output.caller_pending, kit.ending.Begun);
}

}  // namespace

void SendCallerFrame(Kit& kit) {
  if (kit.caller.IsLocal) {
    kit.output.caller_pending.clear();
    return;
  }
  FrameForCaller(kit);
  if (kit.output.caller_pending.empty()) return;
  std::string out;
  out.swap(kit.output.caller_pending);
  SetAsideCallerInput(kit);
  kit.line.port.SendString(out);
}

void RedrawForCaller(Kit& kit) { kit.output.caller_writer.Forget(); }

void Present(Kit& kit) {
  SendCallerFrame(kit);
  kit.console.Flush();
}

void SendToCaller(Kit& kit, std::string_view bytes) {
  if (kit.caller.IsLocal || bytes.empty()) return;
  SendCallerFrame(kit);
  // The writer and the caller's screen both follow what the bytes do to the terminal.
  std::string followed;
  kit.output.caller_writer.Raw(bytes, followed);
  CallerModel(kit).Write(bytes);
  SetAsideCallerInput(kit);
  kit.line.port.SendString(kit.output.CallerUtf8 ? Cp437TextToUtf8(bytes) : std::string(bytes));
}

void SendAsIsToCaller(Kit& kit, std::string_view bytes) {
  if (kit.caller.IsLocal) return;
  if (AnsiCaller(kit)) {
    FrameForCaller(kit);
    kit.output.caller_writer.Raw(bytes, kit.output.caller_pending);
  }
  CallerModel(kit).Write(bytes);
}

void RubOutForCaller(Kit& kit, int row, int column) {
  if (kit.caller.IsLocal) return;
  VirtualScreen& screen = CallerModel(kit);
  screen.PutCell(row, column, {' ', screen.Attribute()});
  screen.MoveCursor(row, column);
}

void WriteToLocal(Kit& kit, int row, int column, std::string_view bytes) {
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

namespace {

// A text of the door's drawn on a screen from its cursor: its characters as cells, in the
// colours its markup gives them (coloured) or in the screen's own. A text with control
// characters in it is read as a terminal reads it.
void DrawMarked(VirtualScreen& screen, const MarkedText& marked, bool coloured) {
  const std::string& bytes = coloured ? marked.colored : marked.plain;
  const bool controls = std::any_of(marked.plain.begin(), marked.plain.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  if (controls) {
    screen.Write(bytes);
    return;
  }
  if (!coloured) {
    for (const char ch : marked.plain) screen.Put(static_cast<std::uint8_t>(ch));
    return;
  }
  for (const MarkedPiece& piece : marked.pieces) {
    if (piece.colour) {
      PaintWith(screen, piece);
    } else {
      screen.Put(static_cast<std::uint8_t>(piece.ch));
    }
  }
}

}  // namespace

void DisplayText(Kit& kit, std::string_view text, const TextOptions& o) {
  if (o.row != 0) kit.output.CursorRow = o.row;
  if (o.col != 0) kit.output.CursorColumn = o.col;

  const std::string cased = ChangeCase(text, o.letter_case);
  const MarkedText marked =
      ApplyColorCodes(cased, o.fg, o.bg, o.blink, o.codes, kit.caller.ColorOn);
  const std::string& plain = marked.plain;

  kit.output.CursorRow = std::clamp(kit.output.CursorRow, 1, kLastDoorRow);
  kit.output.CursorColumn = std::clamp(kit.output.CursorColumn, 1, kScreenColumns);
  if (o.center && plain.size() <= kScreenColumns) {
    const int spare = kScreenColumns - static_cast<int>(plain.size());
    kit.output.CursorColumn = spare <= 1 ? 1 : spare / 2;
  }

  // The text's cells on both screens from the door's position: an ANSI caller's in the colours
  // of its markup (with colour on), and then both screens back to plain colours; the writer
  // turns the caller's into what the caller's terminal takes.
  const bool ansi = kit.caller.AnsiGraphics;
  const bool coloured = ansi && kit.caller.ColorOn;
  VirtualScreen& local = kit.console.Screen();
  local.MoveCursor(kit.output.CursorRow, kit.output.CursorColumn);
  DrawMarked(local, marked, coloured);
  if (ansi) local.SetAttribute(MakeAttribute(7, 0));

  if (!kit.caller.IsLocal) {
    VirtualScreen& caller = CallerModel(kit);
    caller.MoveCursor(kit.output.CursorRow, kit.output.CursorColumn);
    if (!ansi) caller.SetAttribute(MakeAttribute(7, 0));
    DrawMarked(caller, marked, coloured);
    if (ansi) caller.SetAttribute(MakeAttribute(7, 0));
    if (o.bell) caller.Write("\a");
  }

  kit.output.CursorColumn =
      std::min<int>(kScreenColumns, kit.output.CursorColumn + static_cast<int>(plain.size()));
  if (o.newline) NewLine(kit, 1);
  kit.console.Screen().SetAttribute(MakeAttribute(15, 0));
}

void NewLine(Kit& kit, int count) {
  for (int i = 0; i < count; ++i) {
    // Both screens scroll the door's rows at the last of them, so that what the door writes
    // on that row next stands below what it wrote there before.
    kit.console.Write(kCrLf);
    if (!kit.caller.IsLocal) CallerModel(kit).Write(kCrLf);
    kit.output.CursorRow = std::min(kit.output.CursorRow + 1, kLastDoorRow);
  }
  if (count >= 1) kit.output.CursorColumn = 1;
}

int ClearScreen(Kit& kit, int background) {
  kit.output.CursorRow = kit.output.CursorColumn = 1;
  background = NormaliseBackground(background);
  const MarkedPiece pair = ColourChange(kit.caller.ColorOn, 15, background);
  if (AnsiCaller(kit)) {
    VirtualScreen& caller = CallerModel(kit);
    PaintWith(caller, pair);
    caller.ClearWindow();
  } else if (!kit.caller.IsLocal) {
    VirtualScreen& caller = CallerModel(kit);
    caller.SetAttribute(MakeAttribute(7, 0));
    caller.ClearWindow();
  }
  VirtualScreen& screen = kit.console.Screen();
  screen.MoveCursor(1, 1);
  if (kit.caller.AnsiGraphics) {
    PaintWith(screen, pair);
    screen.ClearWindow();
    kit.console.Write(kCrLf);
  } else {
    screen.ClearWindow();
  }
  UpdateStatus(kit);
  return background;
}

namespace {

// The erase of ClearLine (to the end of the row when length is below 0) and ClearSpan (length
// blanks): positions both cursors at (row, column), erases, and makes that the kit's position.
void EraseAt(Kit& kit, int row, int column, int background, int length) {
  const MarkedPiece pair = ColourChange(kit.caller.ColorOn, 15, background);
  // To the end of the row, or length blanks from the cursor on; the local copy gets no line
  // end: at row 23 it would scroll the door's area.
  const auto erase = [&](VirtualScreen& screen) {
    PaintWith(screen, pair);
    if (length < 0) {
      for (int c = screen.CursorColumn(); c <= VirtualScreen::kCols; ++c) {
        screen.PutCell(screen.CursorRow(), c, {' ', screen.Attribute()});
      }
    } else {
      for (int n = 0; n < length; ++n) screen.Put(' ');
    }
  };
  kit.console.Screen().MoveCursor(row, column);
  erase(kit.console.Screen());
  if (!kit.caller.IsLocal) {
    DisplayText(kit, "", {.row = row, .col = column});
    // A plain terminal is shown no erase; its screen still knows it.
    erase(CallerModel(kit));
  }
  DisplayText(kit, "", {.row = kit.output.CursorRow, .col = kit.output.CursorColumn});
  kit.console.Screen().MoveCursor(kit.output.CursorRow, kit.output.CursorColumn);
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
