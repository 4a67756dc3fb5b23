// Every screen of the game as an ANSI caller sees it, from the title to the farewell: each
// scene is played on the kit of fakes, and what the caller got, cut at every wait of the door,
// is rendered on the kit's own screen beside the golden stream of the same scene. The golden
// streams under data/screens/ hold the full sequences of every routine (a position, a complete
// colour pair and a reset around each text, a colour before every erase); the caller must see
// the same cells, colours and blink included, and the cursor in the same place whenever the
// door waits. A line end on the door's last row scrolls the door's rows, as on the local
// screen: in the streams, a line feed from the bottom row and the cursor back on row 23.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "doorkit/session.h"
#include "game/score_screens.h"
#include "records/hall_of_fame.h"
#include "records/ranking.h"
#include "tests/console/screen_text.h"
#include "tests/game/game_fixture.h"
#include "tests/support/caller_terminal.h"

namespace gramble {
namespace {

namespace fs = std::filesystem;

using Chunks = std::vector<std::string>;

fs::path GoldenPath(const std::string& scene) {
  return fs::path(__FILE__).parent_path() / "data" / "screens" / (scene + ".chunks");
}

// A golden stream: each chunk as its length in decimal, a line end, its bytes and a line end.
Chunks ReadGolden(const std::string& scene) {
  std::ifstream in(GoldenPath(scene), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Chunks chunks;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) break;
    const std::size_t length = std::stoul(bytes.substr(at, end - at));
    chunks.push_back(bytes.substr(end + 1, length));
    at = end + 1 + length + 1;
  }
  return chunks;
}

// Every cell as the caller sees it: its character and its attribute; of a blank, which shows
// no foreground, its background and blink.
std::string Cells(const VirtualScreen& screen) {
  std::string text;
  char hex[4];
  for (int row = 1; row <= VirtualScreen::kRows; ++row) {
    text += screen.RowText(row) + " |";
    for (int col = 1; col <= VirtualScreen::kCols; ++col) {
      const Cell cell = screen.At(row, col);
      std::snprintf(hex, sizeof hex, "%02x", cell.ch == ' ' ? cell.attr & 0xF0 : cell.attr);
      text += hex;
    }
    text += '\n';
  }
  return text;
}

class CallerScreensTest : public testing::GameTest {
 protected:
  // Plays the scene, the caller answering at each wait for a key; the session may end in it.
  Chunks Play(const std::function<void()>& scene, std::vector<std::string> answers = {}) {
    TakeSent();
    Chunks played;
    std::size_t next = 0;
    clock.on_advance = [&](std::int64_t) {
      played.push_back(TakeSent());
      const bool waiting_for_a_key = clock.WaitsForAKey();
      if (waiting_for_a_key && port.PendingInput() == 0 && next < answers.size()) {
        port.Feed(answers[next++]);
      }
    };
    try {
      scene();
      // What the caller sees once the door waits next.
      WaitSeconds(kit, 0);
    } catch (const SessionEnd&) {
    }
    clock.on_advance = nullptr;
    played.push_back(TakeSent());
    EXPECT_EQ(next, answers.size()) << "answers left over";
    return played;
  }

  // The screens a terminal shows at the waits of a stream, with the cursor, each one once where
  // the door waited again on the same screen: how often an idle door wakes is no part of what
  // the caller sees.
  static std::vector<std::string> ScreensAtWaits(const Chunks& chunks, std::size_t& bytes) {
    std::vector<std::string> screens;
    VirtualScreen terminal;
    bytes = 0;
    for (const std::string& chunk : chunks) {
      terminal.Write(chunk);
      bytes += chunk.size();
      std::string shown = Cells(terminal) + std::to_string(terminal.CursorRow()) + ";" +
                          std::to_string(terminal.CursorColumn());
      if (screens.empty() || screens.back() != shown) screens.push_back(std::move(shown));
    }
    return screens;
  }

  // The same screens at the waits as the golden stream gives, in fewer bytes.
  void Check(const std::string& scene, const Chunks& played) {
    const Chunks golden = ReadGolden(scene);
    std::size_t full_bytes = 0, sent_bytes = 0;
    const std::vector<std::string> full = ScreensAtWaits(golden, full_bytes);
    const std::vector<std::string> sent = ScreensAtWaits(played, sent_bytes);
    ASSERT_EQ(sent.size(), full.size()) << scene << ": the door waited on other screens";
    for (std::size_t i = 0; i < full.size(); ++i) {
      SCOPED_TRACE(scene + ", screen " + std::to_string(i));
      ASSERT_TRUE(sent[i] == full[i]);
    }
    EXPECT_LT(sent_bytes, full_bytes);
    ReplayThroughProfiles(scene, golden);
  }

  // The golden screens drawn by the writer for each kind of terminal and read back by such a
  // terminal: an ANSI one, of code page 437 or UTF-8, shows the same cells at every wait; a plain
  // one gets printable text, line ends and form feeds only.
  void ReplayThroughProfiles(const std::string& scene, const Chunks& golden) {
    const struct {
      const char* name;
      ScreenProfile profile;
    } profiles[] = {
        {"code page 437", CallerProfile(true, false)},
        {"UTF-8", CallerProfile(true, true)},
        {"plain", CallerProfile(false, false)},
    };
    for (const auto& p : profiles) {
      SCOPED_TRACE(scene + " through the " + p.name + " profile");
      const bool plain = p.profile.kind == ScreenProfile::Kind::kPlain;
      const bool utf8 = p.profile.charset == ScreenProfile::Charset::kUtf8;
      ScreenWriter writer(p.profile, true);
      VirtualScreen full, shown;
      testing::Utf8ToCp437 decoder;
      for (std::size_t i = 0; i < golden.size(); ++i) {
        full.Write(golden[i]);
        std::string out;
        writer.Frame(full, out);
        SCOPED_TRACE("wait " + std::to_string(i) + ": " + testing::Visible(out));
        if (plain) {
          for (const char c : out) {
            const auto byte = static_cast<unsigned char>(c);
            ASSERT_TRUE((byte >= 32 && byte < 127) || c == '\r' || c == '\n' || c == '\f' ||
                        c == '\b' || c == '\a');
          }
          continue;
        }
        shown.Write(utf8 ? decoder.Feed(out) : out);
        ASSERT_EQ(Cells(shown), Cells(full));
        ASSERT_EQ(shown.CursorRow(), full.CursorRow());
        if (!full.PendingWrap()) {
          ASSERT_EQ(shown.CursorColumn(), full.CursorColumn());
        }
      }
      EXPECT_EQ(decoder.UnknownCount(), 0);
    }
  }

  // Players of this month, the first scoring most.
  void WritePlayers(int count) {
    for (int n = 1; n <= count; ++n) {
      PlayerRecord record = NewPlayerRecord("PLAYER " + std::to_string(n), Today());
      record.Score = 5000 - 250 * n;
      WriteRecord(record);
    }
  }

  void WriteHallOfFame() {
    AppendHallOfFameEntry(dir.Path(), {"04/26", "FIRST WINNER", 4321}, "Test BBS");
    AppendHallOfFameEntry(dir.Path(), {"05/26", "SECOND WINNER", 987}, "Test BBS");
  }

  void WriteInstructions() {
    std::string text = "\x1b[1;33m    How to play\x1b[0m\r\n\r\n";
    for (int n = 1; n <= 28; ++n) {
      text += " Line " + std::to_string(n) + " of the rules, with @codes@ left as they are.\r\n";
    }
    std::ofstream(dir.Path("GRAMBLE.INS"), std::ios::binary) << text;
  }

  // A game in progress: the player on file, the letters known and a full column.
  void StartAGame() {
    game.IsFirstGame = false;
    StartGame(game);
    SetLetters("CATNODGSETXYZQW");
    for (int i = 0; i < 12; ++i) game.Columns[1].push_back(std::string("QQ") + char('A' + i) + "Z");
  }
};

TEST_F(CallerScreensTest, Title) {
  Check("title", Play(
                     [&] {
                       ShowTitleScreen(game);
                       OfferInstructions(game);
                     },
                     {"n\r"}));
}

// However many texts make the first screen, it goes to the caller in one write: a socket
// sends it in one segment instead of waiting for the caller's acknowledgements.
TEST_F(CallerScreensTest, TheTitleGoesOutInOneWrite) {
  int writes = 0;
  bool waited = false;
  port.on_send = [&](std::string_view) { writes += waited ? 0 : 1; };
  clock.on_advance = [&](std::int64_t) {
    if (!waited) port.Feed("n\r");
    waited = true;
  };
  ShowTitleScreen(game);
  OfferInstructions(game);
  EXPECT_TRUE(waited);
  EXPECT_EQ(writes, 1);
}

TEST_F(CallerScreensTest, Instructions) {
  WriteInstructions();
  Check("instructions", Play([&] { OfferInstructions(game); }, {"y\r", "x", "\r"}));
}

TEST_F(CallerScreensTest, BoardWithWordsAndNotices) {
  // Accepted, repeated, made of other letters, not in the dictionary, typed with a rub-out;
  // the board redrawn, in plain text after the colour option, and in colour again.
  Check("board", Play(
                     [&] {
                       StartAGame();
                       RefreshBoard(game);
                       PlayGame(game);
                     },
                     {"cat\r", "cat\r", "caat\r", "scat\r", "\r", "dx\bogs\r", "r\r", "c\r",
                      "ant\r", "c\r", "q\r"}));
}

TEST_F(CallerScreensTest, TopPlayersAndHallOfFame) {
  WritePlayers(16);
  WriteHallOfFame();
  Check("top_players", Play([&] { ShowScores(kit, RankingSettingsOf(game)); }, {"x", "\r", "\r"}));
}

TEST_F(CallerScreensTest, DailyLimitAndFarewell) {
  UseConfig({{2, "3"}});
  PlayerRecord record = NewPlayerRecord(game.PlayerName, Today());
  record.GamesToday = 3;
  record.Plays = 3;
  record.Score = 1234;
  WriteRecord(record);
  WriteHallOfFame();
  game.IsFirstGame = false;
  Check("daily_limit", Play([&] { StartGame(game); }, {"\r", "\r", "\r"}));
}

TEST_F(CallerScreensTest, Blackout) {
  UseConfig({{21, "1100/1300"}, {22, "2200/2330"}});
  Check("blackout", Play([&] { CheckBlackout(game); }, {"\r"}));
}

TEST_F(CallerScreensTest, PlayTimeExpired) {
  Check("time_expired", Play(
                            [&] {
                              StartAGame();
                              ShowTimeExpired(game);
                            },
                            {"x", "\r"}));
}

TEST_F(CallerScreensTest, CallersTimeUsedUp) {
  clock.Advance(59 * 60 * 1000);
  Check("time_used_up", Play([&] {
          StartAGame();
          RefreshBoard(game);
          PlayGame(game);
        }));
}

TEST_F(CallerScreensTest, KeyboardIdle) {
  Check("idle", Play([&] {
          StartAGame();
          RefreshBoard(game);
          PlayGame(game);
        }));
}

// A terminal without ANSI reads the board as lines of text: each text on its row's line, a
// prompt again where the caller types, and no escape sequence.
TEST_F(CallerScreensTest, PlainCallerBoard) {
  caller.AnsiGraphics = false;
  const Chunks played = Play(
      [&] {
        StartAGame();
        RefreshBoard(game);
        PlayGame(game);
      },
      {"cat\r", "scat\r", "\r", "q\r"});
  EXPECT_EQ(played, ReadGolden("plain_board"));
  for (const std::string& chunk : played) EXPECT_EQ(chunk.find('\x1b'), std::string::npos);
}

// A terminal that reads UTF-8 gets the board's frames and blocks as UTF-8, and sees, read back
// to code page 437, the very screens of the golden stream at every wait; the characters it
// types of several bytes are keys the board ignores.
TEST_F(CallerScreensTest, BoardForAUtf8Caller) {
  kit.output.CallerUtf8 = true;
  const Chunks played = Play(
      [&] {
        StartAGame();
        RefreshBoard(game);
        PlayGame(game);
      },
      {"c\xE2\x94\x80"
       "at\r",
       "cat\r", "caat\r", "\xC3\xA9scat\r", "\r", "dx\bogs\xC3\r", "r\r", "c\r", "ant\r", "c\r",
       "q\xF0\x9F\x98\x80\r"});
  testing::Utf8ToCp437 terminal;
  Chunks read;
  for (const std::string& chunk : played) read.push_back(terminal.Feed(chunk));
  EXPECT_EQ(terminal.UnknownCount(), 0) << "bytes that are no UTF-8 of code page 437";
  EXPECT_NE(read, played) << "no character of the board went as UTF-8";
  Check("board", read);
}

}  // namespace
}  // namespace gramble
