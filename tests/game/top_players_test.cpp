// The top-player screen with its pages, the hall of fame after it, and the end of a session
// that saves the score, shows the list and writes the bulletins.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/door_error.h"
#include "game/score_screens.h"
#include "records/bulletins.h"
#include "records/hall_of_fame.h"
#include "records/monthly_maintenance.h"
#include "tests/game/score_screens_fixture.h"

namespace gramble {
namespace {

using gramble::testing::CrLfLines;
using gramble::testing::Padded;
using gramble::testing::Player;
using gramble::testing::ReadBytes;
using gramble::testing::ScoreScreensTest;
using gramble::testing::WriteBytes;

class TopPlayersScreenTest : public ScoreScreensTest {
 protected:
  static std::string Name(int n) { return "PLAYER " + std::to_string(n); }

  // n players, the first scoring most, then any extra records given.
  void WriteRanked(int n, std::vector<PlayerRecord> extra = {}) {
    std::vector<PlayerRecord> records;
    for (int i = 1; i <= n; ++i) records.push_back(Player(Name(i), "06", "06-10-95", 5000 - i));
    records.insert(records.end(), extra.begin(), extra.end());
    WritePlayers(records);
  }

  // The line entry n of WriteRanked shows, from column 13.
  static std::string EntryLine(int n) {
    return Padded(Name(n)) + "  " + ScoreText(5000 - n) + "      06-10-95";
  }

  // Entries shown on a screen: the player numbers on rows 5 to 21, in row order.
  static std::vector<std::pair<int, int>> ShownEntries(const Screen& screen) {
    std::vector<std::pair<int, int>> shown;  // (row, player)
    for (int row = 5; row <= 21; ++row) {
      const std::string& text = screen[row - 1];
      if (text.compare(12, 7, "PLAYER ") != 0) continue;
      const int n = std::stoi(text.substr(19, 3));
      EXPECT_EQ(text.substr(12, EntryLine(n).size()), EntryLine(n)) << "row " << row;
      shown.emplace_back(row, n);
    }
    return shown;
  }

  // Rows first_row on, holding players first to last.
  static std::vector<std::pair<int, int>> Rows(int first_row, int first, int last) {
    std::vector<std::pair<int, int>> rows;
    for (int n = first; n <= last; ++n) rows.emplace_back(first_row + n - first, n);
    return rows;
  }
};

TEST_F(TopPlayersScreenTest, HeadingInItsPlacesAndColours) {
  WriteRanked(1);
  Answer({"\r"});
  ShowTopPlayers(kit, BuildRanking(dir.Path()), settings);
  ASSERT_EQ(screens.size(), 1u);
  const Screen& screen = screens[0];
  EXPECT_EQ(screen[0].substr(19, 36), "Grambles         TOP         PLAYERS");
  EXPECT_EQ(screen[1].substr(19, 40), std::string(39, '=') + " ");
  EXPECT_EQ(screen[2].substr(12, 55), "Player's Name                     Score     Last  Play ");
  EXPECT_EQ(screen[3].substr(12, 55), std::string(54, '_') + " ");
  EXPECT_EQ(screen[6].substr(12, 54), EntryLine(1));
  EXPECT_EQ(At(1, 20).attr, MakeAttribute(13, 0));
  EXPECT_EQ(At(2, 20).attr, MakeAttribute(7, 0));
  EXPECT_EQ(At(3, 13).attr, MakeAttribute(11, 0));
  EXPECT_EQ(At(4, 13).attr, MakeAttribute(7, 0));
  EXPECT_EQ(At(7, 13).attr, MakeAttribute(10, 0));
}

TEST_F(TopPlayersScreenTest, PagesOfThirteenThenFourteen) {
  using Rows_ = std::vector<std::pair<int, int>>;
  const struct {
    const char* name;
    int players;
    int max_entries;
    std::vector<std::string> answers;
    std::vector<Rows_> pages;  // what each wait for a key shows
  } cases[] = {
      {"30 players, ENTER at each prompt",
       30,
       32766,
       {"\r", "\r", "\r"},
       {Rows(7, 1, 13), Rows(6, 14, 27), Rows(6, 28, 30)}},
      {"E at the first prompt ends the listing and its pause", 30, 32766, {"E"}, {Rows(7, 1, 13)}},
      {"e in lower case too", 30, 32766, {"e"}, {Rows(7, 1, 13)}},
      {"E at the second prompt", 30, 32766, {"\r", "E"}, {Rows(7, 1, 13), Rows(6, 14, 27)}},
      {"any other key goes on", 16, 32766, {"x", "\r"}, {Rows(7, 1, 13), Rows(6, 14, 16)}},
      {"13 players fill the first page without a prompt", 13, 32766, {"\r"}, {Rows(7, 1, 13)}},
      {"MaxListEntries 5", 30, 5, {"\r"}, {Rows(7, 1, 5)}},
      {"MaxListEntries 14 ends on the second page",
       30,
       14,
       {"\r", "\r"},
       {Rows(7, 1, 13), Rows(6, 14, 14)}},
      {"a negative MaxListEntries lists everyone",
       16,
       -3,
       {"\r", "\r"},
       {Rows(7, 1, 13), Rows(6, 14, 16)}},
      {"nobody: the heading and the pause", 0, 32766, {"\r"}, {Rows_{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRanked(c.players);
    settings.MaxListEntries = c.max_entries;
    Answer(c.answers);
    ShowTopPlayers(kit, BuildRanking(dir.Path()), settings);
    EXPECT_EQ(extra_waits, 0);
    ASSERT_EQ(screens.size(), c.pages.size());
    for (std::size_t page = 0; page < c.pages.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      EXPECT_EQ(ShownEntries(screens[page]), c.pages[page]);
      EXPECT_EQ(screens[page][0].substr(19, 8), "Grambles");
    }
  }
}

TEST_F(TopPlayersScreenTest, AZeroScoreOrADottedNameEndsTheListing) {
  const struct {
    const char* name;
    PlayerRecord stopper;
  } cases[] = {
      {"zero score", Player("ZERO", "06", "06-10-95", 0)},
      {"dotted name", Player("..SYSOP", "06", "06-10-95", 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A player after the stopper, scoring below it, is not listed either.
    WriteRanked(3, {c.stopper, Player("AFTER", "06", "06-10-95", 0)});
    Answer({"\r"});
    ShowTopPlayers(kit, BuildRanking(dir.Path()), settings);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(ShownEntries(screens[0]), Rows(7, 1, 3));
    EXPECT_EQ(screens[0][9], std::string(80, ' '));
  }
}

TEST_F(TopPlayersScreenTest, TheHallOfFameFollowsEvenAfterE) {
  gramble::testing::WriteBytes(Path("BRMHOF.ANS"), "\x1b[2J\r\nHALL OF FAME LINE\r\n");
  for (const auto& answers : std::vector<std::vector<std::string>>{{"E", "\r"}, {"\r", "\r"}}) {
    SCOPED_TRACE(answers[0] == "E" ? "E" : "ENTER");
    WriteRanked(answers[0] == "E" ? 20 : 3);
    Answer(answers);
    ShowTopPlayers(kit, BuildRanking(dir.Path()), settings);
    EXPECT_EQ(extra_waits, 0);
    ASSERT_EQ(screens.size(), 2u);
    // The last wait is the hall of fame's own pause.
    EXPECT_NE(screens[1][1].find("HALL OF FAME LINE"), std::string::npos);
  }
}

TEST_F(TopPlayersScreenTest, ShowAndWriteRankingsSavesShowsAndWrites) {
  WriteRanked(3, {Player("SMITH", "06", "06-10-95", 10)});
  settings.BulletinPath = Path("BULLET.TXT");
  Answer({"\r"});
  ShowAndWriteRankings(kit, settings, "smith", 4490);
  EXPECT_EQ(Players()[3].Score, 4500);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0][9].substr(12, 40), Padded("SMITH") + "      4500");
  EXPECT_NE(ReadBytes(Path("BULLET.TXT")).find(Padded("SMITH") + "      4500\r\n"),
            std::string::npos);
}

// The bulletins hold the ranking as it stands when the caller leaves: while this caller read the
// list, another node's caller left with a higher score, whose bulletins these do not put back.
TEST_F(TopPlayersScreenTest, BulletinsAfterTheListHoldWhatAnotherNodeSavedMeanwhile) {
  WriteRanked(3, {Player("SMITH", "06", "06-10-95", 10)});
  settings.BulletinPath = Path("BULLET.TXT");
  bool saved = false;
  clock.on_advance = [&](std::int64_t) {
    if (!clock.WaitsForAKey() || port.PendingInput() != 0) return;
    if (!saved) {
      saved = true;
      std::vector<PlayerRecord> records = Players();
      records[1].Score = 9000;  // PLAYER 2's next game, saved by another node
      WritePlayers(records);
      // Minutes later by the file's own clock, as a caller reading a page takes.
      const std::filesystem::path file = Path(kPlayerFileName);
      std::filesystem::last_write_time(
          file, std::filesystem::last_write_time(file) + std::chrono::minutes(3));
    }
    port.Feed("\r");
  };
  ShowAndWriteRankings(kit, settings, "smith", 4490);
  const std::vector<std::string> lines = CrLfLines(ReadBytes(Path("BULLET.TXT")));
  std::vector<std::string> listed;
  for (const std::string& line : lines) {
    for (const char* name : {"PLAYER 1", "PLAYER 2", "PLAYER 3", "SMITH"}) {
      if (line.find(Padded(name)) != std::string::npos) listed.push_back(name);
    }
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"PLAYER 2", "PLAYER 1", "PLAYER 3", "SMITH"}));
  EXPECT_NE(ReadBytes(Path("BULLET.TXT")).find(Padded("PLAYER 2") + "      9000\r\n"),
            std::string::npos);
}

TEST_F(TopPlayersScreenTest, TheScoresOptionSavesNothing) {
  WriteRanked(2);
  const std::string before = ReadBytes(Path(kPlayerFileName));
  Answer({"\r"});
  ShowScores(kit, settings);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(ShownEntries(screens[0]), Rows(7, 1, 2));
  EXPECT_EQ(ReadBytes(Path(kPlayerFileName)), before);
}

// ---- The hall of fame after the list ------------------------------------------------------

using HallOfFameScreenTest = ScoreScreensTest;

TEST_F(HallOfFameScreenTest, TheCallerSeesTheFileItsTerminalTakes) {
  const struct {
    const char* name;
    bool ansi;
    bool color;
    bool plain_exists;
    bool ansi_exists;
    const char* shown;  // nullptr: nothing
  } cases[] = {
      {"ANSI with colour", true, true, true, true, "ANSI HALL"},
      {"ANSI without colour", true, false, true, true, "PLAIN HALL"},
      {"no ANSI, colour wanted", false, true, true, true, "PLAIN HALL"},
      {"ANSI with colour, only the plain file", true, true, true, false, nullptr},
      {"plain caller, only the ANSI file", false, true, false, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("BRMHOF.ASC"));
    std::filesystem::remove(Path("BRMHOF.ANS"));
    if (c.plain_exists) WriteBytes(Path("BRMHOF.ASC"), "PLAIN HALL\r\n");
    if (c.ansi_exists) WriteBytes(Path("BRMHOF.ANS"), "ANSI HALL\r\n");
    caller.AnsiGraphics = c.ansi;
    caller.ColorOn = c.color;
    TakeSent();
    Answer({"\r"});
    ShowHallOfFame(kit, dir.Path());
    const std::string sent = TakeSent();
    EXPECT_EQ(sent.find("File not found"), std::string::npos);
    if (c.shown == nullptr) {
      EXPECT_EQ(sent, "");
      EXPECT_TRUE(screens.empty());
    } else {
      EXPECT_NE(sent.find(c.shown), std::string::npos);
      EXPECT_EQ(sent.find(c.shown == std::string("ANSI HALL") ? "PLAIN HALL" : "ANSI HALL"),
                std::string::npos);
      EXPECT_EQ(screens.size(), 1u);
    }
  }
}

// ---- The bulletins at the end of a session ------------------------------------------------

const std::string kIndent(16, ' ');

using BulletinsAtTheEndTest = ScoreScreensTest;

TEST_F(BulletinsAtTheEndTest, MaxListEntriesDoesNotShortenThem) {
  std::vector<PlayerRecord> players;
  for (int n = 1; n <= 30; ++n) {
    players.push_back(Player("PLAYER " + std::to_string(n), "06", "06-01-95", 100 - n));
  }
  WritePlayers(players);
  settings.MaxListEntries = 5;
  settings.BulletinPath = Path("TOP.TXT");
  settings.AnsiBulletinPath = Path("TOP.ANS");
  Answer({"\r"});
  ShowAndWriteRankings(kit, settings, "PLAYER 1", 99);
  EXPECT_EQ(CrLfLines(ReadBytes(settings.BulletinPath)).size(), 5u + 30);
  EXPECT_EQ(CrLfLines(ReadBytes(settings.AnsiBulletinPath)).size(), 6u + 30);
}

// A caller's name with bytes that drive a terminal: other callers, the bulletins and the hall of
// fame get only its printable characters, while the record keeps the name as the BBS gave it.
TEST_F(BulletinsAtTheEndTest, ControlBytesOfANameReachNoOtherCaller) {
  const std::string name = "MAL\x1b[2J\x1b]0;OWNED\x07\x81\x7f\xff\x01";
  const std::string shown = "MAL[2J]0;OWNED\x81";
  const auto expect_none_of_them = [](const std::string& text, const char* where) {
    for (const std::string_view bad : {"\x1b]", "\x07", "\x7f", "\xff", "\x01"}) {
      EXPECT_EQ(text.find(bad), std::string::npos)
          << where << ": byte " << static_cast<int>(static_cast<unsigned char>(bad.back()));
    }
  };
  WritePlayers({Player(name, "06", "06-01-95", 500), Player("ANN", "06", "06-02-95", 100)});
  settings.BulletinPath = Path("TOP.TXT");
  settings.AnsiBulletinPath = Path("TOP.ANS");
  Answer({"\r"});
  ShowAndWriteRankings(kit, settings, "ANN", 0);

  const std::string screen = TakeSent();
  EXPECT_EQ(CallerRow(7).substr(12, kPlayerNameWidth + 10), Padded(shown) + "       500");
  expect_none_of_them(screen, "the top-player screen");
  const std::string plain = ReadBytes(settings.BulletinPath);
  const std::string ansi = ReadBytes(settings.AnsiBulletinPath);
  expect_none_of_them(plain, "the plain bulletin");
  expect_none_of_them(ansi, "the ANSI bulletin");
  EXPECT_EQ(CrLfLines(plain)[5], kIndent + Padded(shown) + "       500");
  EXPECT_EQ(CrLfLines(ansi)[6], kIndent + "\x1b[1;36;40m" + Padded(shown) + "       500");
  EXPECT_EQ(Players()[0].Name, name);

  RunMonthlyMaintenance(settings, {1995, 7, 1});
  std::string dotted = shown;
  dotted.resize(kPlayerNameWidth, '.');
  const std::string plain_hall = ReadBytes(Path(kPlainHallOfFame));
  const std::string ansi_hall = ReadBytes(Path(kAnsiHallOfFame));
  EXPECT_NE(plain_hall.find("06/95  " + dotted + "      500"), std::string::npos);
  EXPECT_NE(ansi_hall.find("\x1b[1;36m" + dotted + " "), std::string::npos);
  expect_none_of_them(plain_hall, "BRMHOF.ASC");
  expect_none_of_them(ansi_hall, "BRMHOF.ANS");
}

TEST_F(BulletinsAtTheEndTest, AnUnwritablePathFailsAfterTheScoreIsSaved) {
  std::filesystem::create_directory(Path("ADIR"));
  ASSERT_EQ(mkfifo(Path("FIFO").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string plain;
    std::string ansi;
    int number;
    int place;
  } cases[] = {
      {"no such directory", Path("MISSING/TOP.TXT"), "NONE", kErrPathNotFound, kPlaceBulletinOpen},
      {"a directory", Path("ADIR"), "NONE", kErrPathFileAccess, kPlaceBulletinOpen},
      // Not a file: refused before anything waits on it or is written into it.
      {"a device", "/dev/full", "NONE", kErrPathFileAccess, kPlaceBulletinOpen},
      {"a FIFO", Path("FIFO"), "NONE", kErrPathFileAccess, kPlaceBulletinOpen},
      {"the ANSI bulletin's path", Path("TOP.TXT"), Path("MISSING/TOP.ANS"), kErrPathNotFound,
       kPlaceBulletinOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMonth();
    settings.BulletinPath = c.plain;
    settings.AnsiBulletinPath = c.ansi;
    Answer({"\r"});
    try {
      ShowAndWriteRankings(kit, settings, "EVE", 727);
      ADD_FAILURE() << "no failure";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(failure.Number(), c.number) << failure.what();
      EXPECT_EQ(failure.Place(), c.place) << failure.what();
    }
    EXPECT_EQ(Players()[4].Score, 50 + 727);
  }
}

}  // namespace
}  // namespace gramble
