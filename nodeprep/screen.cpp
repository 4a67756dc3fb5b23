// ANSI output and line input for the local screen.
#include "nodeprep/screen.h"

#include <array>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

namespace nodeprep {

namespace {

// The PC palette counts blue as 1 and red as 4; ANSI counts them the other way round.
constexpr std::array<char, 8> kAnsiColorDigit = {'0', '4', '2', '6', '1', '5', '3', '7'};

constexpr std::size_t kClearRowWidth = 79;

}  // namespace

Screen::Screen(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

void Screen::Clear() { out_ << "\x1b[2J\x1b[1;1H"; }

void Screen::SetColor(int foreground, int background) {
  // Colours 8-15 are the bright halves of 0-7, shown with the bold attribute.
  out_ << "\x1b[0;" << (foreground >= 8 ? "1;" : "") << '3' << kAnsiColorDigit[foreground & 7]
       << ";4" << kAnsiColorDigit[background & 7] << 'm';
}

void Screen::MoveTo(int row, int column) { out_ << "\x1b[" << row << ';' << column << 'H'; }

void Screen::Write(std::string_view text) { out_ << text; }

void Screen::Flush() { out_.flush(); }

std::optional<std::string> Screen::ReadLine() {
  Flush();
  std::streambuf* input = in_.rdbuf();
  std::string line;
  bool read_any = false;
  for (;;) {
    const int byte = input->sbumpc();
    if (byte == std::char_traits<char>::eof()) {
      if (!read_any) return std::nullopt;
      break;
    }
    read_any = true;
    if (byte == '\n') break;
    if (line.size() < kLongestKeptLine) line.push_back(static_cast<char>(byte));
  }
  // A CR before the LF belongs to a DOS line end, not to the answer.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void ClearRow(Screen& screen, int row) {
  screen.SetColor(7, 0);
  screen.MoveTo(row, 1);
  screen.Write(std::string(kClearRowWidth, ' '));
}

int CenterColumn(std::size_t length) {
  const long column = 41 - static_cast<long>((length + 1) / 2);
  // A text wider than the row starts at its first column instead of off the screen.
  return column < 1 ? 1 : static_cast<int>(column);
}

void CenterText(Screen& screen, int row, std::string_view text) {
  screen.MoveTo(row, CenterColumn(text.size()));
  screen.Write(text);
}

}  // namespace nodeprep
