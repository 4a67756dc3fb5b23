// The terminal brought up to date with a screen of cells. Every frame is the difference
// between what the terminal is known to show and what the screen shows: the cells that differ,
// each run reached by the shortest move (CR, LF, BS, the four relative moves, a position, or
// the cells between written again), each colour change the shortest colour sequence, a row's
// end erased where that is shorter, the whole screen cleared where that is shorter, and the
// cursor left where the screen has it. The sequences are those every ANSI terminal of BBS
// callers and every xterm-like terminal takes: CUP, CUU/CUD/CUF/CUB, SGR 0, 1, 5, 30-37,
// 40-47 (and 90-97 for the latter), EL and ED. A plain terminal is written as text.
#include "doorkit/console/screen_writer.h"
#include "base/cp437.h"

#include <algorithm>

namespace gramble {
namespace {

using Seen = ScreenWriter::Seen;
constexpr int kRows = ScreenWriter::kRows;
constexpr int kCols = ScreenWriter::kCols;
// What ESC [ 0 m leaves on: light grey on black.
constexpr int kResetAttribute = 0x07;
// A frame that changes more cells than this is also tried as a clear and the cells that are
// not blank (as is one that changes more cells than a clear would leave to draw).
constexpr int kClearWorthTrying = 80;
// The most line ends a plain terminal gets between two texts.
constexpr int kMostPlainLineEnds = 2;

std::size_t Index(int row, int col) {
  return static_cast<std::size_t>((row - 1) * kCols + col - 1);
}

// Two cells look the same: the same character, and the same colours where they show. A blank
// shows only its background and blink, never its foreground.
bool LooksSame(Cell a, Cell b) {
  if (a.ch != b.ch) return false;
  return a.ch == ' ' ? (a.attr & 0xF0) == (b.attr & 0xF0) : a.attr == b.attr;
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

// The bytes that turn the screen's cells into a terminal's.
class Encoder {
 public:
  Encoder(const ScreenProfile& profile, Seen& seen, std::string& out)
      : profile_(profile), s_(seen), out_(out) {}

  std::string Character(std::uint8_t ch) const {
    switch (profile_.charset) {
      case ScreenProfile::Charset::kUtf8:
        return std::string(Cp437ToUtf8(ch));
      case ScreenProfile::Charset::kAscii:
        return std::string(1, Cp437ToAscii(ch));
      case ScreenProfile::Charset::kCp437:
        break;
    }
    return std::string(1, static_cast<char>(ch));
  }

  // Moves the cursor to (row, col): the shortest move, or the cells before it written again
  // (from the cursor on its row, or from the row's start) when they look the same in the
  // colour on and that is shorter.
  void MoveTo(int row, int col) {
    if (s_.row == row && s_.col == col) return;
    std::string best = ShortestMove(row, col);
    int again_from = 0;
    // landing brings the cursor to (row, from); the cells from there to col are written again.
    auto try_again = [&](const std::string& landing, int from) {
      if (s_.attr < 0 || from < 1 || from >= col) return;
      std::string again = landing;
      for (int c = from; c < col; ++c) {
        const Cell cell = s_.cells[Index(row, c)];
        if (!s_.known[Index(row, c)] ||
            !LooksSame({cell.ch, static_cast<std::uint8_t>(s_.attr)}, cell)) {
          return;
        }
        again += Character(cell.ch);
        if (again.size() >= best.size()) return;
      }
      best = std::move(again);
      again_from = from;
    };
    if (s_.row == row) try_again("", s_.col);
    try_again(ShortestMove(row, 1), 1);
    for (int c = again_from; again_from > 0 && c < col; ++c) {
      s_.cells[Index(row, c)].attr = static_cast<std::uint8_t>(s_.attr);
    }
    out_ += best;
    s_.row = row;
    s_.col = col;
    s_.wrap_row = 0;
  }

  // The shortest colour sequence from the terminal's colour to attr.
  void SetColour(int attr) {
    if (s_.attr == attr) return;
    const bool ninety = profile_.bright == ScreenProfile::Bright::kNinety;
    auto ansi = [](int pc) { return std::to_string(kPcAnsiColor[pc & 7]); };
    auto foreground = [&](int a) {
      if (!ninety) return "3" + ansi(a);
      return std::to_string((a & 0x08 ? 90 : 30) + kPcAnsiColor[a & 7]);
    };
    std::string reset = "0";
    if (!ninety && (attr & 0x08)) reset += ";1";
    if (attr & 0x80) reset += ";5";
    if ((attr & 0x0F) != 7) {
      if (ninety || (attr & 0x07) != 7) reset += ";" + foreground(attr);
    }
    if ((attr & 0x70) != 0) reset += ";4" + ansi(attr >> 4);
    std::string best = reset;
    // Bold (as bright) and blink go off only with a reset.
    const bool keeps = s_.attr >= 0 && !((s_.attr & 0x80) && !(attr & 0x80)) &&
                       (ninety || !((s_.attr & 0x08) && !(attr & 0x08)));
    if (keeps) {
      std::string change;
      auto add = [&](const std::string& p) { change += (change.empty() ? "" : ";") + p; };
      if (!ninety && (attr & 0x08) && !(s_.attr & 0x08)) add("1");
      if ((attr & 0x80) && !(s_.attr & 0x80)) add("5");
      if (ninety ? (attr & 0x0F) != (s_.attr & 0x0F) : (attr & 0x07) != (s_.attr & 0x07)) {
        add(foreground(attr));
      }
      if ((attr & 0x70) != (s_.attr & 0x70)) add("4" + ansi(attr >> 4));
      if (change.size() <= best.size()) best = change;
    }
    out_ += "\x1b[" + best + "m";
    s_.attr = attr;
  }

  // Writes cell at the cursor, which is at (row, col): in the colour on when it looks the same.
  void Put(int row, int col, Cell cell) {
    if (s_.attr < 0 || !LooksSame({cell.ch, static_cast<std::uint8_t>(s_.attr)}, cell)) {
      SetColour(cell.attr);
    }
    out_ += Character(cell.ch);
    s_.cells[Index(row, col)] = {cell.ch, static_cast<std::uint8_t>(s_.attr)};
    s_.known.set(Index(row, col));
    if (col == kCols) {
      // Terminals differ in what the cursor does after the last column.
      s_.row = s_.col = 0;
      s_.wrap_row = row;
    } else {
      s_.col = col + 1;
      s_.wrap_row = 0;
    }
  }

  // Erases from the cursor, at (row, col), to the end of the row in the colour of blank.
  void EraseToEnd(int row, int col, int blank_attr) {
    if (s_.attr < 0 || (s_.attr & 0xF0) != (blank_attr & 0xF0)) SetColour(blank_attr);
    out_ += "\x1b[K";
    for (int c = col; c <= kCols; ++c) {
      s_.cells[Index(row, c)] = {' ', static_cast<std::uint8_t>(s_.attr)};
      s_.known.set(Index(row, c));
    }
  }

  // Clears the whole screen in the colour of blank.
  void Clear(int blank_attr) {
    if (s_.attr < 0 || (s_.attr & 0xF0) != (blank_attr & 0xF0)) SetColour(blank_attr);
    out_ += "\x1b[2J";
    s_.cells.fill({' ', static_cast<std::uint8_t>(s_.attr)});
    s_.known.set();
    // Some terminals home the cursor on a clear, some leave it.
    s_.row = s_.col = 0;
    s_.wrap_row = 0;
  }

 private:
  // From column from to column to on the same row.
  static std::string AcrossTheRow(int from, int to) {
    if (from == to) return "";
    std::string best = to > from        ? Csi(to - from, 'C')
                       : from - to == 1 ? "\b"
                                        : Csi(from - to, 'D');
    const std::string back_and_on = to == 1 ? "\r" : "\r" + Csi(to - 1, 'C');
    return back_and_on.size() < best.size() ? back_and_on : best;
  }

  std::string ShortestMove(int row, int col) const {
    std::string best = AbsoluteMove(row, col);
    if (s_.row == 0 || s_.col == 0) return best;
    auto consider = [&](const std::string& move) {
      if (move.size() < best.size()) best = move;
    };
    if (row == s_.row) {
      consider(AcrossTheRow(s_.col, col));
    } else if (row > s_.row) {
      consider(Csi(row - s_.row, 'B') + AcrossTheRow(s_.col, col));
      // A line feed above the last row moves down without scrolling.
      if (row == s_.row + 1) {
        consider("\r\n" + AcrossTheRow(1, col));
        consider("\n" + AcrossTheRow(s_.col, col));
      }
    } else {
      consider(Csi(s_.row - row, 'A') + AcrossTheRow(s_.col, col));
    }
    return best;
  }

  const ScreenProfile& profile_;
  Seen& s_;
  std::string& out_;
};

bool Needed(const Seen& s, const VirtualScreen& want, int row, int col) {
  const std::size_t i = Index(row, col);
  return !s.known[i] || !LooksSame(s.cells[i], want.At(row, col));
}

// Writes the cells of row that differ; with erase_from, the cells from there on by an erase
// to the end of the row instead (the screen's row is blank there).
void EncodeRow(const ScreenProfile& p, Seen& s, std::string& out, const VirtualScreen& want,
               int row, int erase_from) {
  Encoder e(p, s, out);
  const int last = erase_from > 0 ? erase_from - 1 : kCols;
  for (int c = 1; c <= last; ++c) {
    if (!Needed(s, want, row, c)) continue;
    e.MoveTo(row, c);
    e.Put(row, c, want.At(row, c));
  }
  if (erase_from <= 0) return;
  for (int c = erase_from; c <= kCols; ++c) {
    if (!Needed(s, want, row, c)) continue;
    e.MoveTo(row, c);
    e.EraseToEnd(row, c, want.At(row, kCols).attr);
    return;
  }
}

// Where the row's blank end begins (all blanks of one background and blink); 0 when the last
// cell is no blank.
int BlankEnd(const VirtualScreen& want, int row) {
  const Cell last = want.At(row, kCols);
  if (last.ch != ' ') return 0;
  int c = kCols;
  while (c > 1 && LooksSame(want.At(row, c - 1), last)) --c;
  return c;
}

// The rows of the screen that differ, each written the shorter way.
void EncodeRows(const ScreenProfile& p, Seen& s, std::string& out, const VirtualScreen& want) {
  for (int row = 1; row <= p.rows; ++row) {
    bool any = false;
    for (int c = 1; c <= kCols && !any; ++c) any = Needed(s, want, row, c);
    if (!any) continue;
    Seen written = s;
    std::string cells;
    EncodeRow(p, written, cells, want, row, 0);
    const int blank_end = BlankEnd(want, row);
    if (blank_end > 0) {
      Seen erased = s;
      std::string erase;
      EncodeRow(p, erased, erase, want, row, blank_end);
      if (erase.size() < cells.size()) {
        written = std::move(erased);
        cells = std::move(erase);
      }
      // The row erased from its first change on, then its texts written on the blank: what
      // stood between them goes without blanks sent.
      int first = 1;
      while (!Needed(s, want, row, first)) ++first;
      Seen blanked = s;
      std::string blank_first;
      Encoder e(p, blanked, blank_first);
      e.MoveTo(row, first);
      e.EraseToEnd(row, first, want.At(row, kCols).attr);
      EncodeRow(p, blanked, blank_first, want, row, 0);
      if (blank_first.size() < cells.size()) {
        written = std::move(blanked);
        cells = std::move(blank_first);
      }
    }
    s = std::move(written);
    out += cells;
  }
}

int ChangedCells(const Seen& s, const VirtualScreen& want, int rows) {
  int n = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int c = 1; c <= kCols; ++c) n += Needed(s, want, row, c) ? 1 : 0;
  }
  return n;
}

// The blank the screen is mostly cleared to: the colour of its last cell when that is a blank.
int ClearAttribute(const VirtualScreen& want) {
  const Cell last = want.At(kRows, kCols);
  return last.ch == ' ' ? last.attr : kResetAttribute;
}

// The cells a clear to attr leaves to draw: a frame that changes more cells than these is
// mostly taking things away, and a clear may be the cheaper way.
int CellsAfterClear(const VirtualScreen& want, int attr, int rows) {
  const Cell blank{' ', static_cast<std::uint8_t>(attr)};
  int n = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int c = 1; c <= kCols; ++c) n += LooksSame(blank, want.At(row, c)) ? 0 : 1;
  }
  return n;
}

}  // namespace

ScreenProfile CallerProfile(bool ansi, bool utf8) {
  ScreenProfile p;
  p.kind = ansi ? ScreenProfile::Kind::kAnsi : ScreenProfile::Kind::kPlain;
  p.bright = ScreenProfile::Bright::kBold;
  p.charset = !ansi  ? ScreenProfile::Charset::kAscii
              : utf8 ? ScreenProfile::Charset::kUtf8
                     : ScreenProfile::Charset::kCp437;
  p.follows_scroll = true;
  return p;
}

ScreenProfile MirrorProfile(bool utf8) {
  ScreenProfile p;
  p.kind = ScreenProfile::Kind::kAnsi;
  p.bright = ScreenProfile::Bright::kNinety;
  p.charset = utf8 ? ScreenProfile::Charset::kUtf8 : ScreenProfile::Charset::kAscii;
  p.one_ring = true;
  p.cursor_visibility = true;
  return p;
}

char PlainCharacter(std::uint8_t ch) {
  // Shades and blocks: a box's fill and the board's solid cells.
  if ((ch >= 176 && ch <= 178) || (ch >= 219 && ch <= 223)) return ' ';
  if (ch >= 179 && ch <= 218) {
    // The frame characters: verticals, horizontals, and the corners and joins between them.
    if (ch == 179 || ch == 186) return '|';
    if (ch == 196 || ch == 205) return '-';
    return '+';
  }
  const char c = Cp437ToAscii(ch);
  return c >= 32 && c < 127 ? c : ' ';
}

ScreenWriter::ScreenWriter(ScreenProfile profile, bool starts_blank)
    : profile_(profile), clear_owed_(starts_blank) {
  if (starts_blank) seen_.known.set();
}

void ScreenWriter::SetProfile(const ScreenProfile& profile) {
  if (profile == profile_) return;
  // A terminal whose height changed has redrawn or scrolled on its own: it is drawn anew.
  if (profile.rows != profile_.rows) {
    profile_ = profile;
    Forget();
    return;
  }
  const bool same_kind = profile.kind == profile_.kind;
  const bool same_charset = profile.charset == profile_.charset;
  profile_ = profile;
  // The cells went out as the other kind drew them, at places of its own: the text is kept.
  if (!same_kind) ForgetCursor();
  if (!same_charset) {
    // What went out in the other character set may show otherwise; plain ASCII shows the same.
    for (std::size_t i = 0; i < seen_.cells.size(); ++i) {
      const std::uint8_t ch = seen_.cells[i].ch;
      if (ch < 32 || ch >= 127) seen_.known.reset(i);
    }
  }
}

void ScreenWriter::Forget() {
  const int visible = seen_.visible;
  seen_ = Seen{};
  seen_.visible = profile_.cursor_visibility ? -1 : visible;
}

void ScreenWriter::ForgetCursor() {
  seen_.row = seen_.col = 0;
  seen_.wrap_row = 0;
  seen_.attr = -1;
}

void ScreenWriter::Attach(const VirtualScreen& screen) {
  Forget();
  Catch(screen);
}

void ScreenWriter::Catch(const VirtualScreen& screen) {
  seen_scrolls_ = screen.Scrolls();
  seen_clears_ = screen.Clears();
  seen_bells_ = screen.Bells();
}

void ScreenWriter::Frame(const VirtualScreen& screen, std::string& out, bool settle_colour) {
  if (clear_owed_ && screen.Clears() != seen_clears_) {
    clear_owed_ = false;
    Forget();
  }
  if (profile_.kind == ScreenProfile::Kind::kPlain) {
    PlainFrame(screen, out);
  } else {
    AnsiFrame(screen, out, settle_colour);
  }
  Catch(screen);
}

void ScreenWriter::FollowScroll(const VirtualScreen& screen, std::string& out) {
  const int scrolled = screen.Scrolls() - seen_scrolls_;
  if (!profile_.follows_scroll || scrolled <= 0 || scrolled >= kRows) return;
  if (screen.Clears() != seen_clears_ || seen_.known.none()) return;
  if (screen.WindowTop() != 1) return;
  // A window above the bottom scrolls as the whole terminal does while the rows below it
  // are blank on both.
  for (int row = screen.WindowBottom() + 1; row <= kRows; ++row) {
    for (int c = 1; c <= kCols; ++c) {
      const Cell want = screen.At(row, c);
      if (want.ch != ' ' || !LooksSame(seen_.cells[Index(row, c)], want) ||
          !seen_.known[Index(row, c)]) {
        return;
      }
    }
  }
  Encoder e(profile_, seen_, out);
  e.MoveTo(kRows, seen_.row == kRows && seen_.col > 0 ? seen_.col : 1);
  out.append(static_cast<std::size_t>(scrolled), '\n');
  const std::size_t shift = static_cast<std::size_t>(scrolled) * kCols;
  std::copy(seen_.cells.begin() + static_cast<std::ptrdiff_t>(shift), seen_.cells.end(),
            seen_.cells.begin());
  seen_.known >>= shift;
  for (std::size_t i = seen_.cells.size() - shift; i < seen_.cells.size(); ++i) {
    seen_.cells[i] = {' ', static_cast<std::uint8_t>(std::max(seen_.attr, 0))};
    seen_.known[i] = seen_.attr >= 0;
  }
}

void ScreenWriter::AnsiFrame(const VirtualScreen& screen, std::string& out, bool settle_colour) {
  FollowScroll(screen, out);

  std::string changes;
  Seen after = seen_;
  EncodeRows(profile_, after, changes, screen);
  // A terminal of which nothing is known is cleared first: it may be larger than the screen.
  const bool nothing_known = seen_.known.none();
  if (nothing_known) {
    changes.clear();
    after = seen_;
  }
  // While the terminal may still show what was there before the door, a clear would take away
  // what the door never drew: only a change of many cells is tried as one then.
  const int changed = nothing_known ? 0 : ChangedCells(seen_, screen, profile_.rows);
  if (nothing_known || changed > kClearWorthTrying ||
      (!clear_owed_ && changed > 0 &&
       changed > CellsAfterClear(screen, ClearAttribute(screen), profile_.rows))) {
    Seen cleared = seen_;
    std::string clear;
    Encoder(profile_, cleared, clear).Clear(ClearAttribute(screen));
    EncodeRows(profile_, cleared, clear, screen);
    if (nothing_known || clear.size() < changes.size()) {
      changes = std::move(clear);
      after = std::move(cleared);
    }
  }
  seen_ = std::move(after);
  out += changes;

  Encoder e(profile_, seen_, out);
  const int row = std::min(screen.CursorRow(), profile_.rows);
  const int col = screen.CursorColumn();
  // A cursor not known that the door has not moved since the last frame stays where the
  // terminal has it (where the BBS left it, before the door draws anything).
  const bool stays = seen_.row == 0 && changes.empty() && row == framed_row_ && col == framed_col_;
  if (!stays && !(screen.PendingWrap() && seen_.wrap_row == row)) e.MoveTo(row, col);
  framed_row_ = row;
  framed_col_ = col;
  // A colour never set stays the terminal's own.
  if (settle_colour && seen_.attr >= 0) e.SetColour(screen.Attribute());
  if (profile_.cursor_visibility) {
    const int visible = screen.CursorVisible() ? 1 : 0;
    if (seen_.visible != visible) out += visible ? "\x1b[?25h" : "\x1b[?25l";
    seen_.visible = visible;
  }
  const int bells = screen.Bells() - seen_bells_;
  if (bells > 0) out.append(profile_.one_ring ? 1 : static_cast<std::size_t>(bells), '\a');
}

// A plain terminal is a sheet that only goes down: a text on a later row starts on a new line,
// one further right on its row is reached with blanks, one placed earlier starts a new line;
// erases are not shown, a clear is a form feed.
void ScreenWriter::PlainFrame(const VirtualScreen& screen, std::string& out) {
  Seen& s = seen_;
  if (s.row == 0) {
    s.row = 1;
    s.col = 1;
  }
  const bool cleared = screen.Clears() != seen_clears_;
  const int scrolled = screen.Scrolls() - seen_scrolls_;
  if (cleared) {
    out += "\f\r\n";
    s.cells.fill(Cell{});
    s.known.set();
    s.row = s.col = 1;
  }
  // The sheet: the rows that scrolled off the top since the last frame (or the clear), then
  // the screen, so that a row written and scrolled away in between is still printed. A
  // window that does not start at the top scrolls no row off the sheet: the screen's rows
  // move up instead.
  const int first_scroll = cleared ? screen.ScrollsAtLastClear() : seen_scrolls_;
  const int lost = screen.WindowTop() == 1 ? screen.Scrolls() - first_scroll : 0;
  if (lost == 0 && scrolled > 0 && !cleared) {
    const std::size_t shift = static_cast<std::size_t>(std::min(scrolled, kRows)) * kCols;
    std::copy(s.cells.begin() + static_cast<std::ptrdiff_t>(shift), s.cells.end(), s.cells.begin());
    std::fill(s.cells.end() - static_cast<std::ptrdiff_t>(shift), s.cells.end(), Cell{});
    s.row -= scrolled;
  }
  const int bottom = screen.WindowBottom();
  auto plain = [&](int row, int col) {
    if (row > lost) return PlainCharacter(screen.At(row - lost, col).ch);
    const Cell* gone = screen.ScrolledRow(first_scroll + row);
    return gone != nullptr ? PlainCharacter(gone[col - 1].ch) : ' ';
  };
  // The row the sheet's row stood at in the last frame; 0 for one that came up from below
  // the window since.
  auto seen_row = [&](int row) {
    if (row <= bottom) return row;
    if (row - lost > bottom) return row - lost;  // below the window nothing moved
    return 0;
  };
  auto write = [&](int row, int from, int to) {
    for (int c = from; c <= to; ++c) out += plain(row, c);
  };
  // Down to a later row: a line end a row, but never more than one empty line between texts,
  // so that a change far down the screen does not scroll the sheet away.
  auto down_to = [&](int row) {
    for (int n = s.row; n < row && n < s.row + kMostPlainLineEnds; ++n) out += "\r\n";
  };
  for (int row = 1; row <= lost + kRows; ++row) {
    const int was = seen_row(row);
    int first = 0, last = 0;
    for (int c = 1; c <= kCols; ++c) {
      const char ch = plain(row, c);
      if (ch == ' ') continue;
      if (was != 0) {
        const std::size_t i = Index(was, c);
        if (s.known[i] && PlainCharacter(s.cells[i].ch) == ch) continue;
      }
      if (first == 0) first = c;
      last = c;
    }
    if (first == 0) continue;
    if (row > s.row) {
      down_to(row);
      out.append(static_cast<std::size_t>(first - 1), ' ');
    } else if (row == s.row && first >= s.col) {
      out.append(static_cast<std::size_t>(first - s.col), ' ');
    } else {
      out += "\r\n";
      out.append(static_cast<std::size_t>(first - 1), ' ');
    }
    write(row, first, last);
    s.row = row;
    s.col = last + 1;
  }
  for (int row = 1; row <= kRows; ++row) {
    for (int c = 1; c <= kCols; ++c) s.cells[Index(row, c)] = screen.At(row, c);
  }
  s.known.set();

  // The cursor, on the sheet's rows.
  const int row = screen.CursorRow() + lost;
  const int col = screen.CursorColumn();
  bool blanked = row == s.row && col < s.col && s.col <= kCols;
  for (int c = col; c < s.col && blanked; ++c) blanked = plain(row, c) == ' ';
  bool reached = true;
  if (row > s.row) {
    down_to(row);
    write(row, 1, col - 1);
  } else if (row == s.row && col >= s.col) {
    write(row, s.col, col - 1);
  } else if (blanked) {
    // The line editor's rub-out: what is left of the cursor was blanked.
    for (int c = col; c < s.col; ++c) out += "\b \b";
  } else if (row < s.row && col > 1) {
    // The door waits on an earlier row, after a prompt: the prompt again on a new line, for
    // the caller to type after.
    out += "\r\n";
    write(row, 1, col - 1);
  } else {
    reached = false;  // the sheet goes on where it is
  }
  if (reached) {
    s.row = row;
    s.col = col;
  }
  s.row -= lost;
  // A teletype rings too.
  const int bells = screen.Bells() - seen_bells_;
  if (bells > 0) out.append(static_cast<std::size_t>(bells), '\a');
}

void ScreenWriter::Raw(std::string_view bytes, std::string& out) {
  if (profile_.kind == ScreenProfile::Kind::kPlain || bytes.empty()) return;
  VirtualScreen terminal;
  for (int row = 1; row <= kRows; ++row) {
    for (int c = 1; c <= kCols; ++c) terminal.PutCell(row, c, seen_.cells[Index(row, c)]);
  }
  const bool cursor_known = seen_.row > 0 && seen_.col > 0;
  if (cursor_known) terminal.MoveCursor(seen_.row, seen_.col);
  terminal.SetAttribute(static_cast<std::uint8_t>(seen_.attr >= 0 ? seen_.attr : kResetAttribute));
  const VirtualScreen before = terminal;
  terminal.Write(bytes);

  const int scrolled = std::min(terminal.Scrolls(), kRows);
  if (scrolled > 0) seen_.known >>= static_cast<std::size_t>(scrolled) * kCols;
  if (terminal.Clears() > 0) {
    seen_.known.set();
    clear_owed_ = false;
  }
  for (int row = 1; row <= kRows; ++row) {
    for (int c = 1; c <= kCols; ++c) {
      const std::size_t i = Index(row, c);
      const Cell now = terminal.At(row, c);
      const int from_row = row + scrolled;
      const bool same = from_row <= kRows && before.At(from_row, c) == now;
      if (!same) seen_.known.set(i);
      seen_.cells[i] = now;
    }
  }
  const bool positioned = cursor_known && !terminal.PendingWrap();
  seen_.row = positioned ? terminal.CursorRow() : 0;
  seen_.col = positioned ? terminal.CursorColumn() : 0;
  seen_.wrap_row = 0;
  if (seen_.attr >= 0) seen_.attr = terminal.Attribute();

  if (profile_.charset == ScreenProfile::Charset::kUtf8) {
    out += Cp437TextToUtf8(bytes);
  } else if (profile_.charset == ScreenProfile::Charset::kAscii) {
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      out += byte < 128 ? c : Cp437ToAscii(byte);
    }
  } else {
    out += bytes;
  }
}

}  // namespace gramble
