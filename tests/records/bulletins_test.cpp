// The top-player bulletins: their bytes, the paths that write nothing, the failures that end the
// session, and the lock that keeps two nodes' bulletins apart.
#include "records/bulletins.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <stdexcept>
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

using BulletinsTest = RankingsTest;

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

// Bulletins are written from standings read at a change count unless they already hold those of
// a later one; equal counts are written again. Every change of the exchange file is counted.
TEST_F(BulletinsTest, StandingsOlderThanTheBulletinsAreNotWrittenOverThem) {
  EXPECT_EQ(ExchangeChangeCount(dir.Path()), 0u);
  for (int i = 0; i < 3; ++i) CountExchangeChange(dir.Path());
  EXPECT_EQ(ExchangeChangeCount(dir.Path()), 3u);

  std::vector<std::uint64_t> written;
  const auto write_at = [&](std::uint64_t change) {
    return WriteBulletinOfChange(dir.Path(), StandingsBulletin::kPlain, change, 0, "",
                                 [&] { written.push_back(change); });
  };
  EXPECT_TRUE(write_at(2));
  EXPECT_TRUE(write_at(3));
  EXPECT_FALSE(write_at(2));  // read before the change the bulletins hold
  EXPECT_TRUE(write_at(3));
  EXPECT_EQ(written, (std::vector<std::uint64_t>{2, 3, 3}));
  // The other bulletin keeps its own count.
  EXPECT_TRUE(WriteBulletinOfChange(dir.Path(), StandingsBulletin::kAnsi, 1, 0, "", [] {}));

  // A failed write leaves the count it replaced: the same standings are written next time.
  EXPECT_THROW(WriteBulletinOfChange(dir.Path(), StandingsBulletin::kPlain, 9, 0, "",
                                     [] { throw std::runtime_error("disk full"); }),
               std::runtime_error);
  EXPECT_TRUE(write_at(4));

  // At an equal count, standings made from the same file (its stamp, the path, the door's name)
  // are left out; anything else of them differing, or no stamp, writes them.
  const std::uint64_t stamp = 0x5eed;
  const std::uint64_t made = BulletinMadeFrom(stamp, "STAND.TXT", "GRAMBLE");
  struct Case {
    std::uint64_t made_from;
    bool written;
  } const cases[] = {
      {made, true},  // the first of this file
      {made, false},
      {BulletinMadeFrom(stamp + 1, "STAND.TXT", "GRAMBLE"), true},
      {BulletinMadeFrom(stamp + 1, "OTHER.TXT", "GRAMBLE"), true},
      {BulletinMadeFrom(stamp + 1, "OTHER.TXT", "OTHERDOOR"), true},
      {BulletinMadeFrom(0, "OTHER.TXT", "OTHERDOOR"), true},
      {0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WriteBulletinOfChange(dir.Path(), StandingsBulletin::kPlain, 4, c.made_from,
                                    dir.Path("STAND.TXT"),
                                    [&] { WriteBytes(dir.Path("STAND.TXT"), "x"); }),
              c.written)
        << c.made_from;
  }
}

}  // namespace
}  // namespace gramble
