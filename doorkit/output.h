// Output and its markup: positioned, coloured text, boxes, files and the pause prompts, drawn
// on the caller's screen and the sysop's mirror alike, and presented when the door waits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/console/virtual_screen.h"
#include "doorkit/kit.h"

namespace gramble {

enum LetterCase : int { kCaseAsIs = 0, kUpperCase = 1, kLowerCase = -1 };

struct TextOptions {
  int fg = 15;
  int bg = 0;
  bool blink = false;
  bool bell = false;
  int row = 0;  // 0: the current position
  int col = 0;
  bool newline = false;
  bool center = false;
  int letter_case = kCaseAsIs;
  bool codes = false;  // colour-code markup
};

// The two halves of an SGR sequence: ESC + "[b;fg;" and "bgm".
struct AnsiPair {
  std::string fg;
  std::string bg;
  std::string Joined() const { return fg + bg; }
};
AnsiPair AnsiColor(bool color_on, int fg, int bg);

// A piece of a text with its colour-code markup worked out: a character of the text, or a
// colour change, both as the ANSI it is sent as and as what it does to a PC attribute
// (attribute = attribute & keep | set), so that the text is drawn as cells without reading the
// ANSI back.
struct MarkedPiece {
  bool colour = false;
  char ch = 0;
  std::string sgr;
  std::uint8_t keep = 0;
  std::uint8_t set = 0;
  // The colour change's foreground and background, as asked for.
  int fg = 0;
  int bg = 0;
};
// The colour change that AnsiColor sends, as a piece: what it does to an attribute.
MarkedPiece ColourChange(bool color_on, int fg, int bg);
// A screen's colour after a colour change.
void PaintWith(VirtualScreen& screen, const MarkedPiece& change);
// The coloured and plain copies of a text with its colour-code markup worked out; pieces are
// the coloured copy, piece by piece.
struct MarkedText {
  std::string colored;
  std::string plain;
  std::vector<MarkedPiece> pieces;
};
MarkedText ApplyColorCodes(std::string_view text, int fg, int bg, bool blink, bool codes,
                           bool color_on);

void DisplayText(Kit& kit, std::string_view text, const TextOptions& options = {});
// What the door has drawn goes out: the caller's frame in one write, then the sysop's mirror.
// Every wait of the kit calls it; the door calls it before slow work that follows a notice.
void Present(Kit& kit);
// The caller's terminal is drawn anew, every cell, with the next output: for a caller who asks
// for the screen again, whatever the line did to it.
void RedrawForCaller(Kit& kit);
void NewLine(Kit& kit, int count = 1);
// Returns the background as normalised to 0..7.
int ClearScreen(Kit& kit, int background = 0);
void ClearLine(Kit& kit, int row, int column, int background = 0);
void ClearSpan(Kit& kit, int row, int column, int length, int background = 0);

struct BoxSpec {
  int top = 1, left = 1, bottom = 3, right = 3;
  int style = 1;
  int frame_fg = 15, frame_bg = 0;
  int fill_fg = 0, fill_bg = 0;
  int fill_char = ' ';
  int shadow_bg = -1;  // 0..7 draws a shadow
  std::string title{};
  int title_fg = 15, title_bg = 0;
};
void DrawBox(Kit& kit, const BoxSpec& box);

// Shows a text or ANSI file on a cleared screen, a page at a time, and waits for ENTER at its
// end ("File not found!" when it cannot be read).
void DisplayFile(Kit& kit, std::string_view file_name);
void PressEnter(Kit& kit);
// Whether the caller answered (E) to leave the listing.
bool PressEnterOrExit(Kit& kit);
// The answer to PressEnterOrExit that ends a listing: "E" in either case.
bool IsExitAnswer(std::string_view answer);

}  // namespace gramble
