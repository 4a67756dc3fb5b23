// The colour-code markup: single punctuation characters that colour the text between a pair
// of them, with "*" (dark) and "%" (blink) as modifiers before the opening one. The coloured
// copy goes to ANSI callers, the plain copy (codes removed) to everyone else and to centring.
#include <string>
#include <string_view>

#include "doorkit/doorkit.h"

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

// Blink treatment of s, which begins with the pair for colour c (pair is that pair).
void Blink(std::string& s, int c, const std::string& pair) {
  if (c <= 7) {
    if (s.size() > 2) s[2] = '5';  // the "0" of "[0;"
  } else {
    s.insert(0, pair);
    if (s.size() > 12) s[12] = '5';  // the "1" of the second copy's "[1;"
  }
}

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

AnsiPair AnsiColor(const Kit& kit, int fg, int bg) {
  return AnsiColor(kit.caller.ColorOn == -1, fg, bg);
}

MarkedText ApplyColorCodes(std::string_view text, int fg, int bg, bool blink, bool codes,
                           bool color_on) {
  const std::string base_pair = AnsiColor(color_on, fg, bg).Joined();
  MarkedText out;
  out.colored = base_pair + std::string(text);
  if (blink) Blink(out.colored, fg, base_pair);
  out.plain = std::string(text);
  if (!codes) return out;

  CleanModifiers(out.plain);

  std::string& c = out.colored;
  std::size_t start = 0;
  for (;;) {
    bool replaced = false;
    for (std::size_t i = start; i < c.size(); ++i) {
      if (!IsCode(c[i])) continue;
      const auto e = c.find(c[i], i + 1);
      if (e == std::string::npos) continue;

      int color = CodeColor(c[i]);
      EraseFirst(out.plain, c[i]);
      EraseFirst(out.plain, c[i]);

      bool segment_blinks = false;
      std::size_t prefix_length = i;
      if (i >= 2 && IsModifierPair(c[i - 2], c[i - 1])) {
        prefix_length = i - 2;
        color -= 8;
        segment_blinks = true;
      } else if (i >= 1 && c[i - 1] == '*') {
        prefix_length = i - 1;
        color -= 8;
      } else if (i >= 1 && c[i - 1] == '%') {
        prefix_length = i - 1;
        segment_blinks = true;
      }

      const std::string segment_pair = AnsiColor(color_on, color, bg).Joined();
      std::string segment = segment_pair + c.substr(i + 1, e - i - 1);
      if (segment_blinks) Blink(segment, color, segment_pair);
      std::string rest = base_pair + c.substr(e + 1);
      if (blink) Blink(rest, fg, base_pair);

      std::string rebuilt = c.substr(0, prefix_length);
      rebuilt.append(kReset).append(segment).append(kReset).append(rest);
      c = std::move(rebuilt);
      start = i + 1;
      replaced = true;
      break;
    }
    if (!replaced) break;
  }
  return out;
}

}  // namespace gramble
