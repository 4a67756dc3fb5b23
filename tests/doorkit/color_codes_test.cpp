#include <gtest/gtest.h>

#include "doorkit/doorkit.h"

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
