// The colour-code markup: single punctuation characters that colour the text between a pair
// of them, with "*" (dark) and "%" (blink) as modifiers before the opening one. The pieces
// (characters and colour changes, each with what it does to a PC attribute) are drawn as cells
// on the screens; the coloured copy is the same as ANSI, the plain copy (codes removed) is what
// is measured for centring.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/output.h"

namespace gramble {
namespace {

constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kReset = "\x1b[0m";

struct CodeChar {
  char ch;
  int color;
};
constexpr CodeChar kCodeChars[] = {{'@', 11}, {'^', 12}, {'|', 13}, {'{', 14},
                                   {'}', 15}, {'~', 9},  {'`', 10}};

int CodeColor(char c) {
  for (const auto& code : kCodeChars) {
    if (code.ch == c) return code.color;
  }
  return -1;
}
bool IsCode(char c) { return CodeColor(c) >= 0; }
bool IsModifier(char c) { return c == '*' || c == '%'; }
bool IsModifierPair(char a, char b) { return (a == '%' && b == '*') || (a == '*' && b == '%'); }

using Pieces = std::vector<MarkedPiece>;

// What a colour change beginning "ESC [ lead ;" does to an attribute: 0 sets the colours alone,
// 1 brightens and leaves blinking as it was, 5 blinks and leaves brightness as it was.
void SetLead(MarkedPiece& piece, char lead) {
  piece.sgr[2] = lead;
  const auto colours = static_cast<std::uint8_t>((piece.fg & 0x07) | (piece.bg << 4));
  piece.keep = lead == '1' ? 0x80 : lead == '5' ? 0x08 : 0x00;
  piece.set = static_cast<std::uint8_t>(colours | (lead == '1' ? 0x08 : lead == '5' ? 0x80 : 0));
}

}  // namespace

MarkedPiece ColourChange(bool color_on, int fg, int bg) {
  MarkedPiece piece;
  piece.colour = true;
  piece.sgr = AnsiColor(color_on, fg, bg).Joined();
  // Without colour the pair is always bright white on black.
  piece.fg = !color_on ? 15 : fg >= 0 && fg < 16 ? fg : 15;
  piece.bg = !color_on ? 0 : bg >= 0 && bg < 8 ? bg : 0;
  SetLead(piece, piece.sgr[2]);
  return piece;
}

void PaintWith(VirtualScreen& screen, const MarkedPiece& change) {
  screen.SetAttribute(static_cast<std::uint8_t>((screen.Attribute() & change.keep) | change.set));
}

namespace {

MarkedPiece Reset() {
  MarkedPiece piece;
  piece.colour = true;
  piece.sgr = std::string(kReset);
  piece.set = 0x07;
  return piece;
}

void AppendText(Pieces& pieces, std::string_view text) {
  for (const char ch : text) {
    MarkedPiece piece;
    piece.ch = ch;
    pieces.push_back(piece);
  }
}

// Blink treatment of s, which begins with the pair for colour c (pair is that pair): a dark
// colour blinks in place of its "0", a bright one is sent twice, the second copy blinking.
void Blink(Pieces& s, int c, const MarkedPiece& pair) {
  if (c <= 7) {
    SetLead(s[0], '5');
  } else {
    s.insert(s.begin(), pair);
    SetLead(s[1], '5');
  }
}

bool IsTextCode(const MarkedPiece& piece) { return !piece.colour && IsCode(piece.ch); }
bool IsText(const MarkedPiece& piece, char ch) { return !piece.colour && piece.ch == ch; }

void EraseFirst(std::string& s, char c) {
  const auto at = s.find(c);
  if (at != std::string::npos) s.erase(at, 1);
}

// Removes each modifier run together with the code character it belongs to.
void CleanModifiers(std::string& plain) {
  const auto star = plain.find('*');
  const auto percent = plain.find('%');
  const auto first = std::min(star, percent);
  if (first == std::string::npos) return;
  const std::size_t end = plain.size();
  for (std::size_t i = first; i < end; ++i) {
    if (i + 2 < plain.size() && IsModifierPair(plain[i], plain[i + 1]) && IsCode(plain[i + 2])) {
      plain.erase(i, 3);
    }
    if (i + 1 < plain.size() && IsModifier(plain[i]) && IsCode(plain[i + 1])) plain.erase(i, 2);
  }
}

}  // namespace

AnsiPair AnsiColor(bool color_on, int fg, int bg) {
  static constexpr std::string_view kFg[16] = {
      "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
      "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  static constexpr std::string_view kBg[8] = {"40m", "44m", "42m", "46m",
                                              "41m", "45m", "43m", "47m"};
  if (!color_on) return {std::string(kEsc) + "[1;37;", "40m"};
  AnsiPair pair;
  pair.fg = std::string(kEsc) + std::string(fg >= 0 && fg < 16 ? kFg[fg] : kFg[15]);
  pair.bg = std::string(bg >= 0 && bg < 8 ? kBg[bg] : kBg[0]);
  return pair;
}

MarkedText ApplyColorCodes(std::string_view text, int fg, int bg, bool blink, bool codes,
                           bool color_on) {
  const MarkedPiece base_pair = ColourChange(color_on, fg, bg);
  MarkedText out;
  Pieces& c = out.pieces;
  c.push_back(base_pair);
  AppendText(c, text);
  if (blink) Blink(c, fg, base_pair);
  out.plain = std::string(text);
  if (codes) {
    CleanModifiers(out.plain);
    std::size_t start = 0;
    for (;;) {
      bool replaced = false;
      for (std::size_t i = start; i < c.size(); ++i) {
        if (!IsTextCode(c[i])) continue;
        std::size_t e = i + 1;
        while (e < c.size() && !IsText(c[e], c[i].ch)) ++e;
        if (e == c.size()) continue;

        int color = CodeColor(c[i].ch);
        EraseFirst(out.plain, c[i].ch);
        EraseFirst(out.plain, c[i].ch);

        bool segment_blinks = false;
        std::size_t prefix_length = i;
        if (i >= 2 && !c[i - 2].colour && !c[i - 1].colour &&
            IsModifierPair(c[i - 2].ch, c[i - 1].ch)) {
          prefix_length = i - 2;
          color -= 8;
          segment_blinks = true;
        } else if (i >= 1 && IsText(c[i - 1], '*')) {
          prefix_length = i - 1;
          color -= 8;
        } else if (i >= 1 && IsText(c[i - 1], '%')) {
          prefix_length = i - 1;
          segment_blinks = true;
        }

        const MarkedPiece segment_pair = ColourChange(color_on, color, bg);
        Pieces segment{segment_pair};
        segment.insert(segment.end(), c.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                       c.begin() + static_cast<std::ptrdiff_t>(e));
        if (segment_blinks) Blink(segment, color, segment_pair);
        Pieces rest{base_pair};
        rest.insert(rest.end(), c.begin() + static_cast<std::ptrdiff_t>(e) + 1, c.end());
        if (blink) Blink(rest, fg, base_pair);

        Pieces rebuilt(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(prefix_length));
        rebuilt.push_back(Reset());
        rebuilt.insert(rebuilt.end(), segment.begin(), segment.end());
        rebuilt.push_back(Reset());
        rebuilt.insert(rebuilt.end(), rest.begin(), rest.end());
        c = std::move(rebuilt);
        // On from the reset before the segment: its own codes pair too.
        start = prefix_length;
        replaced = true;
        break;
      }
      if (!replaced) break;
    }
  }
  for (const MarkedPiece& piece : c) {
    if (piece.colour) {
      out.colored += piece.sgr;
    } else {
      out.colored += piece.ch;
    }
  }
  return out;
}

}  // namespace gramble
