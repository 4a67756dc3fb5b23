// Several door processes on one player file, each BBS node played by a child process.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/file_locks.h"
#include "records/player_file.h"
#include "records_test_support.h"

namespace gramble {
namespace {

using gramble::testing::ExitCodeOf;
using gramble::testing::FindOrStart;
using gramble::testing::kJune15;
using gramble::testing::Player;
using gramble::testing::Spawn;
using MultiNodeTest = gramble::testing::PlayerDirTest;

// A pipe to start children together (closing the write end wakes them all) or to signal.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      read_end_ = fds[0];
      write_end_ = fds[1];
    }
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (read_end_ >= 0) close(read_end_);
    read_end_ = -1;
  }
  void CloseWrite() {
    if (write_end_ >= 0) close(write_end_);
    write_end_ = -1;
  }
  bool Signal() { return write(write_end_, "!", 1) == 1; }
  // True on a signal or once every write end is closed; false after timeout_ms.
  bool Wait(int timeout_ms = 10000) {
    pollfd ready = {read_end_, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) != 1) return false;
    char c;
    return read(read_end_, &c, 1) >= 0;
  }
  // In a child that only waits for the start.
  void WaitForStart() {
    CloseWrite();
    Wait();
  }

 private:
  int read_end_ = -1;
  int write_end_ = -1;
};

int LinesIn(const std::filesystem::path& path) {
  std::ifstream in(path);
  return static_cast<int>(
      std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// Polls until the file has at least `lines` lines; false after ten seconds.
bool WaitForLines(const std::filesystem::path& path, int lines) {
  for (int tries = 0; tries < 10000; ++tries) {
    if (LinesIn(path) >= lines) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

TEST_F(MultiNodeTest, ARecordAccessWaitsForAnotherNodesLockOnThatRecordOnly) {
  const struct {
    const char* name;
    std::function<double(const PlayerFile&)> access;
    double score;  // what the access returns and record 2 holds at the end
  } cases[] = {
      {"read", [](const PlayerFile& file) { return ReadPlayer(file, 2).Score; }, 2},
      {"write",
       [](const PlayerFile& file) {
         WritePlayer(file, 2, Player("BOB", "06", "06-10-95", 3));
         return 3.0;
       },
       3},
      {"search", [&](const PlayerFile&) { return FindOrStart(dir_, "BOB", kJune15).record.Score; },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WritePlayers({Player("ANN", "06", "06-10-95", 1), Player("BOB", "06", "06-10-95", 1),
                  Player("CARL", "06", "06-10-95", 1)});
    Pipe locked;
    Pipe go;
    // The other node locks record 2, and changes it a while after it is told to go on.
    const pid_t node = Spawn([&] {
      locked.CloseRead();
      go.CloseWrite();
      const PlayerFile file = OpenPlayerFile(dir_);
      const RangeLock lock(file.Fd(), LockKind::kWrite, kPlayerRecordSize, kPlayerRecordSize);
      locked.Signal();
      if (!go.Wait(5000)) return 1;
      Pause();
      const std::string bob = PackPlayerRecord(Player("BOB", "06", "06-10-95", 2));
      return pwrite(file.Fd(), bob.data(), bob.size(), kPlayerRecordSize) == 133 ? 0 : 2;
    });
    locked.CloseWrite();
    go.CloseRead();
    ASSERT_TRUE(locked.Wait());
    {
      const PlayerFile file = OpenPlayerFile(dir_);
      EXPECT_EQ(ReadPlayer(file, 1).Name, "ANN");
      EXPECT_EQ(ReadPlayer(file, 3).Name, "CARL");
      WritePlayer(file, 1, Player("ANN", "06", "06-10-95", 9));
      go.Signal();
      EXPECT_EQ(c.access(file), c.score);
    }
    EXPECT_EQ(ExitCodeOf(node), 0) << "the neighbouring records waited for record 2's lock";
    const std::vector<PlayerRecord> players = Players();
    ASSERT_EQ(players.size(), 3u);
    EXPECT_EQ(players[0].Score, 9);
    EXPECT_EQ(players[1].Score, c.score);
  }
}

TEST_F(MultiNodeTest, NodesAppendingAtOnceLoseNoPlayerAndDuplicateNone) {
  constexpr int kNodes = 4;
  constexpr int kEach = 25;
  const struct {
    const char* name;
    std::function<std::string(int node, int player)> player_name;
    std::size_t records;
  } cases[] = {
      {"a player of its own for each",
       [](int node, int player) {
         return "NODE " + std::to_string(node) + " PLAYER " + std::to_string(player);
       },
       kNodes * kEach},
      {"the same players on every node",
       [](int, int player) { return "PLAYER " + std::to_string(player); }, kEach},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(PlayerPath());
    Pipe start;
    std::vector<pid_t> nodes;
    for (int node = 0; node < kNodes; ++node) {
      nodes.push_back(Spawn([&, node] {
        start.WaitForStart();
        for (int player = 0; player < kEach; ++player) {
          const FoundPlayer found = FindOrStart(dir_, c.player_name(node, player), kJune15);
          if (found.record.Name != c.player_name(node, player)) return 1;
        }
        return 0;
      }));
    }
    start.CloseWrite();
    for (const pid_t node : nodes) EXPECT_EQ(ExitCodeOf(node), 0);

    std::set<std::string> names;
    for (const PlayerRecord& record : Players()) names.insert(record.Name);
    EXPECT_EQ(Players().size(), c.records);
    EXPECT_EQ(names.size(), c.records);
    EXPECT_EQ(PlayerBytes().size() % kPlayerRecordSize, 0u);
  }
}

// The maintenance of the nodes below: it leaves its mark, takes its time, and deletes the file.
std::function<void()> LoggedMonthChange(const std::filesystem::path& dir,
                                        const std::filesystem::path& log) {
  return [dir, log] {
    std::ofstream(log, std::ios::app) << getpid() << "\n";
    Pause();
    std::filesystem::remove(dir / kPlayerFileName);
  };
}

TEST_F(MultiNodeTest, TwoNodesStartingTheNewMonthCloseItOnce) {
  WritePlayers({Player("OLD", "05", "05-30-95", 50), Player("OLDER", "05", "05-30-95", 70)});
  const std::filesystem::path log = Path("maintenance.log");
  Pipe start;
  const auto node = [&](const std::string& name) {
    return Spawn([&, name] {
      start.WaitForStart();
      const FoundPlayer found =
          FindOrStart(dir_, name, kJune15, MonthRule::kClose, LoggedMonthChange(dir_, log));
      if (!found.created) return 10;
      return found.closed_month ? 1 : 0;
    });
  };
  const pid_t ann = node("ANN");
  const pid_t bob = node("BOB");
  start.CloseWrite();
  const int ann_code = ExitCodeOf(ann);
  const int bob_code = ExitCodeOf(bob);

  EXPECT_EQ(LinesIn(log), 1);
  EXPECT_EQ(std::multiset<int>({ann_code, bob_code}), std::multiset<int>({0, 1}));
  const std::vector<PlayerRecord> players = Players();
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].Name, ann_code == 1 ? "ANN" : "BOB");
  EXPECT_EQ(players[1].Name, ann_code == 1 ? "BOB" : "ANN");
  for (const PlayerRecord& player : players) {
    EXPECT_EQ(player.Month, "06");
    EXPECT_EQ(player.Plays, 1);
  }
  EXPECT_TRUE(std::filesystem::exists(Path(kPlayerLockFileName)));
}

// A third node saves a game of its player's over and over while the month is closed: every game
// it saved into the old month's file is in the file the maintenance read, and none went into
// the deleted file after that.
TEST_F(MultiNodeTest, ScoresSavedDuringTheMonthChangeReachTheFileItReads) {
  WritePlayers({Player("OLD", "05", "05-30-95", 50), Player("CARL", "05", "05-30-95", 0)});
  const std::filesystem::path saves = Path("saves.log");
  const std::filesystem::path stop = Path("stop");
  const pid_t saver = Spawn([&] {
    std::ofstream log(saves, std::ios::app);
    for (int game = 1; !std::filesystem::exists(stop); ++game) {
      log << game << ' ' << AddGamePoints(dir_, "CARL", 1).records << std::endl;
    }
    return 0;
  });
  ASSERT_TRUE(WaitForLines(saves, 20));

  double seen = -1;
  const auto close = [&] {
    const PlayerFile file = OpenPlayerFile(dir_);
    for (int n = 1; n <= PlayerCount(file); ++n) {
      const PlayerRecord record = ReadPlayer(file, n);
      if (record.Name == "CARL") seen = record.Score;
    }
    Pause();
    std::filesystem::remove(PlayerPath());
  };
  const FoundPlayer found = FindOrStart(dir_, "ANN", kJune15, MonthRule::kClose, close);
  ASSERT_TRUE(WaitForLines(saves, LinesIn(saves) + 20));
  WriteFile(stop, "");
  EXPECT_EQ(ExitCodeOf(saver), 0);

  EXPECT_TRUE(found.closed_month);
  std::ifstream log(saves);
  int game = 0;
  int records = 0;
  int saved_before = 0;
  int saved_after = 0;
  while (log >> game >> records) {
    ASSERT_LE(records, 1);
    if (records == 1) ++saved_before;
    if (records == 0) ++saved_after;
  }
  EXPECT_GT(saved_before, 0);
  EXPECT_EQ(saved_before, seen) << "each game's point counted once";
  EXPECT_GE(saved_after, 20);
  EXPECT_EQ(PlayerBytes(), PackPlayerRecord(NewPlayerRecord("ANN", kJune15)));
}

}  // namespace
}  // namespace gramble
