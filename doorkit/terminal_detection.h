// What the caller's terminal is: whether it takes ANSI (it answers a cursor query with
// ESC [ row ; col R) and whether it reads UTF-8 (where a two-byte character leaves its cursor).
// DetectTerminal (doorkit/session.h) asks; the reader here only reads the answer.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace gramble {

struct CursorPosition {
  int row;
  int col;
  bool operator==(const CursorPosition&) const = default;
};

// Reads a terminal's answer to the cursor query from the bytes it sends, fed as they arrive.
// Keys typed before the "[" are passed over; each "[" starts the answer afresh, so an answer
// to another question (ESC [ ? 1 ; 2 c) does not hide a position report after it. The answer
// ends at its "R"; the position counts only when nothing but digits and one ";" stand between
// "[" and "R". Pure: no line, no clock.
class PositionReportReader {
 public:
  // Takes bytes up to and including the answer's "R" and returns how many it took: all of them
  // unless the answer ended among them. Takes nothing once the answer has ended.
  std::size_t Feed(std::string_view bytes);
  // A "[" has come, which only a terminal that takes ANSI sends back.
  bool Answered() const { return bracket_; }
  // The "R" has come: there is nothing more to wait for.
  bool Complete() const { return complete_; }
  // The row and column of a whole ESC [ row ; col R, both from 1.
  std::optional<CursorPosition> Position() const { return position_; }

 private:
  // Far beyond every screen; keeps a long run of digits from overflowing.
  static constexpr int kLargestNumber = 9999;

  bool bracket_ = false;
  bool well_formed_ = false;
  bool complete_ = false;
  int numbers_[2] = {0, 0};
  int field_ = 0;
  std::optional<CursorPosition> position_;
};

// Where the UTF-8 probe is written for a cursor at (row, col): a cell with a column after it
// on a row the terminal has.
struct Utf8ProbeCell {
  int row;
  int col;
  bool operator==(const Utf8ProbeCell&) const = default;
};
Utf8ProbeCell Utf8ProbeCellFor(int row, int col);

}  // namespace gramble
