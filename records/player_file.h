// GRAMBLE.USR, the month's players, shared by the door processes of all the BBS's nodes: the
// record access with its locks, and the updates a game makes (find or create the player at each
// game start, write back the counted start, save the month score, toggle colour).
//
// Locks, always taken, in this order:
//   1. GRAMBLE.LCK beside the player file, never deleted: every operation below holds it shared;
//      the month change holds it exclusively from its test of record 1 until the new month's
//      first record is written, so no node writes into a file that is being deleted.
//   2. The player file: a record's bytes around each read or write of it (a read-modify-write
//      holds the record's write lock throughout; a search reads a run of records under one read
//      lock of their bytes), or the whole file around counting the records and appending a new
//      player, so that two new players never get one record number.
// No lock is held between two operations, and no operation keeps the file open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/file_locks.h"
#include "base/record_file.h"
#include "records/door_names.h"
#include "records/player_record.h"

namespace gramble {

// Place codes of the failures reported from here.
enum PlayerFilePlace : int {
  kPlacePlayerCount = 2111,
  kPlaceReadPlayer = 2112,
  kPlaceWritePlayer = 2113,
  kPlacePlayerRecordNumber = 2114,
  kPlaceDeletePlayerFile = 2115,
};

// The lock of step 1 above, for the player file in dir. Code that reads the player file with
// the low-level routines below (the rankings, the message lookups) holds it shared from open to
// close; it may do so inside the month change too.
//   PlayerFileGuard guard(PlayerLockFilePath(dir), PlayerFileGuard::Mode::kShared);
using PlayerFileGuard = LockFileGuard;
std::filesystem::path PlayerLockFilePath(const std::filesystem::path& dir);

// The player file, open for reading and writing, shared with the other nodes: a record file
// of kPlayerRecordSize records.
using PlayerFile = RecordFile;

// Where the player file's failures are logged, unless a reader names its own places.
inline constexpr RecordPlaces kPlayerFilePlaces{
    .read = kPlaceReadPlayer, .write = kPlaceWritePlayer, .count = kPlacePlayerCount};

// Opens GRAMBLE.USR in dir, creating it empty when it is missing.
PlayerFile OpenPlayerFile(const std::filesystem::path& dir,
                          const RecordPlaces& places = kPlayerFilePlaces);
// GRAMBLE.USR in dir as base/file_stamp.h tells it: what a node that read the file keeps to see
// whether another node has written it since.
std::uint64_t PlayerFileStamp(const std::filesystem::path& dir);

// Complete records; a partial record at the end is not counted.
int PlayerCount(const PlayerFile& file);
// Record n, from 1, under a lock of its bytes. Past the last complete record: error 62.
PlayerRecord ReadPlayer(const PlayerFile& file, int n);
// Record n, from 1, under a lock of its bytes. n = PlayerCount + 1 appends, over a partial record
// if there is one; a record number further out would leave a hole of empty records: error 63.
void WritePlayer(const PlayerFile& file, int n, const PlayerRecord& record);

// Every complete record in file order, read a run at a time under a read lock of the run's
// bytes. The caller holds the player-file guard shared.
std::vector<PlayerRecord> ReadAllPlayers(const PlayerFile& file);

// Whether a lookup closes a month it finds ended: kKeep when the MonthlyMaintenance setting is "N".
enum class MonthRule { kClose, kKeep };

struct FoundPlayer {
  int record_number = 0;  // PlayerRecordNumber
  PlayerRecord record;
  bool created = false;       // a new record, its first game already counted
  bool closed_month = false;  // found by StartNewMonth, after the month change
};

// A month change FindOrCreatePlayer found due: record 1 is of an earlier month. It holds the
// player-file guard exclusively from that test until StartNewMonth writes the new month's first
// record, so that one node alone closes the month and no node writes into a file being deleted.
// Meanwhile the caller closes the month (RunMonthlyMaintenance) with the player file as the
// last game left it; routines that take the guard shared may run. Letting it go without
// StartNewMonth leaves the month to the next lookup.
class MonthChange {
 public:
  MonthChange(MonthChange&&) noexcept = default;
  MonthChange& operator=(MonthChange&&) noexcept = default;
  ~MonthChange();

  // Deletes the player file if the close left it, appends the player as the new month's first
  // record, and lets the guard go. Called once.
  FoundPlayer StartNewMonth();

 private:
  friend std::variant<FoundPlayer, MonthChange> FindOrCreatePlayer(const std::filesystem::path&,
                                                                   std::string_view, const PlayDay&,
                                                                   MonthRule);
  MonthChange(std::unique_ptr<PlayerFileGuard> guard, std::filesystem::path dir, std::string key,
              const PlayDay& today);

  std::unique_ptr<PlayerFileGuard> guard_;
  std::filesystem::path dir_;
  std::string key_;
  PlayDay today_;
};

// The player, or the month change that comes first.
using PlayerLookup = std::variant<FoundPlayer, MonthChange>;

// The player's record at the start of a game: the first record whose name is player_name's
// (trailing blanks and letter case aside), or a new record appended for it. Record 1 of an
// earlier month (MonthHasChanged) gives the month change instead, unless the rule keeps the
// month; of two nodes that find it at once, one gets the month change and the other, having
// waited, finds the new month's file and only adds its player. Leaves the file closed.
PlayerLookup FindOrCreatePlayer(const std::filesystem::path& dir, std::string_view player_name,
                                const PlayDay& today, MonthRule rule);

// Writes a found record back after its game start is counted, to record_number, if that record
// still holds the record's name; its Score stays as the file holds it, since only AddGamePoints
// changes a score. False, with nothing written, when it does not: another node's month change
// has reset the file since, and the caller finds the player again.
bool WriteBackPlayer(const std::filesystem::path& dir, int record_number,
                     const PlayerRecord& record);

struct SavedScore {
  int records = 0;   // records that hold the name (normally one)
  double score = 0;  // the first of them's Score as written: the player's month score now
};

// Adds one game's points to Score in every record of the player's name, each read and written
// under its record's write lock: the same player may finish games on other nodes meanwhile, and
// every game counts once. A stored score that is not a finite number counts as 0 (RunningScoreOf),
// points that are not one add nothing, and a sum below 0 is stored as 0. With 0 points a damaged
// score is only tidied. The other fields stay byte for byte as they are.
SavedScore AddGamePoints(const std::filesystem::path& dir, std::string_view player_name,
                         double points);
// What AddGamePoints does to one record, for a caller that scans the file itself and holds the
// player-file guard shared: record n's bytes as written, or nullopt, with nothing written, when
// it does not hold the name key (PlayerNameKey) now.
std::optional<std::string> AddGamePointsAt(const PlayerFile& file, int n, std::string_view key,
                                           double points);

// Flips the session's colour flag (on: colour) and stores the new choice in UseColor of
// the player's record. The record at record_number is written only while it holds the player's
// name; otherwise the player is looked for again and record_number follows the record found, or
// becomes 0, with nothing written, when the file no longer holds the player. True when written.
bool ToggleColor(const std::filesystem::path& dir, int& record_number, std::string_view player_name,
                 bool& color_on);

}  // namespace gramble
