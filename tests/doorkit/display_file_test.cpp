#include <gtest/gtest.h>
#include <fstream>

#include "doorkit/output.h"
#include "tests/console/screen_text.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

using testing::Count;

class DisplayFileTest : public testing::KitTest {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir.Path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Lines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
  }
  testing::TempDir dir;
};

TEST_F(DisplayFileTest, MissingOrUnreadableFileSaysSo) {
  // A directory opens but cannot be read (permissions would not stop a test run as root).
  for (const std::string& path : {dir.Path("nothing.txt"), dir.Path()}) {
    SCOPED_TRACE(path);
    const std::int64_t before = clock.MonotonicMs();
    DisplayFile(kit, path);
    EXPECT_EQ(Count(TakeSent(), "\a"), 1);
    EXPECT_EQ(CallerRow(kit.output.CursorRow - 1).substr(31, 15), "File not found!");  // centred
    EXPECT_EQ(clock.MonotonicMs() - before, 2000);
  }
}

TEST_F(DisplayFileTest, PagesOfTwentyOneLinesAndExitWithE) {
  const std::string path = Write("long.txt", Lines(30));
  port.Feed("e\r");
  DisplayFile(kit, path);
  const std::string sent = TakeSent();
  EXPECT_NE(sent.find("line 21"), std::string::npos);
  EXPECT_EQ(sent.find("line 22"), std::string::npos);
  EXPECT_EQ(sent.find('\0'), std::string::npos);
  EXPECT_NE(sent.find("to Exit"), std::string::npos);
}

TEST_F(DisplayFileTest, ContinuesAfterThePageAndPausesAtTheEnd) {
  const std::string path = Write("long.txt", Lines(30));
  port.Feed("x\r");
  DisplayFile(kit, path);
  const std::string sent = TakeSent();
  EXPECT_NE(sent.find("line 30"), std::string::npos);
  EXPECT_EQ(Count(sent, "to Continue"), 2);
  EXPECT_EQ(port.PendingInput(), 0u);
}

TEST_F(DisplayFileTest, AnimatedScreenIsSentWholeWithoutPaging) {
  const std::string path = Write("anim.ans", "one\r\n\x1b[Atwo\r\nthree");
  port.Feed("\r");
  DisplayFile(kit, path);
  const std::string sent = TakeSent();
  EXPECT_NE(sent.find("one\x1b[Atwothree"), std::string::npos);
  EXPECT_EQ(sent.find('\0'), std::string::npos);
}

TEST_F(DisplayFileTest, HostileFileIsShownWithoutOverrunning) {
  std::string bytes(5000, 'L');
  bytes += std::string("\0\0nul\r\rlone cr\nlone lf", 22);
  const std::string path = Write("odd.txt", bytes);
  port.Feed("\r");
  DisplayFile(kit, path);
  const std::string sent = TakeSent();
  EXPECT_NE(sent.find(std::string(80, 'L')), std::string::npos);
  EXPECT_NE(sent.find("lone lf"), std::string::npos);
  EXPECT_LE(kit.output.CursorRow, 23);
}

// A file's lines become the caller's cells: the blanks that centre a line on the cleared
// screen are a cursor move, and a file that clears the screen itself gets no clear before it.
TEST_F(DisplayFileTest, CentringBlanksAndTheFilesOwnClearCostNothing) {
  const struct {
    const char* name;
    std::string bytes;
    std::string row2;  // the caller's second row, from its first column
  } cases[] = {
      {"centred", "\r\n" + std::string(30, ' ') + "CENTRED TITLE\r\n",
       std::string(30, ' ') + "CENTRED TITLE"},
      {"its own clear", "\x1b[2J\x1b[1;33mTITLE\x1b[0m\r\nbelow\r\n", "below"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayText(kit, "left over", {.row = 2, .col = 1});
    TakeSent();
    port.Feed("\r");
    DisplayFile(kit, Write("file.txt", c.bytes));
    const std::string sent = TakeSent();
    EXPECT_EQ(CallerRow(2).substr(0, c.row2.size()), c.row2);
    EXPECT_EQ(CallerRow(2).find("left over"), std::string::npos);
    EXPECT_EQ(sent.find("     "), std::string::npos) << testing::Visible(sent);
    EXPECT_LE(Count(sent, "\x1b[2J"), 1) << testing::Visible(sent);
    EXPECT_EQ(sent.find('\0'), std::string::npos);
  }
}

TEST_F(DisplayFileTest, PressEnterWaitsForEnterAndRestoresThePosition) {
  DisplayText(kit, "", {.row = 5, .col = 9});
  port.Feed("abc\r");
  PressEnter(kit);
  EXPECT_EQ(kit.output.CursorRow, 5);
  EXPECT_EQ(kit.output.CursorColumn, 9);
  EXPECT_EQ(port.PendingInput(), 0u);
  const std::string sent = TakeSent();
  EXPECT_NE(sent.find("ENTER"), std::string::npos);
  EXPECT_EQ(sent.find("abc"), std::string::npos);  // the pause does not echo

  caller.AnsiGraphics = false;
  port.Feed("\r");
  PressEnter(kit);
  EXPECT_NE(TakeSent().find(std::string(27, ' ') + " Press (ENTER) to Continue "),
            std::string::npos);
}

}  // namespace
}  // namespace gramble
