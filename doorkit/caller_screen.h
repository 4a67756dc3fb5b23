// What an ANSI caller's terminal already holds, as far as the door can know it, and the bytes
// that bring it up to date. The kit's routines compose the full sequences of every call (a
// position, a complete colour pair and a reset around every text, a colour before every erase)
// and hand them here; what reaches the line is only what changes the caller's screen, which
// ends up the same cell for cell, and the cursor where the full sequences leave it whenever
// the door waits.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/console/console.h"

namespace gramble {

// The caller's terminal as the door knows it. Forgotten at the session's start, after output
// the door did not compose (a file, a text with control characters) and after a reset of the
// line: the next output is then sent in full.
struct CallerScreenState {
  static constexpr int kRows = 23;  // the door's rows; the door never positions below them
  static constexpr int kCols = 80;
  static constexpr int kUnknown = -1;

  // The terminal's cursor and colour (a PC attribute).
  int row = kUnknown;
  int col = kUnknown;
  int attr = kUnknown;
  // Where the full sequences leave the cursor and which colour they leave on. The bytes that
  // put them there are sent only when something depends on them: a wait for the caller, a line
  // end, output sent as it is. kUnknown: the terminal decides, as it did with the full
  // sequences (after a write into the last column, a scroll).
  int due_row = kUnknown;
  int due_col = kUnknown;
  int due_attr = kUnknown;
  // The door's rows, and which of their cells are known.
  std::array<Cell, kRows * kCols> cells{};
  std::bitset<kRows * kCols> known;
  // Rows 24 and 25 hold only blanks in this attribute since the last clear.
  int below_blank_attr = kUnknown;
  // An erase to the end of a row, sent with the next output: a text that follows it on that
  // row goes over what the terminal still shows, so the text is not erased and written again.
  int erase_row = kUnknown;
  int erase_col = kUnknown;
  int erase_attr = kUnknown;

  void Forget();
};

// Text at (row, column): composed is what the full sequence writes after its position, text
// bytes and colour sequences (ESC [ ... m), its colours read from the colour the full
// sequences have on. The text itself holds no control character. False, with nothing done,
// when the text does not end in its row: it is then sent as it is.
bool CallerText(CallerScreenState& s, std::string& out, int row, int column,
                std::string_view composed);
// The erase from (row, column) to the end of the row, in the colour of pair (a colour
// sequence); the cursor is left at (row, column).
void CallerEraseLine(CallerScreenState& s, std::string& out, int row, int column,
                     std::string_view pair);
// length blanks from (row, column) in the colour of pair; the cursor is left at (row, column).
void CallerEraseSpan(CallerScreenState& s, std::string& out, int row, int column, int length,
                     std::string_view pair);
// The whole screen cleared in the colour of pair.
void CallerClear(CallerScreenState& s, std::string& out, std::string_view pair);
// count line ends (CR LF) in a row; with ending, the terminal is left as the full sequences
// leave it, cursor and colour, for whoever writes to it next.
void CallerLineEnds(CallerScreenState& s, std::string& out, int count, bool ending);
// The line editor's rub-out: back one column, a blank, back again.
void CallerRubOut(CallerScreenState& s, std::string& out);
// Bytes the door did not compose, or composed with a position of their own (positioned): sent
// as they are, with the cursor (unless positioned) and the colour first where the full
// sequences had them. What the terminal holds afterwards is not known.
void CallerAsIs(CallerScreenState& s, std::string& out, std::string_view bytes, bool positioned);
// The cursor where the full sequences leave it, before the door waits for the caller.
void CallerSettleCursor(CallerScreenState& s, std::string& out);

}  // namespace gramble
