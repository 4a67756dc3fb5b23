// A LOCAL session on a sysop's terminal of 24 rows, the default of many terminals and
// multiplexers: the door's 23 rows and the first status line (the help line when Home asks for
// it), and the bottom row never drawn, so that nothing below overwrites it.
#include <gtest/gtest.h>

#include <filesystem>

#include "doorkit/console/virtual_screen.h"
#include "tests/e2e/door_process.h"
#include "tests/e2e/shown_text.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

using testing::DoorProcess;
using testing::ScreenText;

VirtualScreen Rendered(const std::string& bytes) {
  VirtualScreen screen;
  screen.Write(bytes);
  return screen;
}

TEST(ShortTerminal, ALocalSessionOn24RowsShowsTheDoorsRowsAndOneStatusLine) {
  testing::TempDir dir;
  testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir.Path(), "/bbs/DOOR.SYS", "Local");
  DoorProcess door(GRAMBLE_BINARY, {"GRAMBLE.CFG", "LOCAL"}, dir.Path(),
                   DoorProcess::Line::kConsole, {"LANG=C"}, 24);
  ASSERT_TRUE(door.Answer("Instructions?", "n\r"));
  ASSERT_TRUE(door.ReadPrompt("Option:"));
  VirtualScreen screen = Rendered(door.Received());
  EXPECT_NE(screen.RowText(19).find("Option:"), std::string::npos) << ScreenText(screen);
  EXPECT_NE(screen.RowText(24).find("GRAMBLE 1.5"), std::string::npos) << ScreenText(screen);

  // Home: the help line takes the status line's place; Home again gives it back.
  door.Type("\x1b[H");
  door.ReadUntil("Add Time", 5000);
  screen = Rendered(door.Received());
  EXPECT_NE(screen.RowText(24).find("Add Time"), std::string::npos) << ScreenText(screen);
  door.Type("\x1b[H");
  door.ReadUntil("GRAMBLE 1.5", 5000);
  screen = Rendered(door.Received());
  EXPECT_NE(screen.RowText(24).find("GRAMBLE 1.5"), std::string::npos) << ScreenText(screen);

  // The board's prompt still stands; the mirror does not send it again.
  door.Type("q\r");
  EXPECT_TRUE(door.Answer("Another", "n\r"));
  EXPECT_TRUE(door.Answer("Continue", "\r"));
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(testing::LastText(door.Received()), "Returning you to DOS");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("VSTBAR.ERR")));
  // Not once in the whole session, the farewell and the shell's line below it included.
  EXPECT_EQ(door.Received().find("\x1b[25;"), std::string::npos);
  EXPECT_EQ(Rendered(door.Received()).RowText(25), std::string(80, ' '));
}

}  // namespace
}  // namespace gramble
