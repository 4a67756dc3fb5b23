// The month change as a game start makes it: the winner's hall-of-fame line, the copies and the
// trim, the fresh player file, and two nodes starting the new month at once.
#include "records/monthly_maintenance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "base/door_error.h"
#include "rankings_test_support.h"
#include "records/hall_of_fame.h"
#include "records/player_file.h"

namespace gramble {
namespace {

using gramble::testing::CrLfLines;
using gramble::testing::ExitCodeOf;
using gramble::testing::FindOrStart;
using gramble::testing::Player;
using gramble::testing::RankingsTest;
using gramble::testing::ReadBytes;
using gramble::testing::Spawn;

const PlayDay kJune15{1995, 6, 15};

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

class MonthlyMaintenanceTest : public RankingsTest {
 protected:
  // The lookup of a game start on today, the month closed as the game closes it.
  FoundPlayer GameStartLookup(const std::string& name, const PlayDay& today,
                              MonthRule rule = MonthRule::kClose) {
    return FindOrStart(dir.Path(), name, today, rule,
                       [this, today] { RunMonthlyMaintenance(settings, today); });
  }

  void RemoveHallOfFame() {
    for (const char* name : {"BRMHOF.ASC", "BRMHOF.ANS", "COPY.ASC", "COPY.ANS"}) {
      std::filesystem::remove(Path(name));
    }
  }
};

TEST_F(MonthlyMaintenanceTest, MayClosedInJune) {
  WritePlayers({Player("ANN", "05", "05-20-95", 300), Player("SMITH", "05", "05-30-95", 1234),
                Player("BOB", "05", "05-31-95", 1000)});
  const FoundPlayer found = GameStartLookup("CALLER", kJune15);

  EXPECT_TRUE(found.closed_month);
  EXPECT_EQ(found.record_number, 1);
  const std::vector<PlayerRecord> players = Players();
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].Name, "CALLER");
  EXPECT_EQ(players[0].Month, "06");

  const std::string entry = "05/95  SMITH" + std::string(25, '.') + " " + "    1234";
  const std::vector<std::string> plain = CrLfLines(ReadBytes(Path("BRMHOF.ASC")));
  ASSERT_EQ(plain.size(), 4u);
  EXPECT_EQ(plain[0], Blanks(34) + "The Test BBS");
  EXPECT_EQ(plain[3], Blanks(17) + entry);
  const std::vector<std::string> ansi = CrLfLines(ReadBytes(Path("BRMHOF.ANS")));
  ASSERT_EQ(ansi.size(), 5u);
  EXPECT_EQ(ansi[4], Blanks(17) + "\x1b[1;33m05/95  \x1b[1;36mSMITH" + std::string(25, '.') +
                         " \x1b[1;37m    1234");
}

TEST_F(MonthlyMaintenanceTest, TheWinnerAndTheLabel) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    std::vector<PlayerRecord> players;
    PlayDay today;
    std::string entry;  // empty: no entry
  } cases[] = {
      {"December closed in January",
       {Player("ANN", "12", "12-20-95", 10), Player("SMITH", "12", "12-28-95", 1234)},
       {1996, 1, 3},
       "12/95  SMITH" + std::string(25, '.') + "     1234"},
      {"a tie at the top goes to the first in the file",
       {Player("ZED", "05", "05-20-95", 10), Player("ANN", "05", "05-20-95", 500),
        Player("BOB", "05", "05-21-95", 500)},
       kJune15,
       "05/95  ANN" + std::string(27, '.') + "      500"},
      {"a file left for twelve months",
       {Player("OLD", "06", "06-10-94", 77)},
       kJune15,
       "06/94  OLD" + std::string(27, '.') + "       77"},
      {"a best score of 0 makes no entry",
       {Player("ANN", "05", "05-20-95", 0), Player("BOB", "05", "05-21-95", nan)},
       kJune15,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveHallOfFame();
    WritePlayers(c.players);
    const FoundPlayer found = GameStartLookup("CALLER", c.today);
    EXPECT_TRUE(found.closed_month);
    ASSERT_EQ(Players().size(), 1u);
    EXPECT_EQ(Players()[0].Name, "CALLER");
    if (c.entry.empty()) {
      EXPECT_FALSE(std::filesystem::exists(Path("BRMHOF.ASC")));
      EXPECT_FALSE(std::filesystem::exists(Path("BRMHOF.ANS")));
    } else {
      const std::vector<std::string> plain = CrLfLines(ReadBytes(Path("BRMHOF.ASC")));
      ASSERT_EQ(plain.size(), 4u);
      EXPECT_EQ(plain[3], Blanks(17) + c.entry);
    }
  }
}

TEST_F(MonthlyMaintenanceTest, SwitchedOffNothingHappens) {
  WritePlayers({Player("ANN", "05", "05-20-95", 300), Player("SMITH", "04", "04-30-95", 1234)});
  const FoundPlayer found = GameStartLookup("CALLER", kJune15, MonthRule::kKeep);
  EXPECT_FALSE(found.closed_month);
  EXPECT_EQ(found.record_number, 3);
  EXPECT_EQ(Players().size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(Path("BRMHOF.ASC")));
  EXPECT_FALSE(std::filesystem::exists(Path("BRMHOF.ANS")));
}

TEST_F(MonthlyMaintenanceTest, TheThirteenthMonthIsTrimmedAfterTheCopiesAreMade) {
  settings.MaxHallOfFameEntries = "12";
  settings.HallOfFameCopyPath = Path("COPY.ASC");
  settings.HallOfFameAnsiCopyPath = Path("COPY.ANS");
  for (int month = 1; month <= 12; ++month) {
    const std::string label = (month < 10 ? "0" : "") + std::to_string(month) + "/94";
    AppendHallOfFameEntry(dir.Path(), {label, "WINNER", static_cast<double>(month)},
                          settings.BbsName);
  }
  WritePlayers({Player("SMITH", "01", "01-30-95", 1234)});
  const PlayDay february{1995, 2, 1};
  GameStartLookup("CALLER", february);

  const struct {
    const char* file;
    std::size_t header;
    std::size_t entries;
  } files[] = {
      {"BRMHOF.ASC", 3, 12}, {"BRMHOF.ANS", 4, 12}, {"COPY.ASC", 3, 13}, {"COPY.ANS", 4, 13}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    const std::vector<std::string> lines = CrLfLines(ReadBytes(Path(f.file)));
    ASSERT_EQ(lines.size(), f.header + f.entries);
    // The oldest month kept: 01/94 in the copies, 02/94 in the trimmed files.
    EXPECT_NE(lines[f.header].find(f.entries == 13 ? "01/94" : "02/94"), std::string::npos);
    EXPECT_NE(lines.back().find("01/95"), std::string::npos);
    EXPECT_NE(lines.back().find("SMITH"), std::string::npos);
  }
}

TEST_F(MonthlyMaintenanceTest, AFailingCopyEndsTheSessionWithTheMonthClosedOnce) {
  settings.HallOfFameCopyPath = Path("NO/SUCH/DIR/COPY.ASC");
  WritePlayers({Player("SMITH", "05", "05-30-95", 1234)});
  EXPECT_THROW(GameStartLookup("CALLER", kJune15), DoorFailure);
  // The next caller, with the path still wrong, starts the new month without a second entry.
  const FoundPlayer next = GameStartLookup("NEXT", kJune15);
  EXPECT_FALSE(next.closed_month);
  EXPECT_EQ(next.record_number, 1);
  EXPECT_EQ(CrLfLines(ReadBytes(Path("BRMHOF.ASC"))).size(), 4u);
}

// A pipe whose closed write end starts (or stops) every process waiting on it.
class Gate {
 public:
  Gate() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Gate() {
    Open();
    if (fds_[0] >= 0) close(fds_[0]);
  }
  void Open() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }
  // In a child: drops its copy of the write end, so that only the parent's opens the gate.
  void Join() { Open(); }
  bool IsOpen(int timeout_ms) const {
    pollfd ready = {fds_[0], POLLIN, 0};
    return poll(&ready, 1, timeout_ms) == 1;
  }

 private:
  int fds_[2];
};

TEST_F(MonthlyMaintenanceTest, TwoNodesStartingTheNewMonthTogetherCloseItOnce) {
  WritePlayers({Player("ANN", "05", "05-20-95", 300), Player("SMITH", "05", "05-30-95", 1234),
                Player("BOB", "05", "05-31-95", 1000)});
  Gate start;
  Gate stop;
  constexpr int kClosed = 10;
  const auto node = [&](const std::string& name) {
    return Spawn([&, name] {
      start.Join();
      stop.Join();
      start.IsOpen(10000);
      const FoundPlayer found = GameStartLookup(name, kJune15);
      if (found.record.Name != name || found.record.Month != "06") return 1;
      return found.closed_month ? kClosed : 0;
    });
  };
  const pid_t alice = node("ALICE");
  const pid_t bob = node("BOB");
  // A third node saves its player's games again and again meanwhile.
  const pid_t saver = Spawn([&] {
    start.Join();
    stop.Join();
    start.IsOpen(10000);
    int saves = 0;
    for (; saves < 1000000 && !stop.IsOpen(0); ++saves) AddGamePoints(dir.Path(), "SMITH", 1);
    return saves > 0 ? 0 : 1;
  });
  start.Open();

  const int alice_code = ExitCodeOf(alice);
  const int bob_code = ExitCodeOf(bob);
  stop.Open();
  EXPECT_EQ(ExitCodeOf(saver), 0);
  EXPECT_TRUE((alice_code == kClosed && bob_code == 0) || (alice_code == 0 && bob_code == kClosed))
      << alice_code << " " << bob_code;

  const std::vector<std::string> plain = CrLfLines(ReadBytes(Path("BRMHOF.ASC")));
  ASSERT_EQ(plain.size(), 4u);
  EXPECT_NE(plain[3].find("05/95  SMITH"), std::string::npos);
  EXPECT_EQ(CrLfLines(ReadBytes(Path("BRMHOF.ANS"))).size(), 5u);

  EXPECT_EQ(ReadBytes(Path(kPlayerFileName)).size(), 2 * kPlayerRecordSize);
  std::set<std::string> names;
  for (const PlayerRecord& record : Players()) {
    names.insert(record.Name);
    EXPECT_EQ(record.Month, "06");
    EXPECT_EQ(record.Score, 0);
  }
  EXPECT_EQ(names, (std::set<std::string>{"ALICE", "BOB"}));
}

}  // namespace
}  // namespace gramble
