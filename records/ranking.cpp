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
#include "records/bulletins.h"
#include "records/hall_of_fame.h"
#include "records/player_file.h"

namespace gramble {
namespace {

// Records read under one read lock of their bytes: a lock per record would cost more than the
// reading on a full month's file, and a long run would keep other nodes' writes waiting.
constexpr int kRecordsPerRead = 256;

// The current row once a heading is drawn: the first page's entries start on the row below it,
// a later page's on it, as the prompt for the next page comes before that page's heading.
constexpr int kFirstListRow = 6;
constexpr int kPromptRow = 20;  // an entry that would go here waits for the next page

std::string Fitted(std::string_view text, std::size_t width) {
  std::string fitted(text.substr(0, width));
  fitted.resize(width, ' ');
  return fitted;
}

RankingEntry EntryOf(std::string_view record, int record_number) {
  const RecordReader in(record);
  return {in.Get(player_fields::kName), RankScore(in.Get(player_fields::kScore)),
          in.Get(player_fields::kLastPlayDate), in.Get(player_fields::kMonth), record_number};
}

// Clears the screen and draws the heading; the entries follow on the rows after kFirstListRow.
void ShowTopPlayersHeading(Kit& kit) {
  ClearScreen(kit, 0);
  DisplayText(kit, "Grambles         TOP         PLAYERS", {.fg = 13, .row = 1, .col = 20});
  DisplayText(kit, std::string(39, '='), {.fg = 7, .row = 2, .col = 20});
  DisplayText(kit, "Player's Name" + std::string(21, ' ') + "Score" + "     Last  Play",
              {.fg = 11, .row = 3, .col = 13});
  DisplayText(kit, std::string(54, '_'), {.fg = 7, .row = 4, .col = 13});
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

void ShowTopPlayers(Kit& kit, const Ranking& ranking, const RankingSettings& settings) {
  ShowTopPlayersHeading(kit);
  int row = kFirstListRow;
  bool exited = false;
  for (std::size_t i = 0; i < ranking.size(); ++i) {
    if (++row == kPromptRow) {
      PressEnterOrExit(kit);
      if (IsExitAnswer(kit.InputText)) {
        exited = true;
        break;
      }
      ShowTopPlayersHeading(kit);
      row = kFirstListRow;
    }
    const RankingEntry& entry = ranking[i];
    if (!IsListed(entry)) break;
    DisplayText(kit,
                Fitted(ShownName(entry.Name), kPlayerNameWidth) + "  " + ScoreText(entry.Score) +
                    std::string(6, ' ') + Fitted(entry.LastPlayDate, 8),
                {.fg = 10, .row = row, .col = 13});
    // A negative setting never reaches its count: every entry is listed.
    if (settings.MaxListEntries > 0 && static_cast<long long>(i) + 1 >= settings.MaxListEntries) {
      break;
    }
  }
  if (!exited) PressEnter(kit);
  ShowHallOfFame(kit, settings.Dir);
}

void ShowScores(Kit& kit, const RankingSettings& settings) {
  ShowTopPlayers(kit, BuildRanking(settings.Dir), settings);
}

void ShowAndWriteRankings(Kit& kit, const RankingSettings& settings, std::string_view player_name,
                          double unsaved_points) {
  const Ranking ranking = BuildRanking(settings.Dir, PointsToSave{player_name, unsaved_points});
  ShowTopPlayers(kit, ranking, settings);
  WriteTopPlayerBulletins(ranking, settings);
}

}  // namespace gramble
