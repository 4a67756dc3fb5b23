// The utility's own local screen: ANSI sequences for colour and cursor on an output stream, and
// whole typed lines from an input stream. The screen is 80 columns by 25 rows, (row, column)
// counted from 1; colours are the 16 PC text colours (0-15) on the 8 background colours (0-7).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace nodeprep {

// Longest part of a typed line that is kept; the rest of the line is read and dropped. It is
// far longer than any acceptable answer (fields hold at most 35 characters and Linux path names
// stay below 4096 bytes), so a cut line is still refused by the same rules as the whole line.
inline constexpr std::size_t kLongestKeptLine = 8192;

class Screen {
 public:
  Screen(std::istream& in, std::ostream& out);

  void Clear();
  void SetColor(int foreground, int background);
  void MoveTo(int row, int column);
  void Write(std::string_view text);
  void Flush();
  // One typed line without its line end (LF or CR LF); nullopt once the input has ended.
  std::optional<std::string> ReadLine();

 private:
  std::istream& in_;
  std::ostream& out_;
};

// Blanks the first 79 columns of a row in colour 7 on 0.
void ClearRow(Screen& screen, int row);
// Writes text centred on an 80-column row in the current colour.
void CenterText(Screen& screen, int row, std::string_view text);
// The column where CenterText starts a text of this length.
int CenterColumn(std::size_t length);

}  // namespace nodeprep
