// The local PC text screen as a DOS ANSI driver shows it: text and control bytes land in
// (character, attribute) cells, and the escape sequences the kit and ANSI files use (cursor
// position and moves, save/restore, colours and blink, erase display and line) are obeyed.
#include "doorkit/console/virtual_screen.h"

#include <algorithm>
#include <array>
#include <deque>
#include <string>

namespace gramble {
namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC colour.

constexpr std::uint8_t kBlankAttribute = 0x07;
// A parameter never needs more digits; longer numbers are held here instead of overflowing.
constexpr int kMaxParameter = 9999;
// Parameters past this many are ignored (no sequence the kit writes has more than four).
constexpr std::size_t kMaxParameters = 16;
// A longer parameter list is no sequence of ours: it is swallowed without effect.
constexpr std::size_t kMaxParameterBytes = 64;

enum class ParseState { kGround, kEscape, kCsi };

}  // namespace

struct VirtualScreen::Impl {
  std::array<Cell, kRows * kCols> cells{};
  int row = 1;
  int col = 1;
  // Printing in column 80 leaves the cursor there; the next printable character wraps first.
  bool pending_wrap = false;
  bool cursor_visible = true;
  std::uint8_t attr = kBlankAttribute;
  int top = 1;
  int bottom = kRows;
  int saved_row = 1;
  int saved_col = 1;
  int bells = 0;
  int scrolls = 0;
  int clears = 0;
  // The rows scrolled off since the last clear, the latest of them last.
  std::deque<std::array<Cell, kCols>> scrolled_off;
  int scrolls_at_clear = 0;

  ParseState state = ParseState::kGround;
  std::string param_bytes;
  std::array<int, kMaxParameters> params{};
  std::size_t param_count = 0;
  // A private marker or an intermediate byte: a sequence the screen does not know.
  bool foreign = false;

  Cell& CellAt(int r, int c) { return cells[static_cast<std::size_t>((r - 1) * kCols + c - 1)]; }

  void Blank(int r, int from_col, int to_col) {
    for (int c = from_col; c <= to_col; ++c) CellAt(r, c) = Cell{' ', attr};
  }

  void ScrollWindowUp() {
    if (scrolled_off.size() == static_cast<std::size_t>(kKeptRows)) scrolled_off.pop_front();
    scrolled_off.emplace_back();
    std::copy_n(&CellAt(top, 1), kCols, scrolled_off.back().begin());
    for (int r = top; r < bottom; ++r) {
      std::copy_n(&CellAt(r + 1, 1), kCols, &CellAt(r, 1));
    }
    Blank(bottom, 1, kCols);
    ++scrolls;
  }

  void LineFeed() {
    pending_wrap = false;
    if (row == bottom) {
      ScrollWindowUp();
    } else if (row < kRows) {
      ++row;
    }
  }

  void Print(std::uint8_t ch) {
    if (pending_wrap) {
      col = 1;
      LineFeed();
    }
    CellAt(row, col) = Cell{ch, attr};
    if (col < kCols) {
      ++col;
    } else {
      pending_wrap = true;
    }
  }

  void Move(int r, int c) {
    row = std::clamp(r, 1, kRows);
    col = std::clamp(c, 1, kCols);
    pending_wrap = false;
  }

  void ClearWindow() {
    for (int r = top; r <= bottom; ++r) Blank(r, 1, kCols);
    Move(top, 1);
    ++clears;
    scrolled_off.clear();
    scrolls_at_clear = scrolls;
  }

  void Control(std::uint8_t ch) {
    switch (ch) {
      case 0:
      case '\f':  // the kit clears the screen itself
        break;
      case '\a':
        ++bells;
        break;
      case '\b':
        Move(row, col - 1);
        break;
      case '\t':
        Move(row, ((col - 1) / 8 + 1) * 8 + 1);
        break;
      case '\n':
        LineFeed();
        break;
      case '\r':
        Move(row, 1);
        break;
      default:
        Print(ch);  // the other control codes are PC glyphs
        break;
    }
  }

  // Parameter i, with a missing or empty one read as `missing`.
  int Param(std::size_t i, int missing) const {
    return i < param_count && params[i] != -1 ? params[i] : missing;
  }

  // A count of 0 moves as far as a count of 1.
  int Count() const { return std::max(1, Param(0, 1)); }

  void SelectGraphicRendition() {
    if (param_count == 0) attr = kBlankAttribute;
    for (std::size_t i = 0; i < param_count; ++i) {
      const int p = Param(i, 0);
      if (p == 0) {
        attr = kBlankAttribute;
      } else if (p == 1) {
        attr |= 0x08;
      } else if (p == 5) {
        attr |= 0x80;
      } else if (p >= 30 && p <= 37) {
        attr = static_cast<std::uint8_t>((attr & ~0x07) | kPcAnsiColor[p - 30]);
      } else if (p >= 40 && p <= 47) {
        attr = static_cast<std::uint8_t>((attr & ~0x70) | (kPcAnsiColor[p - 40] << 4));
      } else if (p >= 90 && p <= 97) {
        // The bright colours as one number, as the sysop's mirror writes them.
        attr = static_cast<std::uint8_t>((attr & ~0x0f) | 0x08 | kPcAnsiColor[p - 90]);
      }
    }
  }

  void Dispatch(std::uint8_t final_byte) {
    if (foreign) return;
    switch (final_byte) {
      case 'H':
      case 'f':
        Move(Param(0, 1), Param(1, 1));  // 0 is held to the screen like any other value
        break;
      case 'A':
        Move(row - Count(), col);
        break;
      case 'B':
        Move(row + Count(), col);
        break;
      case 'C':
        Move(row, col + Count());
        break;
      case 'D':
        Move(row, col - Count());
        break;
      case 's':
        saved_row = row;
        saved_col = col;
        break;
      case 'u':
        Move(saved_row, saved_col);
        break;
      case 'J':
        if (Param(0, 0) == 2) ClearWindow();
        break;
      case 'K':
        if (Param(0, 0) == 0) Blank(row, col, kCols);
        break;
      case 'm':
        SelectGraphicRendition();
        break;
      default:
        break;  // a report request (6n) or anything else is swallowed
    }
  }

  void StartCsi() {
    state = ParseState::kCsi;
    param_bytes.clear();
    foreign = false;
  }

  // Splits the collected parameter bytes at ';'; an empty parameter is -1.
  void ParseParameters() {
    param_count = 0;
    if (param_bytes.empty()) return;
    int value = -1;
    for (std::size_t i = 0; i <= param_bytes.size(); ++i) {
      if (i == param_bytes.size() || param_bytes[i] == ';') {
        if (param_count < kMaxParameters) params[param_count++] = value;
        value = -1;
      } else {
        value = std::min(kMaxParameter, std::max(value, 0) * 10 + (param_bytes[i] - '0'));
      }
    }
  }

  void CsiByte(std::uint8_t ch) {
    if ((ch >= '0' && ch <= '9') || ch == ';') {
      if (param_bytes.size() < kMaxParameterBytes) {
        param_bytes.push_back(static_cast<char>(ch));
      } else {
        foreign = true;
      }
    } else if (ch >= 0x20 && ch <= 0x3F) {
      // Private markers ('?', '<', '=', '>'), ':' and intermediates belong to other terminals.
      foreign = true;
    } else if (ch >= 0x40 && ch <= 0x7E) {
      state = ParseState::kGround;
      ParseParameters();
      Dispatch(ch);
    } else if (ch == 0x1B) {
      state = ParseState::kEscape;
    } else {
      // A control or high byte breaks the sequence off; the byte itself counts as text.
      state = ParseState::kGround;
      GroundByte(ch);
    }
  }

  void GroundByte(std::uint8_t ch) {
    if (ch == 0x1B) {
      state = ParseState::kEscape;
    } else if (ch < 0x20) {
      Control(ch);
    } else {
      Print(ch);
    }
  }

  void Feed(std::uint8_t ch) {
    switch (state) {
      case ParseState::kGround:
        GroundByte(ch);
        break;
      case ParseState::kEscape:
        if (ch == '[') {
          StartCsi();
        } else if (ch == 0x1B) {
          // Still at the start of a sequence.
        } else if (ch < 0x20) {
          state = ParseState::kGround;
          Control(ch);
        } else {
          state = ParseState::kGround;  // ESC and a character the driver does not know
        }
        break;
      case ParseState::kCsi:
        CsiByte(ch);
        break;
    }
  }
};

VirtualScreen::VirtualScreen() : impl_(std::make_unique<Impl>()) {}
VirtualScreen::~VirtualScreen() = default;
VirtualScreen::VirtualScreen(const VirtualScreen& other)
    : impl_(std::make_unique<Impl>(*other.impl_)) {}
VirtualScreen& VirtualScreen::operator=(const VirtualScreen& other) {
  if (this != &other) *impl_ = *other.impl_;
  return *this;
}
VirtualScreen::VirtualScreen(VirtualScreen&& other) noexcept = default;
VirtualScreen& VirtualScreen::operator=(VirtualScreen&& other) noexcept = default;

void VirtualScreen::Write(std::string_view bytes) {
  for (const char ch : bytes) impl_->Feed(static_cast<std::uint8_t>(ch));
}

void VirtualScreen::Put(std::uint8_t ch) { impl_->Print(ch); }

void VirtualScreen::MoveCursor(int row, int col) { impl_->Move(row, col); }
int VirtualScreen::CursorRow() const { return impl_->row; }
int VirtualScreen::CursorColumn() const { return impl_->col; }
bool VirtualScreen::CursorVisible() const { return impl_->cursor_visible; }
void VirtualScreen::SetCursorVisible(bool visible) { impl_->cursor_visible = visible; }

void VirtualScreen::SetAttribute(std::uint8_t attr) { impl_->attr = attr; }
std::uint8_t VirtualScreen::Attribute() const { return impl_->attr; }

void VirtualScreen::SetTextWindow(int top, int bottom) {
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, 1, kRows);
  if (top > bottom) return;
  impl_->top = top;
  impl_->bottom = bottom;
}
int VirtualScreen::WindowTop() const { return impl_->top; }
int VirtualScreen::WindowBottom() const { return impl_->bottom; }

void VirtualScreen::ClearWindow() { impl_->ClearWindow(); }

void VirtualScreen::PutCell(int row, int col, Cell cell) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  impl_->CellAt(row, col) = cell;
}

const Cell& VirtualScreen::At(int row, int col) const {
  return impl_->CellAt(std::clamp(row, 1, kRows), std::clamp(col, 1, kCols));
}

std::string VirtualScreen::RowText(int row) const {
  std::string text(kCols, ' ');
  for (int c = 1; c <= kCols; ++c) text[c - 1] = static_cast<char>(At(row, c).ch);
  return text;
}

int VirtualScreen::Bells() const { return impl_->bells; }
int VirtualScreen::Scrolls() const { return impl_->scrolls; }
int VirtualScreen::Clears() const { return impl_->clears; }

const Cell* VirtualScreen::ScrolledRow(int n) const {
  const int kept = static_cast<int>(impl_->scrolled_off.size());
  const int index = n - (impl_->scrolls - kept) - 1;
  if (index < 0 || index >= kept) return nullptr;
  return impl_->scrolled_off[static_cast<std::size_t>(index)].data();
}

int VirtualScreen::ScrollsAtLastClear() const { return impl_->scrolls_at_clear; }
bool VirtualScreen::PendingWrap() const { return impl_->pending_wrap; }

}  // namespace gramble
