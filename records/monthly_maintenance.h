// The close of a month: the winner of the month that ends goes into the hall of fame, the hall
// of fame is published and trimmed, and the player file is deleted so that the new month starts
// with no points.
#pragma once

#include "records/player_record.h"
#include "records/rankings_settings.h"

namespace gramble {

// Place codes of the failures reported from here.
enum MonthlyMaintenancePlace : int {
  kPlaceMaintenanceDelete = 2301,
};

// The close of the month a MonthChange found ended, while it holds the player-file guard
// exclusively; it uses only routines that share that guard. A month whose best score is 0 gets
// no entry. Leaves GRAMBLE.USR deleted.
void RunMonthlyMaintenance(const RankingSettings& settings, const PlayDay& today);

}  // namespace gramble
