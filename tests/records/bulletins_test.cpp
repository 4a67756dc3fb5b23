// The top-player bulletins: their bytes, the paths that write nothing, the failures that end the
// session, and the lock that keeps two nodes' bulletins apart.
#include "records/bulletins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/door_error.h"
#include "base/file_locks.h"
#include "rankings_test_support.h"
#include "records/hall_of_fame.h"
#include "records/monthly_maintenance.h"

namespace gramble {
namespace {

using gramble::testing::CrLfLines;
using gramble::testing::ExitCodeOf;
using gramble::testing::Padded;
using gramble::testing::Player;
using gramble::testing::RankingsTest;
using gramble::testing::ReadBytes;
using gramble::testing::Spawn;
using gramble::testing::WriteBytes;

const std::string kIndent(16, ' ');

class BulletinsTest : public RankingsTest {
 protected:
  // BOB's score needs 9 digits; ANN and CARL tie, ANN first in the file; DAVE's 0 ends the
  // lists before EVE, who scores less than him only in the file's order.
  void WriteMonth() {
    WritePlayers({Player("ANN", "06", "06-01-95", 1234), Player("BOB", "06", "06-02-95", 123456789),
                  Player("CARL", "06", "06-03-95", 1234), Player("DAVE", "06", "06-04-95", 0),
                  Player("EVE", "06", "06-05-95", 50), Player("FRED", "06", "06-05-95", 0)});
  }
};

// The lines, each ended by CR LF.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST_F(BulletinsTest, PlainBulletinBytes) {
  WriteMonth();
  EXPECT_EQ(PlainBulletin(BuildRanking(dir.Path())),
            Lines({
                kIndent + "Gramble           TOP          PLAYERS",
                kIndent + "========================================",
                kIndent + "Player's Name                     Score",
                kIndent + "________________________________________",
                " ",
                kIndent + Padded("BOB") + "  123456789",
                kIndent + Padded("ANN") + "      1234",
                kIndent + Padded("CARL") + "      1234",
                kIndent + Padded("EVE") + "        50",
            }));
}

TEST_F(BulletinsTest, AnsiBulletinBytes) {
  WriteMonth();
  EXPECT_EQ(AnsiBulletin(BuildRanking(dir.Path())),
            Lines({
                "\x1b[2J",
                kIndent + "\x1b[1;32;40mGramble         TOP          PLAYERS",
                kIndent + "\x1b[1;37;40m========================================",
                kIndent + "\x1b[1;31;40mPlayer's Name                     Score",
                kIndent + "\x1b[1;37;40m________________________________________",
                " ",
                kIndent + "\x1b[1;36;40m" + Padded("BOB") + "  123456789",
                kIndent + "\x1b[1;36;40m" + Padded("ANN") + "      1234",
                kIndent + "\x1b[1;36;40m" + Padded("CARL") + "      1234",
                kIndent + "\x1b[1;36;40m" + Padded("EVE") + "        50",
            }));
}

TEST_F(BulletinsTest, ListsEndAtADottedNameAndHoldOnlyTheHeadingWhenEmpty) {
  WritePlayers({Player("ANN", "06", "06-01-95", 30), Player("..HIDDEN", "06", "06-01-95", 20),
                Player("BOB", "06", "06-01-95", 10)});
  const Ranking ranking = BuildRanking(dir.Path());
  EXPECT_EQ(CrLfLines(PlainBulletin(ranking)).size(), 6u);
  EXPECT_EQ(CrLfLines(AnsiBulletin(ranking)).size(), 7u);
  EXPECT_EQ(CrLfLines(PlainBulletin({})).size(), 5u);
  EXPECT_EQ(CrLfLines(AnsiBulletin({})).size(), 6u);
}

TEST_F(BulletinsTest, DamagedScoresLeaveWellFormedLines) {
  WritePlayers({Player("NAN", "06", "06-01-95", std::numeric_limits<double>::quiet_NaN()),
                Player("HUGE", "06", "06-01-95", 1e300),
                Player("INF", "06", "06-01-95", std::numeric_limits<double>::infinity()),
                Player("REAL", "06", "06-01-95", 77)});
  for (const std::string& text :
       {PlainBulletin(BuildRanking(dir.Path())), AnsiBulletin(BuildRanking(dir.Path()))}) {
    ASSERT_TRUE(text.ends_with("\r\n"));
    const std::vector<std::string> lines = CrLfLines(text);
    // HUGE and REAL are listed; the not-a-number and the infinity count as 0 and end the list.
    const std::string& huge = lines[lines.size() - 2];
    const std::string& real = lines.back();
    // 1e300 in full: 301 digits.
    ASSERT_GT(huge.size(), 301u + 32);
    const std::string digits = huge.substr(huge.size() - 301);
    EXPECT_EQ(huge.substr(huge.size() - 301 - 32, 32), Padded("HUGE") + "  ");
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(digits.substr(0, 16), "1000000000000000");
    EXPECT_TRUE(real.ends_with(Padded("REAL") + "        77"));
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
    }
  }
}

TEST_F(BulletinsTest, WritesBothPathsReplacingWhatTheyHeld) {
  WriteMonth();
  settings.BulletinPath = Path("TOP.TXT");
  settings.AnsiBulletinPath = Path("TOP.ANS");
  // Earlier bulletins longer than the new ones leave nothing behind.
  WriteBytes(settings.BulletinPath, std::string(5000, 'x'));
  WriteBytes(settings.AnsiBulletinPath, std::string(5000, 'x'));
  const Ranking ranking = BuildRanking(dir.Path());
  WriteTopPlayerBulletins(ranking, settings);
  EXPECT_EQ(ReadBytes(settings.BulletinPath), PlainBulletin(ranking));
  EXPECT_EQ(ReadBytes(settings.AnsiBulletinPath), AnsiBulletin(ranking));
}

TEST_F(BulletinsTest, MaxListEntriesDoesNotShortenThem) {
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
TEST_F(BulletinsTest, ControlBytesOfANameReachNoOtherCaller) {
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

  const std::string screen = port.TakeSent();
  EXPECT_EQ(CallerRow(7).substr(12, kPlayerNameWidth + 10), Padded(shown) + "       500");
  expect_none_of_them(screen, "the top-player screen");
  const std::string plain = ReadBytes(settings.BulletinPath);
  const std::string ansi = ReadBytes(settings.AnsiBulletinPath);
  expect_none_of_them(plain, "the plain bulletin");
  expect_none_of_them(ansi, "the ANSI bulletin");
  EXPECT_EQ(CrLfLines(plain)[5], kIndent + Padded(shown) + "       500");
  EXPECT_EQ(CrLfLines(ansi)[6], kIndent + "\x1b[1;36;40m" + Padded(shown) + "       500");
  EXPECT_EQ(Players()[0].Name, name);

  RunMonthlyMaintenance(kit, settings, {1995, 7, 1});
  std::string dotted = shown;
  dotted.resize(kPlayerNameWidth, '.');
  const std::string plain_hall = ReadBytes(Path(kPlainHallOfFame));
  const std::string ansi_hall = ReadBytes(Path(kAnsiHallOfFame));
  EXPECT_NE(plain_hall.find("06/95  " + dotted + "      500"), std::string::npos);
  EXPECT_NE(ansi_hall.find("\x1b[1;36m" + dotted + " "), std::string::npos);
  expect_none_of_them(plain_hall, "BRMHOF.ASC");
  expect_none_of_them(ansi_hall, "BRMHOF.ANS");
}

TEST_F(BulletinsTest, NoneInAnyCaseWritesNothing) {
  WriteMonth();
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  for (const char* none : {"NONE", "none", "NoNe", "NONE   "}) {
    SCOPED_TRACE(std::string("\"") + none + "\"");
    settings.BulletinPath = none;
    settings.AnsiBulletinPath = none;
    WriteTopPlayerBulletins(BuildRanking(dir.Path()), settings);
  }
  std::filesystem::current_path(was);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"GRAMBLE.LCK", "GRAMBLE.USR"}));
}

TEST_F(BulletinsTest, AnUnwritablePathFailsAfterTheScoreIsSaved) {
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

TEST_F(BulletinsTest, ABulletinIsLockedBeforeItIsEmptied) {
  const std::string path = Path("TOP.TXT");
  WriteBytes(path, "another node's bulletin\r\n");
  const UniqueFd other = OpenShared(path);
  pid_t writer;
  {
    const RangeLock held(other.Get(), LockKind::kWrite, 0, 0);
    writer = Spawn([&] {
      WriteBulletinFile(path, "this node's bulletin\r\n");
      return 0;
    });
    // Time for the writer to reach its lock; an early truncation would show by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadBytes(path), "another node's bulletin\r\n");
  }
  EXPECT_EQ(ExitCodeOf(writer), 0);
  EXPECT_EQ(ReadBytes(path), "this node's bulletin\r\n");
}

}  // namespace
}  // namespace gramble
