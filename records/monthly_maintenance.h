// The close of a month: the winner of the month that ends goes into the hall of fame, the hall
// of fame is published and trimmed, and the player file is deleted so that the new month starts
// with no points.
#pragma once

#include "doorkit/doorkit.h"
#include "records/player_record.h"
#include "records/rankings_settings.h"

namespace gramble {

// Place codes of the failures reported from here.
enum MonthlyMaintenancePlace : int {
  kPlaceMaintenanceDelete = 2301,
};

// The body of MonthChange::run: it expects the player-file guard held exclusively, as
// FindOrCreatePlayer holds it there, and uses only routines that share that guard. Shows its
// notice for three seconds; a month whose best score is 0 gets no entry. Leaves GRAMBLE.USR
// deleted.
void RunMonthlyMaintenance(Kit& kit, const RankingSettings& settings, const PlayDay& today);

}  // namespace gramble
