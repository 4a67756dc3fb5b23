// A node with no sysop's terminal, watched and driven through `gramble --watch` from a terminal
// of the sysop's own: the listing, the mirror with its status lines, the sysop's keys, the
// chat, the detach, and the watchers that are turned away.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/cp437.h"
#include "doorkit/console/virtual_screen.h"
#include "doorkit/kit.h"
#include "tests/e2e/door_process.h"
#include "tests/e2e/shown_text.h"
#include "tests/support/temp_dir.h"
#include "watch/watch_client.h"

namespace gramble {
namespace {

using testing::DoorProcess;
using testing::ScreenText;

// On the minute, so that no minute of the caller's time passes while a test runs.
constexpr char kStart[] = "FAKETIME=@2024-03-04 10:00:00";
const std::string kSocket = "GRAMBLE.N2.sock";

// A UTF-8 watcher's stream with its characters back in code page 437, one byte a cell.
std::string Cp437FromUtf8(std::string_view stream) {
  static const std::map<std::string, char> back = [] {
    std::map<std::string, char> map;
    for (int ch = 128; ch < 256; ++ch) {
      map[std::string(Cp437ToUtf8(static_cast<std::uint8_t>(ch)))] = static_cast<char>(ch);
    }
    return map;
  }();
  std::string out;
  for (std::size_t i = 0; i < stream.size();) {
    const auto lead = static_cast<unsigned char>(stream[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const auto found = back.find(std::string(stream.substr(i, length)));
    out += length == 1 || found == back.end() ? stream[i] : found->second;
    i += length == 1 || found == back.end() ? 1 : length;
  }
  return out;
}

VirtualScreen Rendered(std::string_view bytes) {
  VirtualScreen screen;
  screen.Write(bytes);
  return screen;
}

VirtualScreen WatcherScreen(const DoorProcess& watcher) {
  return Rendered(Cp437FromUtf8(watcher.Received()));
}

// Reads until what the process has sent renders as wanted.
bool ScreenComes(DoorProcess& process, const std::function<bool(const VirtualScreen&)>& wanted,
                 bool watcher, int timeout_ms = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const VirtualScreen screen = watcher ? WatcherScreen(process) : Rendered(process.Received());
    if (wanted(screen)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    process.ReadUntil("no text the door sends", 100, process.Received().size());
  }
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::FaketimeInstalled()) GTEST_SKIP() << "faketime is not installed";
    gramble::testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir.Path(), dir.Path("DOOR.SYS"),
                                           "Watch Test BBS");
    // Node 2, the local display on, 45 minutes left.
    gramble::testing::WriteCallerDoorSys(dir.Path("DOOR.SYS"), "COM1:", "Y");
  }

  // The door on the BBS's own connection, at its title.
  std::unique_ptr<DoorProcess> StartDoor() {
    auto door = std::make_unique<DoorProcess>(
        GRAMBLE_BINARY, std::vector<std::string>{"GRAMBLE.CFG", "/FD"}, dir.Path(),
        DoorProcess::Line::kConsole,
        std::vector<std::string>{std::string("LD_PRELOAD=") + testing::kFaketimeLibrary, kStart});
    EXPECT_TRUE(door->ReadUntil("\x1b[6n"));
    door->Type("\x1b[1;1R");
    EXPECT_TRUE(door->ReadPrompt("Want Instructions?"));
    return door;
  }

  static void ToTheBoard(DoorProcess& door) {
    door.Type("n\r");
    EXPECT_TRUE(door.ReadPrompt("Option:"));
  }

  std::unique_ptr<DoorProcess> Watch(const std::vector<std::string>& args,
                                     const std::string& lang = "LANG=C.UTF-8", int rows = 25) {
    std::vector<std::string> words = {"--watch"};
    words.insert(words.end(), args.begin(), args.end());
    return std::make_unique<DoorProcess>(GRAMBLE_BINARY, words, dir.Path(),
                                         DoorProcess::Line::kTerminal,
                                         std::vector<std::string>{lang}, rows);
  }

  // From the board: quit, decline another game, pass the top players. The door's end as a BBS
  // sees it: exit 0, the whole error log as given (by default nothing logged), the farewell
  // last on the caller's screen, and no socket of the door left.
  void QuitAndCheckTheEnd(DoorProcess& door, const std::string& whole_log = "") {
    EXPECT_TRUE(door.Answer("Option:", "q\r"));
    EXPECT_TRUE(door.Answer("Another", "n\r"));
    EXPECT_TRUE(door.Answer("Continue", "\r"));
    EXPECT_EQ(door.Wait(), 0);
    const std::string log = FileText(dir.Path("VSTBAR.ERR"));
    if (whole_log.empty()) {
      EXPECT_FALSE(std::filesystem::exists(dir.Path("VSTBAR.ERR"))) << log;
      EXPECT_FALSE(std::filesystem::exists(dir.Path(kSocket)));
    } else {
      EXPECT_TRUE(std::regex_match(log, std::regex(whole_log))) << log;
    }
    const VirtualScreen last = Rendered(door.Received());
    EXPECT_NE(last.RowText(3).find("Please wait while Watch Test BBS reloads."), std::string::npos)
        << ScreenText(last);
  }

  // Line n (from 1) of the drop file written back.
  std::string DropFileLine(int n) {
    std::istringstream in(FileText(dir.Path("DOOR.SYS")));
    std::string line;
    for (int i = 0; i < n && std::getline(in, line); ++i) {
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  gramble::testing::TempDir dir;
};

TEST_F(WatchTest, SysopWatchesAndDrivesTheNodeFromATerminalOfTheirOwn) {
  const auto door = StartDoor();
  const auto socket_mode = std::filesystem::status(dir.Path(kSocket)).permissions();
  EXPECT_EQ(socket_mode, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The listing: node, caller, minutes left, since when.
  const auto list = Watch({});
  EXPECT_EQ(list->Wait(), 0);
  EXPECT_TRUE(list->ReadUntil("\r\n   2  Pat Caller                        45  10:00\r\n", 2000, 0))
      << list->Received();

  // Attached: the caller's board above the status lines, in UTF-8.
  const auto watcher = Watch({"2"});
  ASSERT_TRUE(ScreenComes(
      *watcher,
      [](const VirtualScreen& s) { return s.RowText(25).find("HOME=Help") != std::string::npos; },
      true))
      << watcher->Received();
  EXPECT_TRUE(watcher->ConsoleIsRaw());
  // The title's box, in UTF-8.
  EXPECT_TRUE(watcher->ReadUntil("\xe2\x95\x94", 2000, 0));
  EXPECT_EQ(WatcherScreen(*watcher).At(5, 26).ch, 201);

  ToTheBoard(*door);
  ASSERT_TRUE(ScreenComes(
      *watcher,
      [](const VirtualScreen& s) { return s.RowText(19).find("Option:") != std::string::npos; },
      true));
  const VirtualScreen caller = Rendered(door->Received());
  const VirtualScreen mirror = WatcherScreen(*watcher);
  for (int row = 1; row <= kLastDoorRow; ++row) {
    EXPECT_EQ(mirror.RowText(row), caller.RowText(row)) << "row " << row;
  }
  EXPECT_EQ(mirror.RowText(24).substr(0, 20), "2 (38400) Pat Caller");
  EXPECT_EQ(mirror.RowText(25).substr(70, 3), " 45");

  // Up: five minutes more, on the status line.
  watcher->Type("\x1b[A");
  EXPECT_TRUE(ScreenComes(
      *watcher, [](const VirtualScreen& s) { return s.RowText(25).substr(70, 3) == " 50"; }, true))
      << ScreenText(WatcherScreen(*watcher));

  // A chat: what the watcher types is on the caller's line; ESC ends it.
  watcher->Type("\x1b[21~");
  ASSERT_TRUE(door->ReadPrompt("Sysop CHAT active at"));
  watcher->Type("hello caller");
  EXPECT_TRUE(ScreenComes(
      *door, [](const VirtualScreen& s) { return s.RowText(3).starts_with("hello caller"); },
      false))
      << ScreenText(Rendered(door->Received()));
  watcher->Type("\x1b");
  EXPECT_TRUE(door->Answer("Press (", "\r"));

  // Ctrl-] detaches: the watcher's terminal is its own again, and the caller plays on.
  watcher->Type("\x1d");
  EXPECT_EQ(watcher->Wait(), 0);
  EXPECT_TRUE(watcher->ReadUntil("Detached from node 2; its session goes on.", 2000, 0));
  EXPECT_FALSE(watcher->ConsoleIsRaw());
  QuitAndCheckTheEnd(*door);
  EXPECT_EQ(DropFileLine(19), "50");
}

// A watcher on a terminal of 24 rows: the caller's rows and the first status line, the help
// line there when Home asks for it, and never the bottom row, which would overwrite it. A
// plain-ASCII watcher, whose screen is rendered byte for byte (the help line's arrows in
// UTF-8 would come back as control codes).
TEST_F(WatchTest, AWatcherOf24RowsSeesEveryRowOfTheDoorAndOneStatusLine) {
  const auto door = StartDoor();
  ToTheBoard(*door);
  const auto watcher = Watch({"2"}, "LANG=C", 24);
  ASSERT_TRUE(ScreenComes(
      *watcher,
      [](const VirtualScreen& s) { return s.RowText(19).find("Option:") != std::string::npos; },
      true))
      << watcher->Received();
  const VirtualScreen caller = Rendered(door->Received());
  VirtualScreen mirror = WatcherScreen(*watcher);
  for (int row = 1; row <= kLastDoorRow; ++row) {
    std::string shown = caller.RowText(row);
    for (char& ch : shown) ch = Cp437ToAscii(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(mirror.RowText(row), shown) << "row " << row;
  }
  EXPECT_EQ(mirror.RowText(24).substr(0, 20), "2 (38400) Pat Caller");

  watcher->Type("\x1b[H");
  EXPECT_TRUE(ScreenComes(
      *watcher,
      [](const VirtualScreen& s) { return s.RowText(24).find("Add Time") != std::string::npos; },
      true))
      << ScreenText(WatcherScreen(*watcher));
  watcher->Type("\x1b[H");
  EXPECT_TRUE(ScreenComes(
      *watcher,
      [](const VirtualScreen& s) { return s.RowText(24).find("Pat Caller") != std::string::npos; },
      true))
      << ScreenText(WatcherScreen(*watcher));
  mirror = WatcherScreen(*watcher);
  EXPECT_EQ(mirror.RowText(25), std::string(80, ' ')) << ScreenText(mirror);
  EXPECT_EQ(watcher->Received().find("\x1b[25;"), std::string::npos);

  watcher->Type("\x1d");  // Ctrl-]: detach
  EXPECT_EQ(watcher->Wait(), 0);
  QuitAndCheckTheEnd(*door);
}

TEST_F(WatchTest, ASecondWatcherAndBadWatchersAreTurnedAwayAndTheSessionGoesOn) {
  const auto door = StartDoor();
  ToTheBoard(*door);
  const auto first = Watch({"2"});
  ASSERT_TRUE(ScreenComes(
      *first,
      [](const VirtualScreen& s) { return s.RowText(25).find("HOME=Help") != std::string::npos; },
      true));

  const auto second = Watch({"2"});
  EXPECT_EQ(second->Wait(), 1);
  EXPECT_TRUE(second->ReadUntil("Node 2 is already watched.", 2000, 0));
  EXPECT_FALSE(second->ConsoleIsRaw());
  const auto listed = Watch({});
  EXPECT_EQ(listed->Wait(), 0);
  EXPECT_TRUE(listed->ReadUntil("10:00  watched", 2000, 0)) << listed->Received();
  const auto missing = Watch({"7"});
  EXPECT_EQ(missing->Wait(), 1);
  EXPECT_TRUE(missing->ReadUntil("Node 7 is not running here", 2000, 0));

  // The watcher sends garbage: broken and overlong sequences, unknown keys and a megabyte of
  // them, ending in half a sequence. None of it is a key; the door takes it all and goes on.
  std::string garbage;
  while (garbage.size() < (1 << 20)) {
    garbage += "\x1b[99~\x1b[1;5\x1b[" + std::string(40, '7') + "~\x1bO\x01\x1b[[Z\x1b[?";
  }
  garbage += "\x1b[2";
  first->Type(garbage);
  // F5 over a watch is refused, on the first status line.
  first->Type("\x1b[15~");
  EXPECT_TRUE(ScreenComes(
      *first,
      [](const VirtualScreen& s) {
        return s.RowText(24).find("no shell over a watch") != std::string::npos;
      },
      true, 20000))
      << ScreenText(WatcherScreen(*first));
  // The watcher vanishes without a detach; the caller plays on.
  first->HangUp();
  EXPECT_NE(first->Wait(), -1);
  QuitAndCheckTheEnd(*door);
  EXPECT_EQ(door->Received().find("Sysop has exited"), std::string::npos);
}

// A file where the socket goes stays as it is: one line in the error log, and the session goes
// on unwatched.
TEST_F(WatchTest, AFileWhereTheSocketGoesIsLoggedAndTheSessionGoesOnUnwatched) {
  std::ofstream(dir.Path(kSocket)) << "the sysop's notes";
  const auto door = StartDoor();
  const auto watcher = Watch({"2"});
  EXPECT_EQ(watcher->Wait(), 1);
  EXPECT_TRUE(
      watcher->ReadUntil("Node 2 cannot be watched: GRAMBLE.N2.sock is not a socket.", 2000, 0))
      << watcher->Received();
  ToTheBoard(*door);
  QuitAndCheckTheEnd(*door,
                     "Vestibar: node 2 cannot be watched: GRAMBLE.N2.sock exists and is not a "
                     "socket ON 03-04-2024 AT 10:00:[0-5][0-9]\r\n");
  EXPECT_EQ(FileText(dir.Path(kSocket)), "the sysop's notes");
}

// Another user is turned away by the peer's credentials, even with the socket's permissions
// opened to everyone; and without that, by the permissions.
TEST_F(WatchTest, AnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  const auto door = StartDoor();
  ToTheBoard(*door);
  const std::string path = dir.Path(kSocket);
  auto as_nobody = [&path] {
    const pid_t child = fork();
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
      SystemClock clock;
      _exit(static_cast<int>(QueryNode(path, clock).kind));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(as_nobody(), static_cast<int>(NodeAnswer::Kind::kNoAccess));
  ASSERT_EQ(chmod(path.c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  EXPECT_EQ(as_nobody(), static_cast<int>(NodeAnswer::Kind::kRefused));

  // The door's own user still watches.
  const auto watcher = Watch({"2"});
  EXPECT_TRUE(ScreenComes(
      *watcher,
      [](const VirtualScreen& s) { return s.RowText(25).find("HOME=Help") != std::string::npos; },
      true));
  watcher->Type("\x1d");
  EXPECT_EQ(watcher->Wait(), 0);
  QuitAndCheckTheEnd(*door);
}

}  // namespace
}  // namespace gramble
