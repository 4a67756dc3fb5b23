// The caller's screen kept up to date with the fewest bytes. Every change is worked out as
// cells first, from the full sequence the kit composed; then only the cells the terminal does
// not hold yet are written, each run after the shortest cursor move, each colour change as the
// shortest colour sequence. The sequences used are those of the ANSI terminals that BBS callers
// use: CUP, the four relative moves, CR, LF and BS, SGR 0, 1, 5, 30-37, 40-47, EL and ED.
#include "doorkit/caller_screen.h"

#include <algorithm>
#include <vector>

namespace gramble {
namespace {

using State = CallerScreenState;
constexpr int kUnknown = CallerScreenState::kUnknown;
constexpr int kRows = CallerScreenState::kRows;
constexpr int kCols = CallerScreenState::kCols;
// What ESC [ 0 m leaves on: light grey on black.
constexpr int kResetAttribute = 0x07;

std::size_t Index(int row, int col) {
  return static_cast<std::size_t>((row - 1) * kCols + col - 1);
}

// Two cells look the same: the same character, and the same colours where they show. A
// blank shows only its background and blink, never its foreground.
bool LooksSame(Cell a, Cell b) {
  if (a.ch != b.ch) return false;
  return a.ch == ' ' ? (a.attr & 0xF0) == (b.attr & 0xF0) : a.attr == b.attr;
}

// The terminal is known to show what cell shows, at (row, col).
bool Holds(const State& s, int row, int col, Cell cell) {
  const std::size_t i = Index(row, col);
  return s.known[i] && LooksSame(s.cells[i], cell);
}

// The attribute after the colour sequence params (what stands between ESC [ and m), read as
// the kit's own screen reads it. A colour not known counts as the reset one.
int ApplySgr(int attr, std::string_view params) {
  if (attr == kUnknown || params.empty()) attr = kResetAttribute;
  std::size_t at = 0;
  while (at <= params.size()) {
    const std::size_t end = std::min(params.find(';', at), params.size());
    int p = 0;
    for (std::size_t i = at; i < end; ++i) p = std::min(p * 10 + (params[i] - '0'), 999);
    if (p == 0) {
      attr = kResetAttribute;
    } else if (p == 1) {
      attr |= 0x08;
    } else if (p == 5) {
      attr |= 0x80;
    } else if (p >= 30 && p <= 37) {
      attr = (attr & ~0x07) | kPcAnsiColor[p - 30];
    } else if (p >= 40 && p <= 47) {
      attr = (attr & ~0x70) | (kPcAnsiColor[p - 40] << 4);
    }
    at = end + 1;
  }
  return attr;
}

// The cells that composed writes and the colour it leaves on, from the colour attr.
std::vector<Cell> ComposedCells(std::string_view composed, int& attr) {
  std::vector<Cell> cells;
  if (attr == kUnknown) attr = kResetAttribute;
  for (std::size_t i = 0; i < composed.size(); ++i) {
    if (composed[i] == '\x1b' && i + 1 < composed.size() && composed[i + 1] == '[') {
      const std::size_t m = composed.find('m', i + 2);
      if (m == std::string_view::npos) break;
      attr = ApplySgr(attr, composed.substr(i + 2, m - i - 2));
      i = m;
      continue;
    }
    cells.push_back({static_cast<std::uint8_t>(composed[i]), static_cast<std::uint8_t>(attr)});
  }
  return cells;
}

std::string Csi(int n, char final) {
  return n == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
}

std::string AbsoluteMove(int row, int col) {
  if (row == 1 && col == 1) return "\x1b[H";
  std::string move = "\x1b[" + std::to_string(row);
  if (col != 1) move += ";" + std::to_string(col);
  return move + "H";
}

// From column from to column to on the same row.
std::string AcrossTheRow(int from, int to) {
  if (from == to) return "";
  std::string best = to > from ? Csi(to - from, 'C') : from - to == 1 ? "\b" : Csi(from - to, 'D');
  const std::string back_and_on = to == 1 ? "\r" : "\r" + Csi(to - 1, 'C');
  return back_and_on.size() < best.size() ? back_and_on : best;
}

std::string ShortestMove(const State& s, int row, int col) {
  if (s.row == row && s.col == col) return "";
  std::string best = AbsoluteMove(row, col);
  if (s.row == kUnknown || s.col == kUnknown) return best;
  auto consider = [&](const std::string& move) {
    if (move.size() < best.size()) best = move;
  };
  if (row == s.row) {
    consider(AcrossTheRow(s.col, col));
  } else if (row > s.row) {
    consider(Csi(row - s.row, 'B') + AcrossTheRow(s.col, col));
    // The door's rows end above the bottom of any terminal, so this line feed never scrolls.
    if (row == s.row + 1) consider("\r\n" + AcrossTheRow(1, col));
  } else {
    consider(Csi(s.row - row, 'A') + AcrossTheRow(s.col, col));
  }
  return best;
}

// Moves the terminal's cursor to (row, col); a few cells ahead on the row are written again
// instead when that is shorter and they look the same in the colour on.
void MoveTo(State& s, std::string& out, int row, int col) {
  const std::string move = ShortestMove(s, row, col);
  const int ahead = s.row == row && s.attr != kUnknown ? col - s.col : 0;
  bool again = ahead > 0 && static_cast<std::size_t>(ahead) <= move.size();
  for (int c = s.col; again && c < col; ++c) {
    const std::size_t i = Index(row, c);
    again = s.known[i] && LooksSame({s.cells[i].ch, static_cast<std::uint8_t>(s.attr)}, s.cells[i]);
  }
  if (again) {
    for (int c = s.col; c < col; ++c) {
      Cell& cell = s.cells[Index(row, c)];
      cell.attr = static_cast<std::uint8_t>(s.attr);
      out += static_cast<char>(cell.ch);
    }
  } else {
    out += move;
  }
  s.row = row;
  s.col = col;
}

// The shortest colour sequence from the terminal's colour to attr. Brightness and blink go
// only with a reset (0), which then has to set again what is not light grey on black.
void SetColour(State& s, std::string& out, int attr) {
  if (s.attr == attr) return;
  auto colour = [](int pc) { return std::to_string(kPcAnsiColor[pc & 7]); };
  std::string reset = "0";
  if (attr & 0x08) reset += ";1";
  if (attr & 0x80) reset += ";5";
  if ((attr & 0x07) != 7) reset += ";3" + colour(attr);
  if ((attr & 0x70) != 0) reset += ";4" + colour(attr >> 4);
  std::string best = reset;
  const bool keeps = s.attr != kUnknown && !((s.attr & 0x08) && !(attr & 0x08)) &&
                     !((s.attr & 0x80) && !(attr & 0x80));
  if (keeps) {
    std::string change;
    auto add = [&](const std::string& p) { change += (change.empty() ? "" : ";") + p; };
    if ((attr & 0x08) && !(s.attr & 0x08)) add("1");
    if ((attr & 0x80) && !(s.attr & 0x80)) add("5");
    if ((attr & 0x07) != (s.attr & 0x07)) add("3" + colour(attr));
    if ((attr & 0x70) != (s.attr & 0x70)) add("4" + colour(attr >> 4));
    if (change.size() <= best.size()) best = change;
  }
  out += "\x1b[" + best + "m";
  s.attr = attr;
}

// Writes the cell at the terminal's cursor, which is at (row, col): in the colour on when the
// cell looks the same in it.
void Put(State& s, std::string& out, int row, int col, Cell cell) {
  if (s.attr == kUnknown || !LooksSame({cell.ch, static_cast<std::uint8_t>(s.attr)}, cell)) {
    SetColour(s, out, cell.attr);
  }
  out += static_cast<char>(cell.ch);
  s.cells[Index(row, col)] = {cell.ch, static_cast<std::uint8_t>(s.attr)};
  s.known.set(Index(row, col));
  if (col == kCols) {
    // Terminals differ in what the cursor does after the last column.
    s.row = s.col = kUnknown;
  } else {
    s.col = col + 1;
  }
}

// Writes the cells from (row, col) on that the terminal does not show yet.
void WriteCells(State& s, std::string& out, int row, int col, const std::vector<Cell>& cells) {
  const int n = static_cast<int>(cells.size());
  std::vector<bool> needed(cells.size());
  for (int i = 0; i < n; ++i) needed[i] = !Holds(s, row, col + i, cells[i]);
  // What the cursor does after the last column is the terminal's own: the last cell is written
  // as the full sequence writes it.
  if (n > 0 && col + n - 1 == kCols) needed[n - 1] = true;
  int i = 0;
  while (i < n && !needed[i]) ++i;
  if (i == n) return;
  MoveTo(s, out, row, col + i);
  while (i < n) {
    if (needed[i]) {
      Put(s, out, row, col + i, cells[i]);
      ++i;
      continue;
    }
    int j = i;
    while (j < n && !needed[j]) ++j;
    if (j == n) break;
    MoveTo(s, out, row, col + j);
    i = j;
  }
}

// The first column from col on that does not show a blank of attr; kCols + 1 when none.
int FirstNotBlank(const State& s, int row, int col, int attr) {
  const Cell blank{' ', static_cast<std::uint8_t>(attr)};
  while (col <= kCols && Holds(s, row, col, blank)) ++col;
  return col;
}

// Erases from (row, col) to the end of the row in attr, from where the row stops being blank.
void EraseFrom(State& s, std::string& out, int row, int col, int attr) {
  const int first = FirstNotBlank(s, row, col, attr);
  if (first > kCols) return;
  MoveTo(s, out, row, first);
  SetColour(s, out, attr);
  out += "\x1b[K";
  for (int c = first; c <= kCols; ++c) {
    s.cells[Index(row, c)] = {' ', static_cast<std::uint8_t>(attr)};
    s.known.set(Index(row, c));
  }
}

// Sends the erase that waits for the next output.
void SendPendingErase(State& s, std::string& out) {
  if (s.erase_row == kUnknown) return;
  const int row = s.erase_row;
  s.erase_row = kUnknown;
  EraseFrom(s, out, row, s.erase_col, s.erase_attr);
}

// The terminal's colour and the one the full sequences have on are still known when nothing
// else is.
void ForgetAllButColour(State& s) {
  const int attr = s.attr;
  const int due_attr = s.due_attr;
  s.Forget();
  s.attr = attr;
  s.due_attr = due_attr;
}

void SettleColour(State& s, std::string& out) {
  if (s.due_attr != kUnknown) SetColour(s, out, s.due_attr);
}

// The background and blink the full sequences have on, which is all a blank shows.
void SettleBackground(State& s, std::string& out) {
  if (s.due_attr == kUnknown) return;
  if (s.attr == kUnknown || (s.attr & 0xF0) != (s.due_attr & 0xF0)) SetColour(s, out, s.due_attr);
}

}  // namespace

void CallerScreenState::Forget() { *this = CallerScreenState{}; }

bool CallerText(State& s, std::string& out, int row, int column, std::string_view composed) {
  int attr = s.due_attr;
  const std::vector<Cell> cells = ComposedCells(composed, attr);
  const int end = column + static_cast<int>(cells.size());
  if (end - 1 > kCols) return false;
  if (!cells.empty()) {
    if (s.erase_row == row) {
      // The row was erased just before: the text goes on what the terminal still shows, and
      // the erase only covers what is left of the row after it, unless something before the
      // text's end needs it.
      bool before_end = false;
      for (int c = s.erase_col; c < end && !before_end; ++c) {
        const bool in_text = c >= column;
        before_end = !in_text && !Holds(s, row, c, {' ', static_cast<std::uint8_t>(s.erase_attr)});
      }
      if (before_end) {
        SendPendingErase(s, out);
        WriteCells(s, out, row, column, cells);
      } else {
        s.erase_row = kUnknown;
        WriteCells(s, out, row, column, cells);
        EraseFrom(s, out, row, std::max(end, s.erase_col), s.erase_attr);
      }
    } else {
      SendPendingErase(s, out);
      WriteCells(s, out, row, column, cells);
    }
  }
  s.due_row = end > kCols ? kUnknown : row;
  s.due_col = end > kCols ? kUnknown : end;
  s.due_attr = kResetAttribute;  // every text ends with a reset
  return true;
}

void CallerEraseLine(State& s, std::string& out, int row, int column, std::string_view pair) {
  int attr = s.due_attr;
  ComposedCells(pair, attr);
  SendPendingErase(s, out);
  // Sent with the next output, which may put back some of what it erases.
  if (FirstNotBlank(s, row, column, attr) <= kCols) {
    s.erase_row = row;
    s.erase_col = column;
    s.erase_attr = attr;
  }
  s.due_row = row;
  s.due_col = column;
  s.due_attr = attr;
}

void CallerEraseSpan(State& s, std::string& out, int row, int column, int length,
                     std::string_view pair) {
  int attr = s.due_attr;
  ComposedCells(pair, attr);
  SendPendingErase(s, out);
  WriteCells(s, out, row, column,
             std::vector<Cell>(static_cast<std::size_t>(std::max(length, 0)),
                               Cell{' ', static_cast<std::uint8_t>(attr)}));
  s.due_row = row;
  s.due_col = column;
  s.due_attr = attr;
}

void CallerClear(State& s, std::string& out, std::string_view pair) {
  int attr = s.due_attr;
  ComposedCells(pair, attr);
  const Cell blank{' ', static_cast<std::uint8_t>(attr)};
  bool blank_already = s.below_blank_attr == attr;
  for (int r = 1; r <= kRows && blank_already; ++r) {
    for (int c = 1; c <= kCols && blank_already; ++c) blank_already = Holds(s, r, c, blank);
  }
  s.erase_row = kUnknown;  // the clear covers it
  if (!blank_already) {
    SetColour(s, out, attr);
    out += "\x1b[2J";
    s.cells.fill(blank);
    s.known.set();
    s.below_blank_attr = attr;
    // Some terminals home the cursor on a clear, some leave it.
    s.row = s.col = kUnknown;
  }
  s.due_row = s.due_col = 1;
  s.due_attr = attr;
}

void CallerLineEnds(State& s, std::string& out, int count, bool ending) {
  if (count < 1) return;
  if (count == 1 && s.due_row != kUnknown && s.due_row < kRows) {
    s.due_row += 1;
    s.due_col = 1;
    if (ending) {
      CallerSettleCursor(s, out);
      SettleColour(s, out);
    }
    return;
  }
  // Line ends that may scroll: sent as they are, from where the full sequences had the cursor
  // and in their background, which a scroll gives the new row.
  CallerSettleCursor(s, out);
  if (ending) {
    SettleColour(s, out);
  } else {
    SettleBackground(s, out);
  }
  for (int i = 0; i < count; ++i) out += "\r\n";
  if (s.due_row != kUnknown && s.due_row + count <= kRows) {
    s.row = s.due_row = s.due_row + count;
    s.col = s.due_col = 1;
    return;
  }
  ForgetAllButColour(s);
}

void CallerRubOut(State& s, std::string& out) {
  SendPendingErase(s, out);
  if (s.due_row == kUnknown) {
    SettleBackground(s, out);
    out += "\b \b";
    ForgetAllButColour(s);
    return;
  }
  // Back one column (none from the first), a blank in the colour on, and back onto it.
  const int col = std::max(1, s.due_col - 1);
  const int attr = s.due_attr == kUnknown ? kResetAttribute : s.due_attr;
  WriteCells(s, out, s.due_row, col, {Cell{' ', static_cast<std::uint8_t>(attr)}});
  s.due_col = col;
}

void CallerAsIs(State& s, std::string& out, std::string_view bytes, bool positioned) {
  SendPendingErase(s, out);
  if (!positioned) CallerSettleCursor(s, out);
  SettleColour(s, out);
  out += bytes;
  s.Forget();
}

void CallerSettleCursor(State& s, std::string& out) {
  SendPendingErase(s, out);
  if (s.due_row != kUnknown) MoveTo(s, out, s.due_row, s.due_col);
}

}  // namespace gramble
