// The built door under a BBS that writes DOOR32.SYS and hands over the caller's telnet
// connection: the test listens on 127.0.0.1, connects as the caller's terminal and starts the
// door with the accepted connection inherited, its number in the drop file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "doorkit/console/virtual_screen.h"
#include "doorkit/session.h"
#include "records/player_record.h"
#include "tests/e2e/dealt_words.h"
#include "tests/e2e/door_process.h"
#include "tests/e2e/shown_text.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

using testing::DoorProcess;
using testing::LastText;
using testing::ScreenText;

const std::string kFarewell = "Please wait while Line Test BBS reloads.";

class Door32Test : public ::testing::Test {
 protected:
  // The node's files: GRAMBLE.CFG naming DOOR32.SYS (with the alias option on), and a
  // DOOR32.SYS for a telnet caller on the inherited descriptor.
  void SetUp() override {
    testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir.Path(), dir.Path("DOOR32.SYS"),
                                  "Line Test BBS");
    std::string config = ReadFile("GRAMBLE.CFG");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < config.size();) {
      const std::size_t end = config.find('\n', at);
      lines.push_back(config.substr(at, end - at));
      at = end == std::string::npos ? config.size() : end + 1;
    }
    lines[4 + 30 - 1] = "Y";  // play under the alias
    config.clear();
    for (const auto& line : lines) config += line + "\n";
    std::ofstream(dir.Path("GRAMBLE.CFG"), std::ios::binary) << config;
    door32_ = "2\r\n" + std::to_string(DoorProcess::kSocketDescriptor) +
              "\r\n38400\r\nTest BBS Software 1.0\r\n7\r\nPat Caller\r\nPatch\r\n20\r\n45\r\n1\r\n"
              "1\r\n";
    std::ofstream(dir.Path("DOOR32.SYS"), std::ios::binary) << door32_;
  }

  std::string ReadFile(const std::string& name) {
    std::ifstream in(dir.Path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  testing::TempDir dir;
  std::string door32_;
};

TEST_F(Door32Test, ATelnetCallerPlaysAWordAndQuits) {
  if (!testing::FaketimeInstalled()) GTEST_SKIP() << "faketime is not installed";
  struct stat drop_before {};
  stat(dir.Path("DOOR32.SYS").c_str(), &drop_before);
  DoorProcess door(GRAMBLE_BINARY, {"GRAMBLE.CFG"}, dir.Path(), DoorProcess::Line::kSocket,
                   testing::FaketimeEnvironment("@2026-06-15 12:00:30"));
  ASSERT_TRUE(door.Answer("\x1b[6n", "\x1b[1;1R"));
  // The character-set probe, answered as a code page 437 terminal would.
  ASSERT_TRUE(door.Answer("\x1b[6n", "\x1b[1;3R"));
  ASSERT_TRUE(door.Answer("Want Instructions?", "\r")) << ScreenText(door.Received());
  ASSERT_TRUE(door.ReadPrompt("Option:")) << ScreenText(door.Received());

  // The door seeded its letters in the second it started, the first or a later one on a busy
  // machine.
  std::vector<DealtLetters> seeded;
  for (int second = 30; second < 60; ++second) seeded.push_back(testing::LettersOfSecond(second));
  const DealtLetters* letters = nullptr;
  VirtualScreen board;
  board.Write(door.Received());
  for (const auto& candidate : seeded) {
    if (board.RowText(21).find(testing::Spaced(candidate)) != std::string::npos) {
      letters = &candidate;
    }
  }
  ASSERT_NE(letters, nullptr) << ScreenText(door.Received());
  const std::string word = testing::WordsFor(*letters).at(0);
  // The word typed with a client's arrow, function and editing keys in it and a terminal's
  // answer, one sequence cut between two segments: none of them is typing.
  door.Type("\x1b[D" + word.substr(0, 1) + "\x1bOP\x1b");
  usleep(50'000);
  door.Type("[A" + word.substr(1, 1) + "\x1b[3~\x1b[?1;2c" + word.substr(2) + "\r");
  ASSERT_TRUE(testing::ReadUntilListed(door, word)) << ScreenText(door.Received());
  door.Type("q\r");
  ASSERT_TRUE(door.Answer("Another", "n\r")) << ScreenText(door.Received());
  ASSERT_TRUE(door.Answer("Continue", "\r")) << ScreenText(door.Received());

  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(ReadFile("VSTBAR.ERR"), "");
  EXPECT_EQ(LastText(door.Received()), kFarewell) << ScreenText(door.Received());
  // The door returned to the BBS: the caller is still connected, to the BBS.
  EXPECT_TRUE(door.ConnectionOpen());

  const std::string players = ReadFile("GRAMBLE.USR");
  ASSERT_EQ(players.size(), kPlayerRecordSize);
  const PlayerRecord record = UnpackPlayerRecord(players);
  EXPECT_EQ(record.Name, "PATCH");
  EXPECT_EQ(record.LastPlayDate, "06-15-26");
  EXPECT_DOUBLE_EQ(record.Score, testing::Score(word));
  EXPECT_EQ(record.Plays, 1);

  // Nothing is written back into DOOR32.SYS.
  struct stat drop_after {};
  ASSERT_EQ(stat(dir.Path("DOOR32.SYS").c_str(), &drop_after), 0);
  EXPECT_EQ(drop_after.st_ino, drop_before.st_ino);
  EXPECT_EQ(ReadFile("DOOR32.SYS"), door32_);
}

// The title reaches a telnet caller as one segment: several small ones would wait, each after
// the first, for the caller's delayed acknowledgement.
TEST_F(Door32Test, TheTitleArrivesInOneRead) {
  DoorProcess door(GRAMBLE_BINARY, {"GRAMBLE.CFG"}, dir.Path(), DoorProcess::Line::kSocket);
  ASSERT_TRUE(door.Answer("\x1b[6n", "\x1b[1;1R"));
  ASSERT_TRUE(door.Answer("\x1b[6n", "\x1b[1;3R"));
  const std::size_t answered = door.Received().size();
  ASSERT_TRUE(door.ReadPrompt("Want Instructions?")) << ScreenText(door.Received());
  std::vector<std::size_t> ends;
  for (const std::size_t end : door.ReadEnds()) {
    if (end > answered) ends.push_back(end);
  }
  EXPECT_EQ(ends, std::vector<std::size_t>{door.Received().size()});
  EXPECT_NE(ScreenText(door.Received()).find("G R A M B L E"), std::string::npos);
  door.HangUp();
  EXPECT_EQ(door.Wait(5000), 0);
  EXPECT_EQ(ReadFile("VSTBAR.ERR"), "");
}

TEST_F(Door32Test, TheCallerClosingTheConnectionMidGameEndsTheDoorAtOnce) {
  // The sysop's terminal beside the socket shows how the call ended.
  DoorProcess door(GRAMBLE_BINARY, {"GRAMBLE.CFG"}, dir.Path(),
                   DoorProcess::Line::kSocketAndConsole, {"LANG=C"});
  ASSERT_TRUE(door.Answer("\x1b[6n", "\x1b[1;1R"));
  // The character-set probe, answered as a code page 437 terminal would.
  ASSERT_TRUE(door.Answer("\x1b[6n", "\x1b[1;3R"));
  ASSERT_TRUE(door.Answer("Want Instructions?", "\r")) << ScreenText(door.Received());
  ASSERT_TRUE(door.ReadPrompt("Option:")) << ScreenText(door.Received());
  door.HangUp();

  EXPECT_EQ(door.Wait(5000), 0);
  EXPECT_EQ(ReadFile("VSTBAR.ERR"), "");
  EXPECT_EQ(LastText(door.ConsoleReceived()), "Carrier lost ... Loading Line Test BBS")
      << ScreenText(door.ConsoleReceived());
  const std::string players = ReadFile("GRAMBLE.USR");
  ASSERT_EQ(players.size(), kPlayerRecordSize);
  EXPECT_EQ(UnpackPlayerRecord(players).Name, "PATCH");
  EXPECT_EQ(ReadFile("DOOR32.SYS"), door32_);
}

// A drop file naming a descriptor that is not the BBS's: no line, one line logged, nothing sent.
TEST_F(Door32Test, ADescriptorThatIsNotTheBbssIsLogged) {
  const struct {
    const char* name;
    const char* type_and_descriptor;
  } cases[] = {
      {"a descriptor the door did not inherit", "2\r\n97\r\n"},
      // The door's own sysop terminal takes that number as it starts, and must not become the
      // caller's line.
      {"descriptor 3, which the BBS did not hand over", "1\r\n3\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dir.Path("VSTBAR.ERR").c_str());
    std::ofstream(dir.Path("DOOR32.SYS"), std::ios::binary)
        << c.type_and_descriptor << "38400\r\nBBS\r\n7\r\nPat Caller\r\n\r\n20\r\n45\r\n1\r\n1\r\n";
    DoorProcess door(GRAMBLE_BINARY, {"GRAMBLE.CFG"}, dir.Path(),
                     DoorProcess::Line::kSocketAndConsole, {"LANG=C"});
    EXPECT_EQ(door.Wait(), kExitFailed);
    const std::string log = ReadFile("VSTBAR.ERR");
    EXPECT_EQ(log.rfind("Vestibar: ERROR #  52  in Line 32  ON ", 0), 0u) << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line";
    EXPECT_EQ(LastText(door.ConsoleReceived()), "Bad File Number  Aborting.......")
        << ScreenText(door.ConsoleReceived());
    EXPECT_EQ(door.Received(), "") << "the caller was sent something";
    EXPECT_EQ(ReadFile("GRAMBLE.USR"), "");
  }
}

}  // namespace
}  // namespace gramble
