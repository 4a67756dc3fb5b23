#include <gtest/gtest.h>

#include <random>
#include <string>

#include "doorkit/output.h"

namespace gramble {
namespace {

// The SGR pairs the kit writes, spelled out so a wrong table entry shows.
const std::string E = "\x1b";
const std::string kReset = E + "[0m";
const std::string kWhite = E + "[1;37;40m";
const std::string kLightRed = E + "[1;31;40m";
const std::string kLightCyan = E + "[1;36;40m";
const std::string kCyan = E + "[0;36;40m";
const std::string kGrey = E + "[0;37;40m";
const std::string kYellow = E + "[1;33;40m";

struct CodeCase {
  const char* name;
  std::string text;
  int fg;
  bool blink;
  std::string colored;
  std::string plain;
};

TEST(ColorCodes, PairScanAndModifiers) {
  const CodeCase cases[] = {
      {"blinking white pair inside light red", "(%}ENTER})", 12, false,
       kLightRed + "(" + kReset + kWhite + E + "[5;37;40mENTER" + kReset + kLightRed + ")",
       "(ENTER)"},
      {"dark modifier", "*@hi@", 15, false, kWhite + kReset + kCyan + "hi" + kReset + kWhite, "hi"},
      {"dark and blinking", "%*{x{", 7, false, kGrey + kReset + E + "[5;33;40mx" + kReset + kGrey,
       "x"},
      {"modifiers in the other order", "*%{x{", 7, false,
       kGrey + kReset + E + "[5;33;40mx" + kReset + kGrey, "x"},
      {"unpaired code character stays", "me@host", 15, false, kWhite + "me@host", "me@host"},
      {"different code characters do not pair", "{b}", 15, false, kWhite + "{b}", "{b}"},
      {"nested pair returns to the call's colour", "@a{b{c@", 15, false,
       kWhite + kReset + kLightCyan + "a" + kReset + kYellow + "b" + kReset + kWhite + "c" +
           kReset + kWhite,
       "abc"},
      {"two pairs in a row", "@a@ @b@", 15, false,
       kWhite + kReset + kLightCyan + "a" + kReset + kWhite + " " + kReset + kLightCyan + "b" +
           kReset + kWhite,
       "a b"},
      {"runs of modifiers a caller typed", "%*@%*@%*@", 15, false,
       kWhite + kReset + E + "[5;36;40m%*" + kReset + kWhite + "%*@", "%%"},
      {"lone modifiers are text", "100% *sure*", 15, false, kWhite + "100% *sure*", "100% *sure*"},
      {"whole text blinking on a bright colour", "hi", 14, true, kYellow + E + "[5;33;40mhi", "hi"},
      {"whole text blinking on a dark colour", "hi", 4, true, E + "[5;31;40mhi", "hi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MarkedText out = ApplyColorCodes(c.text, c.fg, 0, c.blink, true, true);
    EXPECT_EQ(out.colored, c.colored);
    EXPECT_EQ(out.plain, c.plain);
  }
}

// The pieces are the coloured copy: what each does to an attribute is what a terminal makes of
// its ANSI, from any colour the screen had before, for every kind of markup, colour and blink.
TEST(ColorCodes, PiecesDrawWhatTheColouredCopyShows) {
  std::mt19937 random(7);
  const std::string alphabet = "ab @^|{}~`*%";
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    for (int length = static_cast<int>(random() % 12); length > 0; --length) {
      text += alphabet[random() % alphabet.size()];
    }
    const int fg = static_cast<int>(random() % 20) - 2;
    const int bg = static_cast<int>(random() % 10) - 1;
    const bool blink = random() % 2 == 0;
    const bool color_on = random() % 4 != 0;
    const auto before = static_cast<std::uint8_t>(random() % 256);
    SCOPED_TRACE(text + " fg " + std::to_string(fg) + " bg " + std::to_string(bg) +
                 (blink ? " blink" : "") + (color_on ? "" : " colour off") + " attribute " +
                 std::to_string(before));
    const MarkedText marked = ApplyColorCodes(text, fg, bg, blink, true, color_on);
    VirtualScreen read, drawn;
    read.SetAttribute(before);
    drawn.SetAttribute(before);
    read.Write(marked.colored);
    std::string joined;
    for (const MarkedPiece& piece : marked.pieces) {
      if (piece.colour) {
        drawn.SetAttribute(static_cast<std::uint8_t>((drawn.Attribute() & piece.keep) | piece.set));
        joined += piece.sgr;
      } else {
        drawn.Put(static_cast<std::uint8_t>(piece.ch));
        joined += piece.ch;
      }
    }
    ASSERT_EQ(joined, marked.colored);
    ASSERT_EQ(drawn.Attribute(), read.Attribute());
    for (int col = 1; col <= 20; ++col) ASSERT_EQ(drawn.At(1, col), read.At(1, col)) << col;
  }
}

TEST(ColorCodes, CodesOffLeaveTheTextAlone) {
  const MarkedText out = ApplyColorCodes("@a@", 11, 1, false, false, true);
  EXPECT_EQ(out.colored, kLightCyan.substr(0, 7) + "44m@a@");
  EXPECT_EQ(out.plain, "@a@");
}

TEST(ColorCodes, AnsiColorTable) {
  const char* fg[] = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;",
                      "[0;33;", "[0;37;", "[1;30;", "[1;34;", "[1;32;", "[1;36;",
                      "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  const char* bg[] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
  for (int f = 0; f < 16; ++f) {
    for (int b = 0; b < 8; ++b) {
      SCOPED_TRACE(std::to_string(f) + " on " + std::to_string(b));
      const AnsiPair pair = AnsiColor(true, f, b);
      EXPECT_EQ(pair.fg, E + fg[f]);
      EXPECT_EQ(pair.bg, bg[b]);
    }
  }
  EXPECT_EQ(AnsiColor(true, 99, 9).Joined(), kWhite);
  EXPECT_EQ(AnsiColor(false, 4, 4).Joined(), kWhite);
}

}  // namespace
}  // namespace gramble
