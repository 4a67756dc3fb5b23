// The mirror of the local screen on the sysop's terminal, drawn as the difference between the
// virtual screen and what the terminal shows, and the local keyboard read from that terminal.
#include "doorkit/console/console.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

namespace gramble {
namespace {

using Cells = std::array<Cell, VirtualScreen::kRows * VirtualScreen::kCols>;

// Keys are taken from the terminal only as fast as the door uses them: a flood (a paste, a
// watcher sending megabytes) waits in the terminal's own buffer, not in the decoder.
constexpr std::size_t kMostReadyKeys = 64;
// What one discard of typed-ahead keys reads at most, so a terminal that never stops sending
// cannot hold the door there.
constexpr std::size_t kMostFlushedBytes = 64 * 1024;

// PC colour to ANSI colour: the PC's order is blue, green, cyan, red; ANSI's is red, green,
// yellow, blue.

// The colour sequence from attribute from (-1: not known) to attr: only what changes, or a
// complete one (a reset, then blink, foreground and background) when blink goes off or nothing
// is known. Bright foregrounds as 90-97 rather than bold: many terminals draw bold in a heavier
// font but the normal colour.
void AppendAttribute(std::string& out, int from, std::uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool complete = from < 0 || ((from & 0x80) && !(attr & 0x80));
  std::string params = complete ? "0;" : "";
  if ((attr & 0x80) && (complete || !(from & 0x80))) params += "5;";
  if (complete || (from & 0x0F) != fg) {
    params += std::to_string((fg & 8 ? 90 : 30) + kPcAnsiColor[fg & 7]) + ";";
  }
  if (complete || ((from >> 4) & 0x07) != bg) params += std::to_string(40 + kPcAnsiColor[bg]) + ";";
  params.back() = 'm';
  out += "\x1b[" + params;
}

void AppendPosition(std::string& out, int row, int col) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(col);
  out += 'H';
}

void AppendCharacter(std::string& out, std::uint8_t ch, bool utf8);

// How many of the screen's rows a terminal of `rows` shows: a terminal of 24 rows (many
// terminals' default) drops the second status line rather than have the rows below overwrite
// one another at its bottom.
int RowsShownOn(int rows) {
  return rows > 0 && rows < VirtualScreen::kRows ? VirtualScreen::kRows - 1 : VirtualScreen::kRows;
}

// The cursor from column at_col to col of the row (at_col kCols + 1: not known): the cells in
// between written again when they are in the colour on and that is shorter, a move along the
// row, or a position.
void AppendMove(std::string& out, const Cell* row_cells, int row, int at_col, int col, int attr,
                bool utf8) {
  std::string position;
  AppendPosition(position, row, col);
  if (at_col > VirtualScreen::kCols || col <= at_col) {
    out += position;
    return;
  }
  const std::string forward = "\x1b[" + std::to_string(col - at_col) + "C";
  const std::string& move = forward.size() < position.size() ? forward : position;
  std::string again;
  bool colour_on = true;
  for (int c = at_col; c < col && colour_on && again.size() <= move.size(); ++c) {
    colour_on = row_cells[c - 1].attr == attr;
    AppendCharacter(again, row_cells[c - 1].ch, utf8);
  }
  out += colour_on && again.size() <= move.size() ? again : move;
}

void AppendCharacter(std::string& out, std::uint8_t ch, bool utf8) {
  if (utf8) {
    out += Cp437ToUtf8(ch);
  } else {
    out += Cp437ToAscii(ch);
  }
}

}  // namespace

LocalConsole::LocalConsole(Terminal* terminal) : terminal_(terminal) {}

LocalConsole::~LocalConsole() {
  if (terminal_ == nullptr) return;
  // Plain colours, the cursor back, and the shell's prompt on a fresh line below the screen.
  std::string out = "\x1b[0m\x1b[?25h";
  AppendPosition(out, shown_rows_, 1);
  out += "\r\n";
  terminal_->Write(out, MirrorWaitMs());
}

void LocalConsole::SetTerminalSource(TerminalSource* source) {
  if (source_ != nullptr) terminal_ = nullptr;  // it was the old source's
  source_ = source;
  FollowSource();
}

void LocalConsole::FollowSource() {
  if (source_ == nullptr) return;
  Terminal* const attached = source_->Poll();
  if (attached == terminal_) return;
  terminal_ = attached;
  // The new terminal shows nothing of the screen yet, and nothing half read of the last one's
  // keys is kept; the bells it has missed are not rung.
  decoder_ = KeyDecoder();
  shown_.reset();
  shown_bells_ = screen_.Bells();
}

void LocalConsole::Flush() {
  FollowSource();
  if (terminal_ == nullptr) return;
  constexpr int kCols = VirtualScreen::kCols;
  const bool utf8 = terminal_->Utf8();
  // A terminal whose height changed is drawn again whole.
  const int rows = RowsShownOn(terminal_->Rows());
  if (rows != shown_rows_) shown_.reset();
  shown_rows_ = rows;
  std::string out;
  const bool full = !shown_.has_value();
  if (full) {
    out += "\x1b[0m\x1b[2J";
    shown_.emplace();
  }
  Cells& shown = *shown_;

  // Where the terminal's cursor is; column kCols + 1 means "unknown" (after the last column
  // a terminal waits to wrap, and terminals differ in what that does).
  int at_row = full ? 0 : shown_row_;
  int at_col = full ? 0 : shown_col_;
  int attr = -1;  // not known: the first cell drawn sets it
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      const Cell& cell = screen_.At(r, c);
      Cell& seen = shown[static_cast<std::size_t>((r - 1) * kCols + c - 1)];
      if (!full && cell == seen) continue;
      if (r != at_row) {
        AppendPosition(out, r, c);
      } else if (c != at_col) {
        AppendMove(out, &shown[static_cast<std::size_t>((r - 1) * kCols)], r, at_col, c, attr,
                   utf8);
      }
      if (cell.attr != attr) {
        AppendAttribute(out, attr, cell.attr);
        attr = cell.attr;
      }
      AppendCharacter(out, cell.ch, utf8);
      seen = cell;
      at_row = r;
      at_col = c == kCols ? kCols + 1 : c + 1;
    }
  }

  const int row = std::min(screen_.CursorRow(), rows);
  const int col = screen_.CursorColumn();
  if (row != at_row) {
    AppendPosition(out, row, col);
  } else if (col != at_col) {
    AppendMove(out, &shown[static_cast<std::size_t>((row - 1) * kCols)], row, at_col, col, attr,
               utf8);
  }
  shown_row_ = row;
  shown_col_ = col;
  const bool visible = screen_.CursorVisible();
  if (full || visible != shown_cursor_visible_) out += visible ? "\x1b[?25h" : "\x1b[?25l";
  shown_cursor_visible_ = visible;

  // One ring however many bells came since the last frame, as a terminal would merge them.
  if (screen_.Bells() != shown_bells_) {
    out += '\a';
    shown_bells_ = screen_.Bells();
  }
  // Dropped output leaves the terminal showing something else than shown_ says: draw it all.
  if (!out.empty() && !terminal_->Write(out, MirrorWaitMs())) Invalidate();
}

void LocalConsole::Invalidate() { shown_.reset(); }

int LocalConsole::RunProgram(const std::string& program) {
  if (terminal_ == nullptr) return ENOTTY;
  // Plain colours, the cursor shown and an empty screen for the program.
  terminal_->Write("\x1b[0m\x1b[?25h\x1b[2J\x1b[H", kMirrorWaitMs);
  terminal_->Suspend();
  struct ResumeGuard {
    Terminal* terminal;
    ~ResumeGuard() { terminal->Resume(); }
  } resume{terminal_};
  // Whatever the program leaves on the terminal is drawn over at the next Flush.
  Invalidate();
  return terminal_->RunProgram(program);
}

std::size_t LocalConsole::ReadTerminal(std::int64_t now_ms) {
  FollowSource();
  if (terminal_ == nullptr) return 0;
  std::array<char, 256> buffer;
  std::size_t taken = 0;
  while (decoder_.ReadyKeys() < kMostReadyKeys) {
    const std::size_t n = terminal_->Read(buffer.data(), buffer.size());
    if (n == 0) break;
    decoder_.Feed(std::string_view(buffer.data(), n), now_ms);
    taken += n;
  }
  return taken;
}

std::optional<Key> LocalConsole::ReadKey(std::int64_t now_ms) {
  ReadTerminal(now_ms);
  return decoder_.Next(now_ms);
}

// A sequence still arriving is kept, so that its tail never shows up as typed characters.
void LocalConsole::FlushKeys(std::int64_t now_ms) {
  for (std::size_t flushed = 0; flushed < kMostFlushedBytes;) {
    const std::size_t taken = ReadTerminal(now_ms);
    while (decoder_.Next(now_ms)) {
    }
    if (taken == 0) break;
    flushed += taken;
  }
}

int LocalConsole::WaitHandle() const {
  if (source_ != nullptr) return source_->WaitHandle();
  return terminal_ == nullptr ? -1 : terminal_->WaitHandle();
}

bool FakeTerminal::Write(std::string_view bytes, int wait_ms) {
  last_wait_ms = wait_ms;
  const std::size_t taken = std::min(room, bytes.size());
  output.append(bytes.substr(0, taken));
  if (room != std::string::npos) room -= taken;
  return taken == bytes.size();
}

int FakeTerminal::RunProgram(const std::string& program) {
  runs.push_back({program, suspended});
  if (while_running) while_running();
  return program_error;
}

std::size_t FakeTerminal::Read(char* buffer, std::size_t n) {
  const std::size_t taken = std::min(n, input.size());
  input.copy(buffer, taken);
  input.erase(0, taken);
  return taken;
}

}  // namespace gramble
