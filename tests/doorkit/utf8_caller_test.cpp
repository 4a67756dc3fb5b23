// A caller whose terminal reads UTF-8: what it is sent and what it types.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "doorkit/input.h"
#include "doorkit/output.h"
#include "tests/console/screen_text.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

using testing::CallerTerminal;

class Utf8CallerTest : public testing::KitTest {
 protected:
  // What a terminal of that kind shows after a call, the kit speaking its character set.
  VirtualScreen ShownTo(CallerTerminal::Kind kind, const std::function<void()>& call) {
    CallerTerminal terminal(kind);
    terminal.Attach(port);
    kit.output.CallerUtf8 = kind == CallerTerminal::kUtf8;
    kit.output.caller_writer.Forget();
    call();
    Present(kit);
    EXPECT_EQ(terminal.decoder.UnknownCount(), 0) << "bytes that are no UTF-8 of code page 437";
    return terminal.screen;
  }
  testing::TempDir dir;
};

TEST_F(Utf8CallerTest, AFileOfEveryHighByteArrivesAsItsCharacters) {
  std::string file;
  for (int ch = 128; ch < 256; ++ch) {
    file += static_cast<char>(ch);
    if (ch % 16 == 15) file += "\r\n";
  }
  const std::string path = dir.Path("high.txt");
  std::ofstream(path, std::ios::binary) << file;

  const VirtualScreen eight_bit = ShownTo(CallerTerminal::kEightBit, [&] {
    port.Feed("\r");
    DisplayFile(kit, path);
  });
  const VirtualScreen utf8 = ShownTo(CallerTerminal::kUtf8, [&] {
    port.Feed("\r");
    DisplayFile(kit, path);
  });
  for (int row = 1; row <= 8; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(utf8.RowText(row).substr(0, 16), file.substr((row - 1) * 18, 16));
  }
  EXPECT_EQ(testing::Dump(utf8), testing::Dump(eight_bit));
}

// A character of several bytes is one key, which the input rules drop; a broken one costs no
// more than its own bytes.
TEST_F(Utf8CallerTest, TypedCharactersAreKeysAndBrokenOnesSwallowNothingElse) {
  struct Case {
    const char* name;
    std::string typed;
    std::string answer;
  } cases[] = {
      {"two-byte letter",
       "\xC3\xA9"
       "ab\r",
       "ab"},
      {"box character between letters",
       "a\xE2\x94\x80"
       "b\r",
       "ab"},
      {"four-byte character",
       "\xF0\x9F\x98\x80"
       "x\r",
       "x"},
      {"cut short by a letter",
       "\xE2\x94"
       "b\r",
       "b"},
      {"cut short by ENTER", "x\xF0\x9F\r", "x"},
      {"cut short by another character",
       "\xE2\xC3\xA9"
       "z\r",
       "z"},
      {"stray continuation bytes",
       "\x80\xBF"
       "q\r",
       "q"},
      {"bytes that lead nothing",
       "\xC0\xFF"
       "k\r",
       "k"},
      {"too many continuation bytes",
       "\xC3\xA9\xA9"
       "m\r",
       "m"},
      {"rub-out after a character", "ab\xC3\xA9\b\r", "a"},
  };
  kit.output.CallerUtf8 = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlushInput(kit);
    port.Feed(c.typed);
    GetInput(kit, {.max_length = 10});
    EXPECT_EQ(kit.input.Text, c.answer);
    EXPECT_EQ(port.PendingInput(), 0u);
    // Nothing of a dropped character comes back to the caller.
    const std::string echoed = TakeSent();
    EXPECT_TRUE(std::none_of(echoed.begin(), echoed.end(), [](char ch) { return ch & 0x80; }))
        << testing::Visible(echoed);
  }
}

}  // namespace
}  // namespace gramble
