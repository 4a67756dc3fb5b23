// The screens of the month's scores: the top players with the hall of fame after them, and the
// inter-BBS standings. They read the shared files through
// the records library and ask the caller through the kit.
#pragma once

#include <filesystem>
#include <string_view>

#include "doorkit/kit.h"
#include "records/ranking.h"
#include "records/rankings_settings.h"
#include "records/standings.h"

namespace gramble {

// The top-player screen, 13 entries on its first page and 14 on each further one, at most
// settings.MaxListEntries in all; "E" at a page prompt ends it without the closing pause. Then
// the hall of fame.
void ShowTopPlayers(Kit& kit, const Ranking& ranking, const RankingSettings& settings);

// The board's scores option: the ranking without saving, on the top-player screen. The caller
// draws its board again afterwards.
void ShowScores(Kit& kit, const RankingSettings& settings);

// The end of a session up to its farewell: the points not saved yet added through the ranking,
// the top-player screen, the two bulletins. A bulletin that cannot be written throws DoorFailure
// after the points are saved.
void ShowAndWriteRankings(Kit& kit, const RankingSettings& settings, std::string_view player_name,
                          double unsaved_points);

// BRMHOF.ANS to a caller whose terminal takes ANSI with colour on, else BRMHOF.ASC; nothing
// when the chosen file is missing.
void ShowHallOfFame(Kit& kit, const std::filesystem::path& dir);

// The standings screen: the prior winner, then the entries scoring above 0, 15 to a page, at
// most settings.MaxListEntries entries counted; the caller's own (player_name at this BBS)
// blinks. "E" at a page prompt ends it at once; otherwise ENTER, then GRAMBLE.T10 if present.
void ShowStandings(Kit& kit, const Standings& standings, const RankingSettings& settings,
                   std::string_view player_name);

// The board's scores option in inter-BBS mode: this BBS's players merged into the exchange file
// (with a notice while it runs), then the standings screen. The caller draws its board again.
void ShowInterBbsScores(Kit& kit, const RankingSettings& settings, std::string_view player_name);

// The end of a session in inter-BBS mode, once the score is saved: the merge, the standings
// screen, and the bulletins of the standings as shown.
void ShowAndWriteStandings(Kit& kit, const RankingSettings& settings, std::string_view player_name);

}  // namespace gramble
