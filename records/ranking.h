// The month's ranking of this BBS's players, built afresh from GRAMBLE.USR each time it is
// needed; the top-player screen that shows it; and the end-of-session sequence (save the score,
// rank, show, write the bulletins).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/doorkit.h"
#include "records/rankings_settings.h"

namespace gramble {

// Place codes of the failures reported from here.
enum RankingPlace : int {
  kPlaceRankingRead = 2221,
};

struct RankingEntry {
  std::string Name;          // 30 characters, padding included, as stored
  double Score = 0;          // RankScore of the stored score
  std::string LastPlayDate;  // 8 characters as stored
  std::string Month;         // 2 characters as stored: the month the record was made in
  int RecordNumber = 0;      // from 1, in file order
};

// Highest score first; equal scores in file order.
using Ranking = std::vector<RankingEntry>;

// Points of the session's player not saved yet, added while the ranking is built.
struct PointsToSave {
  std::string_view player_name;
  double points = 0;
};

// Every complete record of the player file in dir, ranked. With points to save, every record of
// the player's name gets them first (as AddGamePoints adds them, a damaged score tidied), so the
// ranking holds the score as written. Holds the player-file guard shared throughout, so it may
// run inside the month change.
Ranking BuildRanking(const std::filesystem::path& dir,
                     const std::optional<PointsToSave>& save = std::nullopt);

// The score a record ranks with and is written as: a NaN, an infinity or a negative number (none
// of which a game can score) counts as 0, so it never outranks a real score and ends the lists.
double RankScore(double stored);
// A score as the lists write it: a whole number, half to even, right-aligned in 8 characters;
// a longer number is written in full.
std::string ScoreText(double score);
// Whether the lists show an entry: a name that does not begin with ".." and a score above 0.
// The first entry that is not listed ends a list.
bool IsListed(const RankingEntry& entry);
// The entries the lists show, from the top.
std::size_t ListedCount(const Ranking& ranking);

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

}  // namespace gramble
