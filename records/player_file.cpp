#include "records/player_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string>

#include "base/door_error.h"
#include "base/file_stamp.h"
#include "base/fixed_record.h"

namespace gramble {
namespace {

void CheckRecordNumber(int n) {
  if (n < 1) {
    throw DoorFailure(kErrBadRecordNumber, kPlacePlayerRecordNumber,
                      "record number " + std::to_string(n) + " of GRAMBLE.USR");
  }
}

// Calls visit(n, bytes of record n) for records 1 to count in order until it returns true, and
// returns that n, or 0. Records are read a run at a time under one read lock of the run's bytes:
// a lock and an unlock per record would be most of a scan's time on a full month's file, and
// short runs make the nodes that scan at once queue on the kernel's lock list of the file (a
// run of 960 is one read of just under 128 KiB, a buffer the allocator reuses from run to run,
// over in well under a millisecond). visit runs with no lock held, so it may lock a record
// itself.
template <typename Visit>
int ScanRecords(const PlayerFile& file, int count, Visit visit) {
  constexpr int kRun = 960;
  for (int first = 1; first <= count; first += kRun) {
    const int length = std::min(kRun, count - first + 1);
    std::string bytes;
    {
      const RangeLock lock(file.Fd(), LockKind::kRead, file.Offset(first),
                           length * kPlayerRecordSize);
      bytes = file.Read(first, length);
    }
    for (int i = 0; i < length; ++i) {
      if (visit(first + i,
                std::string_view(bytes).substr(i * kPlayerRecordSize, kPlayerRecordSize))) {
        return first + i;
      }
    }
  }
  return 0;
}

// Changes record n in place if it still holds the name key, all under the record's write lock
// so that another node's change of the same record between the read and the write is not lost.
template <typename Change>
bool ChangeRecordOfName(const PlayerFile& file, int n, std::string_view key, Change change) {
  RangeLock lock(file.Fd(), LockKind::kWrite, file.Offset(n), kPlayerRecordSize);
  std::string bytes = file.Read(n);
  if (!RecordHasName(bytes, key)) return false;
  change(bytes);
  file.Write(n, bytes);
  return true;
}

PlayerFileGuard GuardOf(const std::filesystem::path& dir, PlayerFileGuard::Mode mode) {
  return PlayerFileGuard(PlayerLockFilePath(dir), mode);
}

// Counting and writing under one whole-file lock, so that two nodes never append at the same
// record number. Records added since the caller's scan (records 1 to scanned) are looked at
// first: the same player starting on two nodes at once gets one record.
FoundPlayer AppendPlayer(const PlayerFile& file, std::string_view key, const PlayDay& today,
                         int scanned) {
  RangeLock whole(file.Fd(), LockKind::kWrite, 0, 0);
  const int count = PlayerCount(file);
  for (int n = scanned + 1; n <= count; ++n) {
    std::string bytes = file.Read(n);
    if (RecordHasName(bytes, key)) return {n, UnpackPlayerRecord(bytes), false, false};
  }
  const PlayerRecord record = NewPlayerRecord(key, today);
  file.Write(count + 1, PackPlayerRecord(record));
  return {count + 1, record, true, false};
}

// The lookup under the player-file guard; nullopt when record 1 is of an earlier month and the
// rule closes it, which needs the guard held exclusively.
std::optional<FoundPlayer> FindOrCreateGuarded(const std::filesystem::path& dir,
                                               std::string_view key, const PlayDay& today,
                                               MonthRule rule) {
  const PlayerFile file = OpenPlayerFile(dir);
  const int count = PlayerCount(file);
  bool month_closes = false;
  std::optional<FoundPlayer> found;
  ScanRecords(file, count, [&](int n, std::string_view bytes) {
    if (n == 1 && rule == MonthRule::kClose && MonthHasChanged(UnpackPlayerRecord(bytes), today)) {
      month_closes = true;
    } else if (RecordHasName(bytes, key)) {
      found = FoundPlayer{n, UnpackPlayerRecord(bytes), false, false};
    }
    return month_closes || found;
  });
  if (found) return found;
  if (month_closes) return std::nullopt;
  return AppendPlayer(file, key, today, count);
}

// The first record of the name; 0 when there is none.
int FindRecordOfName(const PlayerFile& file, std::string_view key) {
  return ScanRecords(file, PlayerCount(file),
                     [&](int, std::string_view bytes) { return RecordHasName(bytes, key); });
}

}  // namespace

std::filesystem::path PlayerLockFilePath(const std::filesystem::path& dir) {
  return dir / kPlayerLockFileName;
}

PlayerFile OpenPlayerFile(const std::filesystem::path& dir, const RecordPlaces& places) {
  return PlayerFile(OpenShared(dir / kPlayerFileName), kPlayerRecordSize, places, kPlayerFileName);
}

std::uint64_t PlayerFileStamp(const std::filesystem::path& dir) {
  return FileStampAt((dir / kPlayerFileName).string());
}

int PlayerCount(const PlayerFile& file) { return static_cast<int>(file.Count()); }

PlayerRecord ReadPlayer(const PlayerFile& file, int n) {
  CheckRecordNumber(n);
  const RangeLock lock(file.Fd(), LockKind::kRead, file.Offset(n), kPlayerRecordSize);
  return UnpackPlayerRecord(file.Read(n));
}

void WritePlayer(const PlayerFile& file, int n, const PlayerRecord& record) {
  CheckRecordNumber(n);
  if (n > PlayerCount(file) + 1) {
    throw DoorFailure(kErrBadRecordNumber, kPlacePlayerRecordNumber,
                      "record " + std::to_string(n) + " beyond the end of GRAMBLE.USR");
  }
  RangeLock lock(file.Fd(), LockKind::kWrite, file.Offset(n), kPlayerRecordSize);
  file.Write(n, PackPlayerRecord(record));
}

std::vector<PlayerRecord> ReadAllPlayers(const PlayerFile& file) {
  std::vector<PlayerRecord> records;
  const int count = PlayerCount(file);
  records.reserve(static_cast<std::size_t>(count));
  ScanRecords(file, count, [&](int, std::string_view bytes) {
    records.push_back(UnpackPlayerRecord(bytes));
    return false;
  });
  return records;
}

MonthChange::MonthChange(std::unique_ptr<PlayerFileGuard> guard, std::filesystem::path dir,
                         std::string key, const PlayDay& today)
    : guard_(std::move(guard)), dir_(std::move(dir)), key_(std::move(key)), today_(today) {}

MonthChange::~MonthChange() = default;

FoundPlayer MonthChange::StartNewMonth() {
  const std::filesystem::path path = dir_ / kPlayerFileName;
  if (unlink(path.c_str()) == -1 && errno != ENOENT) {
    ThrowErrno(errno, kPlaceDeletePlayerFile, "delete " + path.string());
  }
  FoundPlayer found = AppendPlayer(OpenPlayerFile(dir_), key_, today_, 0);
  found.closed_month = true;
  guard_.reset();
  return found;
}

PlayerLookup FindOrCreatePlayer(const std::filesystem::path& dir, std::string_view player_name,
                                const PlayDay& today, MonthRule rule) {
  std::string key = PlayerNameKey(player_name);
  {
    const PlayerFileGuard shared = GuardOf(dir, PlayerFileGuard::Mode::kShared);
    if (auto found = FindOrCreateGuarded(dir, key, today, rule)) return *found;
  }
  // Another node may close the month while this one waits; the lookup then tests record 1 of
  // the new month's file and only adds the player.
  auto exclusive =
      std::make_unique<PlayerFileGuard>(PlayerLockFilePath(dir), PlayerFileGuard::Mode::kExclusive);
  if (auto found = FindOrCreateGuarded(dir, key, today, rule)) return *found;
  return MonthChange(std::move(exclusive), dir, std::move(key), today);
}

bool WriteBackPlayer(const std::filesystem::path& dir, int record_number,
                     const PlayerRecord& record) {
  CheckRecordNumber(record_number);
  const PlayerFileGuard shared = GuardOf(dir, PlayerFileGuard::Mode::kShared);
  const PlayerFile file = OpenPlayerFile(dir);
  if (record_number > PlayerCount(file)) return false;
  const std::string packed = PackPlayerRecord(record);
  return ChangeRecordOfName(file, record_number, PlayerNameKey(record.Name),
                            [&](std::string& bytes) {
                              // The score as it stands: another node may have added a game's
                              // points since the record was read.
                              const double score = RecordReader(bytes).Get(player_fields::kScore);
                              bytes = packed;
                              RecordWriter(bytes).Put(player_fields::kScore, score);
                            });
}

SavedScore AddGamePoints(const std::filesystem::path& dir, std::string_view player_name,
                         double points) {
  SavedScore saved;
  const std::string key = PlayerNameKey(player_name);

  const PlayerFileGuard shared = GuardOf(dir, PlayerFileGuard::Mode::kShared);
  const PlayerFile file = OpenPlayerFile(dir);
  ScanRecords(file, PlayerCount(file), [&](int n, std::string_view bytes) {
    if (!RecordHasName(bytes, key)) return false;
    if (const auto written = AddGamePointsAt(file, n, key, points)) {
      if (saved.records++ == 0) saved.score = RecordReader(*written).Get(player_fields::kScore);
    }
    return false;
  });
  return saved;
}

std::optional<std::string> AddGamePointsAt(const PlayerFile& file, int n, std::string_view key,
                                           double points) {
  const double added = std::isfinite(points) ? points : 0;
  std::optional<std::string> written;
  // Read again under the record's write lock: the score to add to is the one it holds now,
  // whatever another node wrote into it since the caller's scan.
  ChangeRecordOfName(file, n, key, [&](std::string& bytes) {
    const double sum = RunningScoreOf(RecordReader(bytes).Get(player_fields::kScore)) + added;
    RecordWriter(bytes).Put(player_fields::kScore, sum > 0 ? sum : 0);
    written = bytes;
  });
  return written;
}

bool ToggleColor(const std::filesystem::path& dir, int& record_number, std::string_view player_name,
                 bool& color_on) {
  const bool color_now = !color_on;
  color_on = color_now;
  const auto store = [&](std::string& bytes) {
    RecordWriter(bytes).Put(player_fields::kUseColor, color_now ? "Y" : "N");
  };
  const std::string key = PlayerNameKey(player_name);

  const PlayerFileGuard shared = GuardOf(dir, PlayerFileGuard::Mode::kShared);
  const PlayerFile file = OpenPlayerFile(dir);
  if (record_number >= 1 && record_number <= PlayerCount(file) &&
      ChangeRecordOfName(file, record_number, key, store)) {
    return true;
  }
  // Under the guard no record changes its name, so the record found is still the player's.
  record_number = FindRecordOfName(file, key);
  return record_number != 0 && ChangeRecordOfName(file, record_number, key, store);
}

}  // namespace gramble
