#include "records/ranking.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/door_error.h"
#include "base/file_locks.h"
#include "base/fixed_record.h"
#include "records/player_file.h"

namespace gramble {
namespace {

// Records read under one read lock of their bytes: a lock per record would cost more than the
// reading on a full month's file, and a long run would keep other nodes' writes waiting.
constexpr int kRecordsPerRead = 256;

RankingEntry EntryOf(std::string_view record, int record_number) {
  const RecordReader in(record);
  return {in.Get(player_fields::kName), RankScore(in.Get(player_fields::kScore)),
          in.Get(player_fields::kLastPlayDate), in.Get(player_fields::kMonth), record_number};
}

}  // namespace

double RankScore(double stored) { return std::isfinite(stored) && stored > 0 ? stored : 0; }

std::string ScoreText(double score) {
  const double whole = std::nearbyint(RankScore(score));
  // The largest double has 309 digits; below 1e18 the integer conversion is exact and much
  // faster, which counts when a full month's bulletins are written at each session's end.
  char text[320];
  std::size_t length;
  if (whole < 1e18) {
    length = static_cast<std::size_t>(
        std::to_chars(text, text + sizeof text, static_cast<long long>(whole)).ptr - text);
  } else {
    length = static_cast<std::size_t>(std::snprintf(text, sizeof text, "%.0f", whole));
  }
  std::string field(length < 8 ? 8 - length : 0, ' ');
  return field.append(text, length);
}

bool IsListed(const RankingEntry& entry) {
  return !entry.Name.starts_with("..") && entry.Score != 0;
}

std::size_t ListedCount(const Ranking& ranking) {
  const auto end = std::find_if_not(ranking.begin(), ranking.end(), IsListed);
  return static_cast<std::size_t>(end - ranking.begin());
}

Ranking BuildRanking(const std::filesystem::path& dir, const std::optional<PointsToSave>& save) {
  const PlayerFileGuard guard(PlayerLockFilePath(dir), PlayerFileGuard::Mode::kShared);
  if (save) AddGamePoints(dir, save->player_name, save->points);

  const PlayerFile file = OpenPlayerFile(dir, {.read = kPlaceRankingRead});
  const int count = PlayerCount(file);
  Ranking ranking;
  ranking.reserve(static_cast<std::size_t>(count));
  for (int first = 1; first <= count; first += kRecordsPerRead) {
    const int length = std::min(kRecordsPerRead, count - first + 1);
    std::string bytes;
    {
      const RangeLock lock(file.Fd(), LockKind::kRead, file.Offset(first),
                           static_cast<off_t>(length) * kPlayerRecordSize);
      bytes = file.Read(first, length);
    }
    for (int i = 0; i < length; ++i) {
      ranking.push_back(EntryOf(
          std::string_view(bytes).substr(i * kPlayerRecordSize, kPlayerRecordSize), first + i));
    }
  }
  // Stable, so equal scores keep file order: the player who first played this month leads.
  std::stable_sort(ranking.begin(), ranking.end(),
                   [](const RankingEntry& a, const RankingEntry& b) { return a.Score > b.Score; });
  return ranking;
}

}  // namespace gramble
