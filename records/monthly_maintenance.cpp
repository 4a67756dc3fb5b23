#include "records/monthly_maintenance.h"

#include <unistd.h>

#include <cerrno>

#include "base/door_error.h"
#include "records/hall_of_fame.h"
#include "records/player_file.h"
#include "records/ranking.h"

namespace gramble {
namespace {

void DeletePlayerFile(const std::filesystem::path& dir) {
  const std::filesystem::path player_file = dir / kPlayerFileName;
  if (unlink(player_file.c_str()) == -1 && errno != ENOENT) {
    ThrowErrno(errno, kPlaceMaintenanceDelete, "delete " + player_file.string());
  }
}

}  // namespace

void RunMonthlyMaintenance(const RankingSettings& settings, const PlayDay& today) {
  const Ranking ranking = BuildRanking(settings.Dir);
  // The ranking is stable, so of two players tied at the top the one first in the file wins.
  const bool has_winner = !ranking.empty() && ranking.front().Score > 0;
  if (has_winner) {
    const RankingEntry& winner = ranking.front();
    AppendHallOfFameEntry(settings.Dir,
                          {MonthLabel(winner.Month, winner.LastPlayDate, today),
                           std::string(winner.Name.View()), winner.Score},
                          settings.BbsName);
  }
  // Once the entry is written the month is closed: a copy path that fails below ends the
  // session, and the next caller must not find the old month again and enter its winner twice.
  DeletePlayerFile(settings.Dir);
  if (has_winner) {
    // Copies first, so that they hold every month.
    PublishHallOfFame(settings);
    TrimHallOfFame(settings, kPlainHallOfFame);
    TrimHallOfFame(settings, kAnsiHallOfFame);
  }
}

}  // namespace gramble
