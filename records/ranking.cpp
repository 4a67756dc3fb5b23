#include "records/ranking.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "base/door_error.h"
#include "base/file_locks.h"
#include "base/fixed_record.h"
#include "records/player_file.h"

namespace gramble {
namespace {

// Records read under one read lock of their bytes: a lock per record would cost more than the
// reading on a full month's file, and nodes ranking at once queue on the kernel's lock list of
// the file; a run much longer would keep other nodes' writes waiting. 960 records are one read of
// just under 128 KiB, a buffer the allocator reuses from run to run instead of mapping afresh.
constexpr int kRecordsPerRead = 960;

std::string_view FieldOf(std::string_view record, TextField field) {
  return record.substr(field.offset, field.width);
}

RankingEntry EntryOf(std::string_view record, int record_number) {
  return {FieldOf(record, player_fields::kName),
          RankScore(RecordReader(record).Get(player_fields::kScore)),
          FieldOf(record, player_fields::kLastPlayDate), FieldOf(record, player_fields::kMonth),
          record_number};
}

}  // namespace

std::vector<std::uint32_t> OrderFromHighest(std::vector<std::uint64_t> keys) {
  struct Key {
    std::uint64_t descending;  // inverted: the highest key first
    std::uint32_t index;
  };
  std::vector<Key> order(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    order[i] = {~keys[i], static_cast<std::uint32_t>(i)};
  std::vector<Key> spare(order.size());
  constexpr int kDigitBits = 16;
  constexpr std::uint64_t kDigit = (std::uint64_t{1} << kDigitBits) - 1;
  std::vector<std::uint32_t> start(kDigit + 1);
  for (int shift = 0; shift < 64 && !order.empty(); shift += kDigitBits) {
    std::fill(start.begin(), start.end(), 0);
    for (const Key& key : order) ++start[(key.descending >> shift) & kDigit];
    // A digit every key shares moves nothing.
    if (start[(order[0].descending >> shift) & kDigit] == order.size()) continue;
    std::uint32_t at = 0;
    for (std::uint32_t& bucket : start) at += std::exchange(bucket, at);
    for (const Key& key : order) spare[start[(key.descending >> shift) & kDigit]++] = key;
    order.swap(spare);
  }
  std::vector<std::uint32_t> indexes(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) indexes[i] = order[i].index;
  return indexes;
}

double RankScore(double stored) { return std::isfinite(stored) && stored > 0 ? stored : 0; }

std::string ScoreText(double score) {
  std::string text;
  AppendScoreText(text, score);
  return text;
}

void AppendScoreText(std::string& out, double score) {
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
  if (length < 8) out.append(8 - length, ' ');
  out.append(text, length);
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
  // The points go into the player's records as the scan meets them: one read of the file.
  const std::string key = save ? PlayerNameKey(save->player_name) : std::string();

  const PlayerFile file = OpenPlayerFile(dir, {.read = kPlaceRankingRead});
  const int count = PlayerCount(file);
  // What the entries need of each record is set aside in one buffer, and the entries are made
  // once they are ordered, so that what a list reads of them lies in its order in memory (made
  // in file order and then sorted, every entry's name would be a jump away from the last one's).
  constexpr std::size_t kUsed = player_fields::kLastPlayDate.end();
  static_assert(player_fields::kMonth.end() <= kUsed && player_fields::kName.end() <= kUsed &&
                player_fields::kScore.offset + 8 <= kUsed);
  std::string kept;
  kept.reserve(static_cast<std::size_t>(count) * kUsed);
  // Equal scores keep file order: the player who first played this month leads. A RankScore is
  // finite and not negative, so its bits order as the numbers do.
  std::vector<std::uint64_t> keys;
  keys.reserve(static_cast<std::size_t>(count));
  for (int first = 1; first <= count; first += kRecordsPerRead) {
    const int length = std::min(kRecordsPerRead, count - first + 1);
    std::string bytes;
    {
      const RangeLock lock(file.Fd(), LockKind::kRead, file.Offset(first),
                           static_cast<off_t>(length) * kPlayerRecordSize);
      bytes = file.Read(first, length);
    }
    for (int i = 0; i < length; ++i) {
      std::string_view record =
          std::string_view(bytes).substr(i * kPlayerRecordSize, kPlayerRecordSize);
      std::optional<std::string> written;
      if (save && RecordHasName(record, key)) {
        written = AddGamePointsAt(file, first + i, key, save->points);
        // Another node changed the record since the run was read: it is ranked as it is now.
        if (!written) {
          const RangeLock lock(file.Fd(), LockKind::kRead, file.Offset(first + i),
                               kPlayerRecordSize);
          written = file.Read(first + i);
        }
        record = *written;
      }
      kept.append(record.substr(0, kUsed));
      keys.push_back(
          std::bit_cast<std::uint64_t>(RankScore(RecordReader(record).Get(player_fields::kScore))));
    }
  }
  Ranking ranking;
  ranking.reserve(keys.size());
  for (const std::uint32_t i : OrderFromHighest(std::move(keys))) {
    ranking.push_back(
        EntryOf(std::string_view(kept).substr(i * kUsed, kUsed), static_cast<int>(i) + 1));
  }
  return ranking;
}

}  // namespace gramble
