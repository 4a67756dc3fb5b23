#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/cp437.h"

namespace gramble {
namespace {

TEST(Cp437Test, GlyphsOfTheDoorsScreens) {
  struct Case {
    int ch;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {0, " "},   {1, "☺"},   {3, "♥"},   {7, "•"},   {13, "♪"},  {16, "►"},  {24, "↑"},
      {25, "↓"},  {26, "→"},  {27, "←"},  {31, "▼"},  {32, " "},  {65, "A"},  {126, "~"},
      {127, "⌂"}, {128, "Ç"}, {154, "Ü"}, {158, "₧"}, {159, "ƒ"}, {169, "⌐"}, {176, "░"},
      {178, "▓"}, {179, "│"}, {180, "┤"}, {186, "║"}, {191, "┐"}, {196, "─"}, {201, "╔"},
      {205, "═"}, {213, "╒"}, {218, "┌"}, {219, "█"}, {223, "▀"}, {224, "α"}, {225, "ß"},
      {227, "π"}, {236, "∞"}, {249, "∙"}, {250, "·"}, {251, "√"}, {254, "■"}, {255, "\u00A0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ch);
    EXPECT_EQ(Cp437ToUtf8(static_cast<std::uint8_t>(c.ch)), c.utf8);
  }
}

// Decodes one UTF-8 sequence; -1 when the bytes are not exactly one well-formed code point.
long DecodeOne(std::string_view bytes) {
  if (bytes.empty()) return -1;
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (length == 0 || bytes.size() != length) return -1;
  long cp = length == 1 ? b0 : b0 & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (b & 0x3F);
  }
  const long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  return cp < smallest[length] ? -1 : cp;
}

TEST(Cp437Test, EveryByteIsOneDistinctCharacter) {
  std::set<long> seen;
  for (int ch = 1; ch < 256; ++ch) {
    SCOPED_TRACE(ch);
    const long cp = DecodeOne(Cp437ToUtf8(static_cast<std::uint8_t>(ch)));
    ASSERT_GE(cp, 0x20) << "not a well-formed printable code point";
    EXPECT_NE(cp, 0x7F);
    EXPECT_TRUE(seen.insert(cp).second) << "shown like another byte";
  }
}

TEST(Cp437Test, AsciiLookAlikesArePrintable) {
  for (int ch = 0; ch < 256; ++ch) {
    SCOPED_TRACE(ch);
    const char shown = Cp437ToAscii(static_cast<std::uint8_t>(ch));
    EXPECT_GE(shown, 0x20);
    EXPECT_LE(shown, 0x7E);
    if (ch >= 0x20 && ch <= 0x7E) {
      EXPECT_EQ(shown, ch);
    }
  }
  struct Case {
    int ch;
    char shown;
  };
  for (const Case& c :
       {Case{201, '+'}, Case{191, '+'}, Case{197, '+'}, Case{196, '-'}, Case{179, '|'},
        Case{186, '|'}, Case{205, '='}, Case{176, '#'}, Case{219, '#'}, Case{223, '#'},
        Case{130, 'e'}, Case{24, '^'}, Case{25, 'v'}, Case{26, '>'}, Case{27, '<'}, Case{0, ' '}}) {
    SCOPED_TRACE(c.ch);
    EXPECT_EQ(Cp437ToAscii(static_cast<std::uint8_t>(c.ch)), c.shown);
  }
}

}  // namespace
}  // namespace gramble
