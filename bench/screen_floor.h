// The fewest bytes an ANSI encoder can bring a terminal from one screen to another with, as a
// yardstick for the door's writer. The encoder it stands for writes the rows top to bottom and
// each row left to right, and may use: printable characters (a cell each, the cells between
// two changes written again included), CR, LF, BS, the four relative moves and a position,
// autowrap after the last column, an erase to the end of the row, a clear of the screen, line
// feeds at the bottom row that scroll it, the shortest colour change of SGR 0, 1, 5, 30-37 and
// 40-47, and the cursor left where the screen has it. After the last column only a character
// or a position is safe: terminals differ in where the cursor then stands. The answer is the
// exact optimum over those encoders (a dynamic programme over columns, colours and erases), so
// a writer that beats it does something no terminal can be relied on to take.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <vector>

#include "doorkit/console/virtual_screen.h"

namespace gramble::bench {
namespace floor_detail {

constexpr int kRows = VirtualScreen::kRows;
constexpr int kCols = VirtualScreen::kCols;
constexpr int kNever = INT_MAX / 4;
// Column kWrap: the last column was just written and the next character goes to the next row.
constexpr int kWrap = kCols + 1;

inline int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }
inline int CsiBytes(int n) { return n == 1 ? 3 : 3 + Digits(n); }
inline int PositionBytes(int row, int col) {
  if (row == 1 && col == 1) return 3;
  return col == 1 ? 3 + Digits(row) : 4 + Digits(row) + Digits(col);
}
inline int AcrossBytes(int from, int to) {
  if (from == to) return 0;
  int best = to > from ? CsiBytes(to - from) : std::min(from - to, CsiBytes(from - to));
  return std::min(best, 1 + (to == 1 ? 0 : CsiBytes(to - 1)));
}
// Line feeds do not scroll above the last row.
inline int DownBytes(int from, int to) {
  if (from == to) return 0;
  return to > from ? std::min(to - from, CsiBytes(to - from)) : CsiBytes(from - to);
}
// From a known cursor (row 0: not known) to (row, col).
inline int MoveBytes(int from_row, int from_col, int row, int col) {
  if (from_row == row && from_col == col) return 0;
  const int position = PositionBytes(row, col);
  if (from_row == 0 || from_col == kWrap) return position;
  return std::min(position, DownBytes(from_row, row) + AcrossBytes(from_col, col));
}

// The shortest SGR from attribute from (-1: not known) to to; bright and blink go off only by
// a reset.
inline int ColourBytes(int from, int to) {
  if (from == to) return 0;
  auto with = [&](int base) {
    int bytes = 0, count = 0;
    auto add = [&](int digits) {
      bytes += digits;
      ++count;
    };
    if (base < 0) add(1);
    const int b = base < 0 ? 0x07 : base;
    if ((to & 0x08) && !(b & 0x08)) add(1);
    if ((to & 0x80) && !(b & 0x80)) add(1);
    if ((to & 0x07) != (b & 0x07)) add(2);
    if ((to & 0x70) != (b & 0x70)) add(2);
    return count == 0 ? 0 : 3 + bytes + count - 1;
  };
  const int reset = with(-1);
  if (from < 0 || ((from & 0x08) && !(to & 0x08)) || ((from & 0x80) && !(to & 0x80))) {
    return reset;
  }
  return std::min(reset, with(from));
}

// A cell as it looks: a blank shows its background and blink only.
inline Cell Look(Cell cell) {
  if (cell.ch == ' ') cell.attr &= 0xF0;
  return cell;
}

// The terminal as the encoder starts on it.
struct Start {
  std::array<Cell, kRows * kCols> cells{};
  int row = 0;  // 0: not known
  int col = 0;  // kWrap: waiting to wrap
  int attr = -1;
  int cost = 0;
};

class Floor {
 public:
  Floor(const VirtualScreen& after) : after_(after) {
    std::vector<int> base = {0x07};
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kCols; ++c) {
        const Cell cell = after.At(r, c);
        if (cell.ch == ' ') {
          AddOnce(blanks_, cell.attr & 0xF0);
        } else {
          AddOnce(base, cell.attr);
        }
      }
    }
    attrs_ = base;
    for (int a : base) {
      for (int b : blanks_) AddOnce(attrs_, (a & 0x0F) | b);
    }
  }

  // The cost from start to after, the colour and cursor included.
  int From(const Start& start) {
    AddOnce(attrs_, start.attr);
    const int k = static_cast<int>(attrs_.size());
    const int unknown_attr = IndexOf(start.attr);
    // Out[col][attr] on row out_row: the cost with every row up to it done.
    std::vector<int> out((kWrap + 1) * k, kNever);
    int out_row = start.row;
    out[Slot(start.row == 0 ? 1 : start.col, unknown_attr)] = start.cost;
    for (int r = 1; r <= kRows; ++r) {
      bool any = false;
      for (int c = 1; c <= kCols && !any; ++c) any = Needed(start, r, c, -1);
      if (!any) continue;
      out = Row(start, r, Enter(out, out_row, r), out_row == r - 1 ? Wrapped(out) : Nothing());
      out_row = r;
    }
    const int row = after_.CursorRow(), col = after_.CursorColumn();
    int best = kNever;
    for (int c = 1; c <= kWrap; ++c) {
      for (int a = 0; a < k; ++a) {
        const int cost = out[Slot(c, a)];
        if (cost >= kNever) continue;
        const bool there = c == kWrap && out_row == row && col == kCols && after_.PendingWrap();
        const int move = there ? 0 : MoveBytes(out_row, c, row, col);
        best = std::min(best, cost + move);
      }
    }
    return best;
  }

  const std::vector<int>& Attributes() const { return attrs_; }
  const std::vector<int>& Blanks() const { return blanks_; }

 private:
  static void AddOnce(std::vector<int>& v, int x) {
    if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
  }
  int IndexOf(int attr) const {
    return static_cast<int>(std::find(attrs_.begin(), attrs_.end(), attr) - attrs_.begin());
  }
  std::size_t Slot(int col, int a) const {
    return static_cast<std::size_t>(col) * attrs_.size() + static_cast<std::size_t>(a);
  }
  std::vector<int> Nothing() const { return std::vector<int>(attrs_.size(), kNever); }
  std::vector<int> Wrapped(const std::vector<int>& out) const {
    std::vector<int> wrapped(attrs_.size());
    for (std::size_t a = 0; a < attrs_.size(); ++a) wrapped[a] = out[Slot(kWrap, int(a))];
    return wrapped;
  }

  // Cell (r, c) must be written; erased: the row was erased from before c in that look.
  bool Needed(const Start& start, int r, int c, int erased) const {
    const Cell want = Look(after_.At(r, c));
    const Cell has = erased >= 0
                         ? Cell{' ', static_cast<std::uint8_t>(erased)}
                         : Look(start.cells[static_cast<std::size_t>((r - 1) * kCols + c - 1)]);
    return !(want == has);
  }

  // The costs of standing at each column of row r, from the states of row from_row.
  std::vector<int> Enter(const std::vector<int>& out, int from_row, int r) const {
    const int k = static_cast<int>(attrs_.size());
    std::vector<int> in((kWrap + 1) * k, kNever);
    for (int p = 1; p <= kWrap; ++p) {
      for (int a = 0; a < k; ++a) {
        const int cost = out[Slot(p, a)];
        if (cost >= kNever) continue;
        for (int q = 1; q <= kCols; ++q) {
          const int total = cost + MoveBytes(from_row, p, r, q);
          int& slot = in[Slot(q, a)];
          slot = std::min(slot, total);
        }
      }
    }
    return in;
  }

  // One row: writes, jumps and at most one erase to its end, left to right.
  std::vector<int> Row(const Start& start, int r, const std::vector<int>& in,
                       const std::vector<int>& wrapped) const {
    const int k = static_cast<int>(attrs_.size());
    const int modes = static_cast<int>(blanks_.size()) + 1;  // 0: not erased
    auto erased_look = [&](int m) {
      return m == 0 ? -1 : blanks_[static_cast<std::size_t>(m - 1)];
    };
    // needed[m][c], and next[m][c]: the first needed column from c on (kWrap: none).
    std::vector<std::array<bool, kWrap + 1>> needed(static_cast<std::size_t>(modes));
    std::vector<std::array<int, kWrap + 2>> next(static_cast<std::size_t>(modes));
    for (int m = 0; m < modes; ++m) {
      auto& n = next[static_cast<std::size_t>(m)];
      n[kWrap] = n[kWrap + 1] = kWrap;
      for (int c = kCols; c >= 1; --c) {
        needed[std::size_t(m)][std::size_t(c)] = Needed(start, r, c, erased_look(m));
        n[std::size_t(c)] = needed[std::size_t(m)][std::size_t(c)] ? c : n[std::size_t(c + 1)];
      }
    }
    auto at = [&](int c, int a, int m) {
      return static_cast<std::size_t>((c * k + a) * modes + m);
    };
    std::vector<int> d(static_cast<std::size_t>((kWrap + 1) * k * modes), kNever);
    // The row is entered no later than its first change.
    for (int q = 1; q <= std::min(next[0][1], kCols); ++q) {
      for (int a = 0; a < k; ++a) d[at(q, a, 0)] = in[Slot(q, a)];
    }
    std::vector<int> out((kWrap + 1) * k, kNever);
    auto write = [&](int c, int a, int cost, int m) {
      const Cell want = after_.At(r, c);
      for (int b = 0; b < k; ++b) {
        const int attr = attrs_[std::size_t(b)];
        if (attr < 0) continue;
        const bool fits = want.ch == ' ' ? (attr & 0xF0) == (want.attr & 0xF0) : attr == want.attr;
        if (!fits) continue;
        const int a_from = a < 0 ? -1 : attrs_[std::size_t(a)];
        int& slot = d[at(c + 1, b, m)];
        slot = std::min(slot, cost + ColourBytes(a_from, attr) + 1);
      }
    };
    // Autowrap from the row above lands on the first column, for a character only.
    for (int a = 0; a < k; ++a) {
      if (wrapped[std::size_t(a)] < kNever) write(1, a, wrapped[std::size_t(a)], 0);
    }
    for (int c = 1; c <= kWrap; ++c) {
      // The erase, done where the cursor stands.
      if (c <= kCols) {
        for (int a = 0; a < k; ++a) {
          const int cost = d[at(c, a, 0)];
          if (cost >= kNever) continue;
          for (int b = 0; b < k; ++b) {
            const int attr = attrs_[std::size_t(b)];
            if (attr < 0) continue;
            for (int m = 1; m < modes; ++m) {
              if ((attr & 0xF0) != erased_look(m)) continue;
              int& slot = d[at(c, b, m)];
              slot = std::min(slot, cost + ColourBytes(attrs_[std::size_t(a)], attr) + 3);
            }
          }
        }
      }
      for (int a = 0; a < k; ++a) {
        for (int m = 0; m < modes; ++m) {
          const int cost = d[at(c, a, m)];
          if (cost >= kNever) continue;
          const int n = next[std::size_t(m)][std::size_t(c)];
          if (n == kWrap || c == kWrap) {
            int& slot = out[Slot(c, a)];
            slot = std::min(slot, cost);
          }
          if (c == kWrap) continue;
          write(c, a, cost, m);
          for (int c2 = c + 1; c2 <= std::min(n, kCols); ++c2) {
            int& slot = d[at(c2, a, m)];
            slot = std::min(slot, cost + AcrossBytes(c, c2));
          }
        }
      }
    }
    return out;
  }

  const VirtualScreen& after_;
  std::vector<int> attrs_;
  std::vector<int> blanks_;
};

}  // namespace floor_detail

// The floor from before, as the terminal shows it (cursor and colour too), to after. With
// before_known false nothing of the terminal is known: it must be cleared first.
inline std::size_t FloorBytes(const VirtualScreen& before, const VirtualScreen& after,
                              bool before_known) {
  using namespace floor_detail;
  Floor floor(after);
  const int bells = std::max(0, after.Bells() - before.Bells());
  Start known;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      known.cells[static_cast<std::size_t>((r - 1) * kCols + c - 1)] = before.At(r, c);
    }
  }
  known.row = before.CursorRow();
  known.col = before.PendingWrap() ? kWrap : before.CursorColumn();
  known.attr = before.Attribute();

  int best = kNever;
  if (before_known) best = floor.From(known);
  // A clear first, in the colour of any blank the screen shows.
  for (int look : floor.Blanks()) {
    for (int attr : std::vector<int>(floor.Attributes())) {
      if (attr < 0 || (attr & 0xF0) != look) continue;
      Start cleared;
      cleared.cells.fill({' ', static_cast<std::uint8_t>(look)});
      cleared.attr = attr;
      cleared.cost = ColourBytes(before_known ? known.attr : -1, attr) + 4;
      if (cleared.cost < best) best = std::min(best, floor.From(cleared));
    }
  }
  if (!before_known) return static_cast<std::size_t>(best + bells);
  // Line feeds at the bottom row first, scrolling the screen up by n rows.
  for (int n = 1; n < kRows; ++n) {
    Start scrolled = known;
    const int col = known.col == kWrap ? 1 : known.col;
    scrolled.cost =
        (known.col == kWrap ? PositionBytes(kRows, 1) : DownBytes(known.row, kRows)) + n;
    std::copy(known.cells.begin() + n * kCols, known.cells.end(), scrolled.cells.begin());
    std::fill(scrolled.cells.end() - n * kCols, scrolled.cells.end(),
              Cell{' ', static_cast<std::uint8_t>(known.attr & 0xF0)});
    scrolled.row = kRows;
    scrolled.col = col;
    // Every cell that still differs costs at least its byte.
    int differing = 0;
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kCols; ++c) {
        const std::size_t i = static_cast<std::size_t>((r - 1) * kCols + c - 1);
        differing += Look(scrolled.cells[i]) == Look(after.At(r, c)) ? 0 : 1;
      }
    }
    if (scrolled.cost + differing < best) best = std::min(best, floor.From(scrolled));
  }
  return static_cast<std::size_t>(best + bells);
}

}  // namespace gramble::bench
