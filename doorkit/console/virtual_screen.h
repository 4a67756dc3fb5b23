// The sysop's local screen as data: an 80x25 PC text screen of character/attribute cells that
// interprets the ANSI sequences the kit writes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace gramble {

// One screen cell: a code page 437 character and a PC attribute
// (background * 16 + foreground, plus 128 for blinking).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

inline constexpr std::uint8_t MakeAttribute(int fg, int bg, bool blink = false) {
  return static_cast<std::uint8_t>(((bg & 7) << 4) | (fg & 15) | (blink ? 128 : 0));
}

// PC colour n (blue is 1) is ANSI colour kPcAnsiColor[n] (red is 1), and back: the mapping
// swaps red and blue, so it is its own inverse.
inline constexpr std::array<std::uint8_t, 8> kPcAnsiColor = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC text screen, fed with text and ANSI sequences (cursor position, cursor moves,
// save/restore, SGR colours and blink, erase display and line). Pure: bytes in, cells out.
class VirtualScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  VirtualScreen();
  ~VirtualScreen();
  // Copies are independent screens (a saved screen does not follow the live one).
  VirtualScreen(const VirtualScreen& other);
  VirtualScreen& operator=(const VirtualScreen& other);
  VirtualScreen(VirtualScreen&& other) noexcept;
  VirtualScreen& operator=(VirtualScreen&& other) noexcept;

  // Text and ANSI sequences; a sequence split across two calls is completed by the second.
  void Write(std::string_view bytes);

  // Rows 1..kRows and columns 1..kCols; values outside are held to the screen.
  void MoveCursor(int row, int col);
  int CursorRow() const;
  int CursorColumn() const;
  bool CursorVisible() const;
  void SetCursorVisible(bool visible);

  void SetAttribute(std::uint8_t attr);
  std::uint8_t Attribute() const;

  // The rows that scroll when a line end passes the bottom and that a clear empties
  // (rows 1..23 while the status lines are kept, the whole screen otherwise).
  void SetTextWindow(int top, int bottom);
  int WindowTop() const;
  int WindowBottom() const;

  // Blanks the text window in the current attribute and homes the cursor to its top-left.
  void ClearWindow();
  // A character drawn at the cursor in the current attribute, as a terminal prints one: the
  // cursor moves on, and a character after the last column wraps (and may scroll) first.
  void Put(std::uint8_t ch);
  // Writes one cell without moving the cursor (the status lines, restored screens).
  void PutCell(int row, int col, Cell cell);
  const Cell& At(int row, int col) const;

  // The row's 80 characters as bytes, trailing blanks kept (for tests and logs).
  std::string RowText(int row) const;
  // How many bells (character 7) were written; the mirror rings the sysop's terminal.
  int Bells() const;
  // How many times the text window scrolled up by a row, and was cleared: a writer that
  // brings a terminal up to date follows them with the same moves on the terminal.
  int Scrolls() const;
  int Clears() const;
  // Rows the window scrolled off its top since its last clear, the latest kKeptRows of them,
  // for a plain terminal, which is a sheet of paper: a row that scrolled away before the sheet
  // was brought up to date is still printed on it. ScrolledRow(n) is the row that the n-th
  // scroll took away (n counted as Scrolls() counts), nullptr when it is not kept.
  static constexpr int kKeptRows = 64;
  const Cell* ScrolledRow(int n) const;
  int ScrollsAtLastClear() const;
  // The last column was just written: the next printable character wraps first.
  bool PendingWrap() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gramble
