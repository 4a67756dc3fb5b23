// The exchange file: its records byte for byte, the merge of this BBS's players, and what the
// door does with a file another BBS's software wrote.
#include "records/exchange_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/file_locks.h"
#include "records/bulletins.h"
#include "records/door_names.h"
#include "records_test_support.h"
#include "tests/support/counting_sync.h"

namespace gramble {
namespace {

using gramble::testing::ExitCodeOf;
using gramble::testing::Pad;
using gramble::testing::Player;
using gramble::testing::Spawn;

// Entries are read in blocks of this many: the cases put entries on either side of a block's end.
constexpr std::size_t kBlock = kExchangeRecordsPerRead;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The eight bytes of a double, little-endian, made without the record helpers.
std::string LittleEndian(double value) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  std::string bytes;
  for (int i = 0; i < 8; ++i, bits >>= 8) bytes.push_back(static_cast<char>(bits & 0xFF));
  return bytes;
}

ExchangeEntry Entry(const std::string& bbs, const std::string& name, double score,
                    const std::string& date = "05-20", const std::string& plays = "    3") {
  ExchangeEntry e;
  e.PlayerBbs = bbs;
  e.Name = name;
  e.Score = score;
  e.GameTag = "GRAMBLE0";
  e.ScoreDate = date;
  e.Spare = " ";
  e.Location = "NY ";
  e.Plays = plays;
  return e;
}

class ExchangeFileTest : public gramble::testing::PlayerDirTest {
 protected:
  std::filesystem::path ExchangePath() const { return Path(kExchangeFileName); }
  std::string ExchangeBytes() const { return ReadFile(ExchangePath()); }

  void WriteExchange(const std::vector<ExchangeEntry>& entries, const std::string& tail = "") {
    std::string bytes = PackExchangeHeader(NewExchangeHeader(" 1.4"));
    for (const ExchangeEntry& e : entries) bytes += PackExchangeEntry(e);
    WriteFile(ExchangePath(), bytes + tail);
  }

  // The complete entries, in file order.
  std::vector<ExchangeEntry> Entries() const {
    const std::string bytes = ExchangeBytes();
    std::vector<ExchangeEntry> entries;
    for (std::size_t at = kExchangeRecordSize; at + kExchangeRecordSize <= bytes.size();
         at += kExchangeRecordSize) {
      entries.push_back(UnpackExchangeEntry(std::string_view(bytes).substr(at)));
    }
    return entries;
  }

  MergeCounts Merge() const { return MergeLocalPlayers(dir_, writer); }

  ExchangeWriter writer{"Test BBS"};
};

TEST_F(ExchangeFileTest, TheFirstMergeCreatesTheHeaderByteForByte) {
  std::string header(kExchangeRecordSize, '\0');
  header.replace(22, 2, "00");
  header.replace(24, 25, "No Prior Month High Score");
  header.replace(49, 5, " 1.5 ");
  header.replace(76, 35, std::string(35, ' '));

  const MergeCounts counts = Merge();
  EXPECT_EQ(counts.appended, 0);
  EXPECT_EQ(ExchangeBytes(), header);
}

TEST_F(ExchangeFileTest, ANewPlayersEntryByteForByte) {
  PlayerRecord smith = Player("SMITH", "06", "06-10-95", 1234);
  smith.Plays = 4;
  PlayerRecord zero = Player("NOBODY YET", "06", "06-11-95", 0);
  zero.Plays = 32767;
  WritePlayers({smith, zero});
  const MergeCounts counts = Merge();
  EXPECT_EQ(counts.appended, 2);

  const auto entry = [](const std::string& name, double score, const std::string& date,
                        const std::string& plays) {
    return Pad("Test BBS", 35) + Pad(name, 25) + LittleEndian(score) + "GRAMBLE0" + date + " " +
           "   " + plays + std::string(41, ' ') + std::string(120, '\0');
  };
  const std::string bytes = ExchangeBytes();
  ASSERT_EQ(bytes.size(), 3 * kExchangeRecordSize);
  // Every player of the month is merged, a score of 0 too.
  EXPECT_EQ(bytes.substr(kExchangeRecordSize, kExchangeRecordSize),
            entry("SMITH", 1234, "06-10", "    4"));
  EXPECT_EQ(bytes.substr(2 * kExchangeRecordSize), entry("NOBODY YET", 0, "06-11", "32767"));
}

TEST_F(ExchangeFileTest, ANameIsFoundAgainAtTheWidthTheEntryStores) {
  const struct {
    const char* name;
    std::string player_name;
    std::string stored;
  } cases[] = {
      {"28 characters", "ABCDEFGHIJKLMNOPQRSTUVWXYZAB", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
      {"a blank as the 25th", "ABCDEFGHIJKLMNOPQRSTUVWX YZ", "ABCDEFGHIJKLMNOPQRSTUVWX"},
      {"lower case in the player file", "smith", "SMITH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(ExchangePath());
    WritePlayers({Player(c.player_name, "06", "06-10-95", 100)});
    EXPECT_EQ(Merge().appended, 1);
    WritePlayers({Player(c.player_name, "06", "06-12-95", 300)});
    const MergeCounts again = Merge();
    EXPECT_EQ(again.appended, 0);
    EXPECT_EQ(again.changed, 1);

    const std::vector<ExchangeEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, Pad(c.stored, 25));
    EXPECT_EQ(entries[0].Score, 300);
    EXPECT_EQ(entries[0].ScoreDate, "06-12");
  }
}

TEST_F(ExchangeFileTest, TheSameNameOnTwoBbsesIsTwoEntriesAndOnlyOursChanges) {
  ExchangeEntry theirs = Entry("Other BBS", "SMITH", 9999);
  theirs.Kept = std::string(120, 'K');
  WriteExchange({theirs});
  const std::string their_bytes = PackExchangeEntry(theirs);

  for (const double score : {50.0, 20000.0}) {
    SCOPED_TRACE(score);
    WritePlayers({Player("SMITH", "06", "06-10-95", score)});
    Merge();
    const std::string bytes = ExchangeBytes();
    ASSERT_EQ(bytes.size(), 3 * kExchangeRecordSize);
    EXPECT_EQ(bytes.substr(kExchangeRecordSize, kExchangeRecordSize), their_bytes);
    const std::vector<ExchangeEntry> entries = Entries();
    EXPECT_EQ(entries[1].PlayerBbs, Pad("Test BBS", 35));
    EXPECT_EQ(entries[1].Score, score);
  }
}

TEST_F(ExchangeFileTest, AFallingLocalScoreKeepsTheHigherOneWhilePlaysFollows) {
  // This BBS's name as another program spelt it, and longer than an entry holds: the entry is
  // still ours, compared at its 35 characters.
  writer.BbsName = "The Very Long Name Of The Test BBS Number One";
  ExchangeEntry ours = Entry("THE VERY LONG NAME OF THE TEST BBS ", "SMITH", 5000, "05-28");
  ours.Kept = std::string(120, 'k');
  ours.Spare = "*";
  WriteExchange({ours});

  PlayerRecord smith = Player("SMITH", "06", "06-02-95", 100);  // a new month's score
  smith.Plays = 2;
  WritePlayers({smith});
  EXPECT_EQ(Merge().appended, 0);
  ExchangeEntry entry = Entries().at(0);
  EXPECT_EQ(entry.Score, 5000);
  EXPECT_EQ(entry.ScoreDate, "05-28");
  EXPECT_EQ(entry.PlayerBbs, ours.PlayerBbs);
  EXPECT_EQ(entry.Plays, "    2");
  EXPECT_EQ(entry.Spare, " ");
  EXPECT_EQ(entry.Kept, ours.Kept);

  // An equal score is not a higher one: its later date and this BBS's spelling are not taken.
  smith.Score = 5000;
  smith.LastPlayDate = "06-10-95";
  WritePlayers({smith});
  EXPECT_EQ(Merge().changed, 0);
  entry = Entries().at(0);
  EXPECT_EQ(entry.Score, 5000);
  EXPECT_EQ(entry.ScoreDate, "05-28");
  EXPECT_EQ(entry.PlayerBbs, ours.PlayerBbs);

  smith.Score = 6000;
  smith.Plays = 40;
  smith.LastPlayDate = "06-20-95";
  WritePlayers({smith});
  Merge();
  entry = Entries().at(0);
  EXPECT_EQ(entry.Score, 6000);
  EXPECT_EQ(entry.ScoreDate, "06-20");
  EXPECT_EQ(entry.PlayerBbs, Pad(writer.BbsName, 35));
  EXPECT_EQ(entry.Plays, "   40");
  EXPECT_EQ(entry.Location, "NY ");
  EXPECT_EQ(entry.Kept, ours.Kept);
  EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(ExchangeFileTest, PlayersOfOneNameShareOneEntry) {
  WritePlayers({Player("SMITH", "06", "06-10-95", 70), Player("smith ", "06", "06-11-95", 90),
                Player("JONES", "06", "06-11-95", 10)});
  EXPECT_EQ(Merge().appended, 2);
  const std::vector<ExchangeEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Score, 90);
  EXPECT_EQ(entries[1].Name, Pad("JONES", 25));
}

// Another BBS's software may leave anything in the file: the merge reads it without failing
// and writes nothing but the header's WriterVersion and this BBS's entries.
TEST_F(ExchangeFileTest, AHostileFileIsReadAndOnlyOurBytesChange) {
  std::string header(kExchangeRecordSize, '\xFF');
  header.replace(49, 5, "\x1b[2J\a");
  std::string nul_entry(kExchangeRecordSize, '\0');
  ExchangeEntry nan_entry = Entry("Far\x1b[31mBBS", "EVIL\fNAME\a", kNaN, "\x01\x02", "ABCDE");
  ExchangeEntry huge_entry = Entry("Far BBS", "HUGE", 1e300, "12-31", "-1234");
  ExchangeEntry our_damaged = Entry("Test BBS", "SMITH", kNaN, "05-01", "xx");
  const std::string foreign[] = {nul_entry, PackExchangeEntry(nan_entry),
                                 PackExchangeEntry(huge_entry)};

  const struct {
    const char* name;
    std::vector<PlayerRecord> players;
    std::size_t records;  // afterwards
    bool tail_kept;
  } cases[] = {
      {"no new player", {Player("SMITH", "06", "06-10-95", 10)}, 5, true},
      {"a new player over the partial record",
       {Player("SMITH", "06", "06-10-95", 10), Player("JONES", "06", "06-10-95", 20)},
       6,
       false},
  };
  const std::string tail(100, '\x1b');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = header;
    for (const std::string& f : foreign) bytes += f;
    bytes += PackExchangeEntry(our_damaged) + tail;
    WriteFile(ExchangePath(), bytes);
    WritePlayers(c.players);

    Merge();
    const std::string after = ExchangeBytes();
    EXPECT_EQ(after.size(), c.records * kExchangeRecordSize + (c.tail_kept ? tail.size() : 0));
    EXPECT_EQ(after.substr(0, 49), header.substr(0, 49));
    EXPECT_EQ(after.substr(49, 5), " 1.5 ");
    EXPECT_EQ(after.substr(54, kExchangeRecordSize - 54), header.substr(54));
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(after.substr((i + 1) * kExchangeRecordSize, kExchangeRecordSize), foreign[i]) << i;
    }
    const std::vector<ExchangeEntry> entries = Entries();
    // The damaged score counts as 0, so the local 10 is higher.
    EXPECT_EQ(entries[3].Score, 10);
    EXPECT_EQ(entries[3].Plays, "    4");
    if (c.tail_kept) {
      EXPECT_EQ(after.substr(5 * kExchangeRecordSize), tail);
    } else {
      EXPECT_EQ(entries[4].Name, Pad("JONES", 25));
    }
  }
}

TEST_F(ExchangeFileTest, AFileShorterThanItsHeaderIsBegunAfresh) {
  for (const std::size_t length : {0u, 1u, 250u}) {
    SCOPED_TRACE(length);
    WriteFile(ExchangePath(), std::string(length, 'J'));
    WritePlayers({Player("SMITH", "06", "06-10-95", 10)});
    EXPECT_EQ(Merge().appended, 1);
    const std::string bytes = ExchangeBytes();
    ASSERT_EQ(bytes.size(), 2 * kExchangeRecordSize);
    EXPECT_EQ(bytes.substr(0, kExchangeRecordSize), PackExchangeHeader(NewExchangeHeader(" 1.5 ")));
    EXPECT_EQ(Entries()[0].Name, Pad("SMITH", 25));
  }
}

// The outside exchange program changes the file under a write lock of the whole of it; a merge
// that starts meanwhile waits, and then finds what the program wrote.
TEST_F(ExchangeFileTest, AMergeWaitsForTheExchangeProgramsLock) {
  WriteExchange({Entry("Other BBS", "JONES", 10)});
  WritePlayers({Player("SMITH", "06", "06-10-95", 100)});
  int locked[2];
  ASSERT_EQ(pipe(locked), 0);
  const pid_t exchange_program = Spawn([&] {
    close(locked[0]);
    const UniqueFd fd = OpenShared(ExchangePath());
    // A classic POSIX lock, as a program written without OFD locks takes it: the two kinds
    // exclude each other.
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd.Get(), F_SETLKW, &whole) == -1) return 3;
    if (write(locked[1], "!", 1) != 1) return 1;
    usleep(200 * 1000);
    // It brings in this BBS's entry for SMITH, from a copy of the file sent back by the hub.
    const std::string smith = PackExchangeEntry(Entry("Test BBS", "SMITH", 500));
    return pwrite(fd.Get(), smith.data(), smith.size(), 2 * kExchangeRecordSize) ==
                   static_cast<ssize_t>(smith.size())
               ? 0
               : 2;
  });
  close(locked[1]);
  char c;
  ASSERT_EQ(read(locked[0], &c, 1), 1);
  close(locked[0]);

  const MergeCounts counts = Merge();
  EXPECT_EQ(ExitCodeOf(exchange_program), 0);
  EXPECT_EQ(counts.appended, 0);
  const std::vector<ExchangeEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].Name, Pad("SMITH", 25));
  EXPECT_EQ(entries[1].Score, 500);
  EXPECT_EQ(entries[1].Plays, "    4");
}

// A merge that finds every player as the file holds it writes nothing and counts no change, so
// that nodes ending their sessions after one that merged them take no write lock; alike whether
// or not the change count can be kept (a directory where GRAMBLE.BUL should be).
TEST_F(ExchangeFileTest, AMergeThatChangesNothingWritesNothing) {
  for (const bool counts_kept : {true, false}) {
    SCOPED_TRACE(counts_kept ? "counts kept" : "no count file");
    std::filesystem::remove_all(Path(kBulletinCountFileName));
    if (!counts_kept) std::filesystem::create_directory(Path(kBulletinCountFileName));
    WriteExchange({Entry("Other BBS", "JONES", 10), Entry("Test BBS", "SMITH", 50)});
    WritePlayers({Player("SMITH", "06", "06-10-95", 100), Player("WEST", "06", "06-10-95", 7)});
    const MergeCounts first = Merge();
    EXPECT_EQ(first.changed, 1);
    EXPECT_EQ(first.appended, 1);
    const std::string merged = ExchangeBytes();
    const std::uint64_t change = ExchangeChangeCount(dir_);
    EXPECT_EQ(change, counts_kept ? 1u : 0u);
    struct stat before {};
    ASSERT_EQ(stat(ExchangePath().c_str(), &before), 0);

    const MergeCounts again = Merge();
    EXPECT_EQ(again.changed + again.appended, 0);
    EXPECT_EQ(ExchangeBytes(), merged);
    EXPECT_EQ(ExchangeChangeCount(dir_), change);
    struct stat after {};
    ASSERT_EQ(stat(ExchangePath().c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  }
}

// Whether a read lock waits on the file at path: /proc/locks lists a waiting request after "->".
bool AReadLockWaitsOn(const std::filesystem::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  const std::string inode = ":" + std::to_string(status.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find("READ") != std::string::npos &&
        line.find(inode) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A node that finds another node's merge under way waits for it to be done and plans again from
// what that node wrote: its first plan, made before, would put back an older score. Here the
// other writes without counting its change, as a program that knows nothing of the count would.
TEST_F(ExchangeFileTest, AMergeWaitsForTheNodeWritingAndPlansAgain) {
  WriteExchange({Entry("Other BBS", "JONES", 10), Entry("Test BBS", "SMITH", 50)});
  WritePlayers({Player("SMITH", "06", "06-10-95", 100)});
  CountExchangeChange(dir_);  // as after any merge: a count to check plans against
  auto turn = std::make_unique<MergeTurn>(dir_);
  ASSERT_TRUE(turn->Held());
  const pid_t node = Spawn([&] {
    const MergeCounts counts = Merge();
    return counts.changed == 1 && counts.appended == 0 ? 0 : 1;
  });
  // The node has planned once it waits for the turn.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!AReadLockWaitsOn(Path(kBulletinCountFileName)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(AReadLockWaitsOn(Path(kBulletinCountFileName)));
  {
    const UniqueFd fd = OpenShared(ExchangePath());
    const RangeLock whole(fd.Get(), LockKind::kWrite, 0, 0);
    const std::string smith = PackExchangeEntry(Entry("Test BBS", "SMITH", 500, "05-30", "    1"));
    ASSERT_EQ(pwrite(fd.Get(), smith.data(), smith.size(), 2 * kExchangeRecordSize),
              static_cast<ssize_t>(smith.size()));
  }
  turn.reset();
  EXPECT_EQ(ExitCodeOf(node), 0);
  const std::vector<ExchangeEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].Score, 500);
  EXPECT_EQ(entries[1].ScoreDate, "05-30");
  EXPECT_EQ(entries[1].Plays, "    4");
  EXPECT_EQ(entries[0].Name, Pad("JONES", 25));
}

TEST(ExchangeScoreTest, ScoresNoWholeNumberHoldsCountAsZero) {
  const struct {
    double stored;
    double score;
    long long whole;
  } cases[] = {
      {kNaN, 0, 0},     {kInf, 0, 0},     {-kInf, 0, 0},
      {1e19, 0, 0},     {-1e19, 0, 0},    {1e300, 0, 0},
      {12.9, 12.9, 12}, {-3.7, -3.7, -3}, {9.2e18, 9.2e18, 9200000000000000000LL},
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ExchangeScore(c.stored), c.score);
    EXPECT_EQ(WholeExchangeScore(c.stored), c.whole);
  }
}

TEST_F(ExchangeFileTest, ReadingLeavesAMissingFileMissingAndAPartialRecordOut) {
  ExchangeSnapshot snapshot = ReadExchangeFile(dir_);
  EXPECT_EQ(snapshot.Count(), 0u);
  EXPECT_EQ(snapshot.header.PriorWinnerName, "No Prior Month High Score");
  EXPECT_TRUE(BbsesOfPlayer(dir_, "SMITH").empty());
  EXPECT_FALSE(std::filesystem::exists(ExchangePath()));

  WriteExchange({Entry("Alpha BBS", "SMITH", 1), Entry("Beta BBS", "JONES", 2),
                 Entry("Gamma BBS", "smith  ", 3)},
                PackExchangeEntry(Entry("Delta BBS", "SMITH", 4)).substr(0, 250));
  snapshot = ReadExchangeFile(dir_);
  EXPECT_EQ(snapshot.Count(), 3u);
  EXPECT_EQ(snapshot.header.WriterVersion, " 1.4 ");
  EXPECT_EQ(BbsesOfPlayer(dir_, "Smith"),
            (std::vector<std::string>{Pad("Alpha BBS", 35), Pad("Gamma BBS", 35)}));
}

// The merge goes through the file a block at a time: this BBS's entries on either side of each
// block's end are updated where they are, the second entry of a name stays as it is, everything
// else keeps its bytes, and new players go over the partial record at the end.
TEST_F(ExchangeFileTest, AMergeMeetsOurEntriesInEveryBlock) {
  const std::size_t count = 2 * kBlock + 5;
  const std::vector<std::size_t> ours = {0,          kBlock - 1, kBlock, 2 * kBlock - 1,
                                         2 * kBlock, count - 1};
  const std::size_t second_of_a_name = kBlock + 3;  // ours again, for the player at kBlock - 1
  std::vector<ExchangeEntry> entries;
  std::vector<PlayerRecord> players;
  for (std::size_t i = 0; i < count; ++i) {
    const bool is_ours = std::find(ours.begin(), ours.end(), i) != ours.end();
    ExchangeEntry e = is_ours ? Entry("Test BBS", "OURS " + std::to_string(i), 100)
                              : Entry("Other BBS", "FAR " + std::to_string(i), 100);
    e.Kept = std::string(120, is_ours ? 'k' : 'K');
    if (is_ours) players.push_back(Player("OURS " + std::to_string(i), "06", "06-10-95", 500));
    entries.push_back(e);
  }
  entries[second_of_a_name] = Entry("Test BBS", "OURS " + std::to_string(kBlock - 1), 50);
  players.push_back(Player("NEW ONE", "06", "06-11-95", 7));
  players.push_back(Player("NEW TWO", "06", "06-12-95", 8));
  const std::string tail(100, '\x1b');
  WriteExchange(entries, tail);
  WritePlayers(players);
  const std::string before = ExchangeBytes();

  const MergeCounts counts = Merge();
  EXPECT_EQ(counts.changed, static_cast<int>(ours.size()));
  EXPECT_EQ(counts.appended, 2);
  const std::string after = ExchangeBytes();
  ASSERT_EQ(after.size(), (1 + count + 2) * kExchangeRecordSize);
  const std::vector<ExchangeEntry> merged = Entries();
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    const std::size_t at = (i + 1) * kExchangeRecordSize;
    if (std::find(ours.begin(), ours.end(), i) == ours.end()) {
      EXPECT_EQ(after.substr(at, kExchangeRecordSize), before.substr(at, kExchangeRecordSize));
      continue;
    }
    EXPECT_EQ(merged[i].Name, Pad("OURS " + std::to_string(i), 25));
    EXPECT_EQ(merged[i].Score, 500);
    EXPECT_EQ(merged[i].ScoreDate, "06-10");
    EXPECT_EQ(merged[i].Plays, "    4");
    EXPECT_EQ(merged[i].Kept, std::string(120, 'k'));
  }
  EXPECT_EQ(merged[count].Name, Pad("NEW ONE", 25));
  EXPECT_EQ(merged[count + 1].Name, Pad("NEW TWO", 25));
  EXPECT_EQ(merged[count + 1].Score, 8);

  // Merged again, every player finds its entry, the new ones after the last full block too.
  const MergeCounts again = Merge();
  EXPECT_EQ(again.changed, 0);
  EXPECT_EQ(again.appended, 0);
  EXPECT_EQ(ExchangeBytes(), after);
}

TEST_F(ExchangeFileTest, ReadersSeeTheEntriesOfEveryBlock) {
  const std::size_t count = 2 * kBlock + 1;
  const std::map<std::size_t, std::string> smith = {
      {kBlock - 1, "Alpha BBS"}, {kBlock, "Beta BBS"}, {2 * kBlock, "Gamma BBS"}};
  std::vector<ExchangeEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const auto found = smith.find(i);
    entries.push_back(found != smith.end() ? Entry(found->second, "SMITH", 1)
                                           : Entry("Far BBS", "FAR " + std::to_string(i), 2));
  }
  WriteExchange(entries, PackExchangeEntry(Entry("Delta BBS", "SMITH", 4)).substr(0, 250));

  const ExchangeSnapshot snapshot = ReadExchangeFile(dir_);
  ASSERT_EQ(snapshot.Count(), count);
  EXPECT_EQ(snapshot.entries,
            ExchangeBytes().substr(kExchangeRecordSize, count * kExchangeRecordSize));
  EXPECT_EQ(
      BbsesOfPlayer(dir_, "smith"),
      (std::vector<std::string>{Pad("Alpha BBS", 35), Pad("Beta BBS", 35), Pad("Gamma BBS", 35)}));
}

// Nodes merging at once into a file of several blocks: each merge is whole, so this BBS's
// entries stay where they are with every game counted, each new player gets one entry, and no
// other BBS's byte changes.
TEST_F(ExchangeFileTest, NodesMergingAtOnceIntoALongFile) {
  constexpr int kNodes = 6;
  constexpr int kRounds = 16;
  // Long enough that the merges take a while and meet.
  const std::size_t count = 8 * kBlock + 10;
  const std::vector<std::size_t> shared_at = {kBlock - 1, kBlock, 2 * kBlock - 1, 2 * kBlock};
  std::vector<ExchangeEntry> entries;
  std::vector<PlayerRecord> shared_players;
  for (std::size_t i = 0; i < count; ++i) {
    ExchangeEntry e = Entry("Other BBS", "FAR " + std::to_string(i), 99999);
    e.Kept = std::string(120, 'K');
    entries.push_back(e);
  }
  for (std::size_t k = 0; k < shared_at.size(); ++k) {
    entries[shared_at[k]] = Entry("Test BBS", "SHARED " + std::to_string(k), 0);
    shared_players.push_back(Player("SHARED " + std::to_string(k), "06", "06-15-95", 0));
  }
  WriteExchange(entries);
  WritePlayers(shared_players);
  const std::string before = ExchangeBytes();

  const std::vector<int> codes = gramble::testing::RunNodesTogether(kNodes, [&](int node) {
    for (int r = 0; r < kRounds; ++r) {
      const std::string own = "NODE " + std::to_string(node) + " R" + std::to_string(r);
      gramble::testing::FindOrStart(dir_, own, gramble::testing::kJune15);
      AddGamePoints(dir_, own, 10);
      const std::string shared = "SHARED " + std::to_string(r % shared_at.size());
      AddGamePoints(dir_, shared, 1);
      MergeLocalPlayers(dir_, writer);
      // Whatever other nodes merge meanwhile, each player has one entry, ours.
      for (const std::string& name : {own, shared}) {
        if (BbsesOfPlayer(dir_, name) != std::vector<std::string>{Pad("Test BBS", 35)}) return 5;
      }
    }
    return 0;
  });
  for (const int code : codes) EXPECT_EQ(code, 0);

  const std::string after = ExchangeBytes();
  ASSERT_EQ(after.size(), (1 + count + kNodes * kRounds) * kExchangeRecordSize);
  const std::vector<ExchangeEntry> merged = Entries();
  for (std::size_t i = 0; i < count; ++i) {
    const auto k = std::find(shared_at.begin(), shared_at.end(), i);
    if (k == shared_at.end()) {
      const std::size_t at = (i + 1) * kExchangeRecordSize;
      EXPECT_EQ(after.substr(at, kExchangeRecordSize), before.substr(at, kExchangeRecordSize)) << i;
      continue;
    }
    const int games = kNodes * (kRounds / static_cast<int>(shared_at.size()));
    EXPECT_EQ(merged[i].Score, games) << i;
    EXPECT_EQ(merged[i].Name, Pad("SHARED " + std::to_string(k - shared_at.begin()), 25));
  }
  std::set<std::string> appended;
  for (std::size_t i = count; i < merged.size(); ++i) {
    const std::string name(TrimTrailingBlanks(merged[i].Name));
    EXPECT_TRUE(name.starts_with("NODE ")) << name;
    EXPECT_TRUE(appended.insert(name).second) << name << " twice";
    EXPECT_EQ(merged[i].Score, 10) << name;
  }
  EXPECT_EQ(appended.size(), static_cast<std::size_t>(kNodes * kRounds));
}

// A rewrite writes over the records that change alone: an entry kept keeps its place, a changed
// one is written over its own record, new ones fill the places of those gone and then follow at
// the end, and the file's last entries close what is left. Stopped once its writes are done, the
// rewrite's journal puts back the old file byte for byte, a partial record at its end included.
TEST_F(ExchangeFileTest, ARewriteWritesWhatChangedAndItsJournalPutsTheOldFileBack) {
  const std::vector<ExchangeEntry> old = {Entry("A", "ANN", 10), Entry("A", "AL", 20),
                                          Entry("B", "BEA", 30), Entry("B", "BO", 40),
                                          Entry("C", "CY", 50)};
  struct Case {
    const char* what;
    std::vector<ExchangeEntry> next;  // in the order the caller gives them
    std::string tail;                 // a partial record at the old file's end
    std::vector<std::string> placed;  // the names in file order after the rewrite
    std::size_t journaled;            // old records the journal holds (the header included)
  };
  std::vector<ExchangeEntry> one_changed = old;
  one_changed[2].Score = 35;
  const Case cases[] = {
      {"one score changed, given last",
       {old[0], old[1], old[3], old[4], one_changed[2]},
       "",
       {"ANN", "AL", "BEA", "BO", "CY"},
       1},
      {"one gone and one new",
       {old[0], old[2], old[3], old[4], Entry("D", "DI", 60)},
       "",
       {"ANN", "DI", "BEA", "BO", "CY"},
       1},
      {"two gone", {old[0], old[2], old[4]}, "", {"ANN", "CY", "BEA"}, 3},
      {"two new over a partial record",
       {old[0], old[1], old[2], old[3], old[4], Entry("D", "DI", 60), Entry("D", "DU", 70)},
       "PARTIAL",
       {"ANN", "AL", "BEA", "BO", "CY", "DI", "DU"},
       0},
      {"every entry gone", {}, "", {}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteExchange(old, c.tail);
    const std::string before = ExchangeBytes();
    testing::CountingSync sync;
    struct Stop {};
    EXPECT_THROW(RewriteExchangeFile(
                     dir_,
                     [&](ExchangeTable table) {
                       table.entries = c.next;
                       return table;
                     },
                     sync,
                     [](const std::string& step) {
                       if (step == "isc:rewritten") throw Stop{};
                     }),
                 Stop);
    std::vector<std::string> placed;
    for (const ExchangeEntry& e : Entries()) placed.emplace_back(TrimTrailingBlanks(e.Name));
    EXPECT_EQ(placed, c.placed);
    EXPECT_EQ(ExchangeBytes().size(), (c.next.size() + 1) * kExchangeRecordSize);
    // The journal holds the old bytes of what was written over or cut off, no more.
    const std::string journal = ReadFile(Path(kExchangeJournalName));
    const std::size_t tail = c.tail.size();
    EXPECT_GE(journal.size(), c.journaled * kExchangeRecordSize + tail);
    EXPECT_LT(journal.size(), (c.journaled + 1) * kExchangeRecordSize + tail);

    EXPECT_TRUE(RecoverExchangeJournal(dir_, sync));
    EXPECT_EQ(ExchangeBytes(), before);
    EXPECT_FALSE(std::filesystem::exists(Path(kExchangeJournalName)));
    EXPECT_FALSE(RecoverExchangeJournal(dir_, sync));
  }
}

// A journal an older version left, the whole old file, is put back whole.
TEST_F(ExchangeFileTest, AJournalOfTheWholeOldFileIsPutBack) {
  WriteExchange({Entry("A", "ANN", 10), Entry("B", "BO", 40)});
  const std::string old = ExchangeBytes();
  WriteFile(Path(kExchangeJournalName), old);
  WriteExchange({Entry("C", "CY", 50)});
  testing::CountingSync sync;
  EXPECT_TRUE(RecoverExchangeJournal(dir_, sync));
  EXPECT_EQ(ExchangeBytes(), old);
}

}  // namespace
}  // namespace gramble
