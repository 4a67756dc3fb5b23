// The month's ranking of this BBS's players, built afresh from GRAMBLE.USR each time it is
// needed, and how its entries are written in the lists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/stored_text.h"

namespace gramble {

// Place codes of the failures reported from here.
enum RankingPlace : int {
  kPlaceRankingRead = 2221,
};

struct RankingEntry {
  StoredText<30> Name;         // 30 characters, padding included, as stored
  double Score = 0;            // RankScore of the stored score
  StoredText<8> LastPlayDate;  // 8 characters as stored
  StoredText<2> Month;         // 2 characters as stored: the month the record was made in
  int RecordNumber = 0;        // from 1, in file order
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

// The indexes of keys from the highest key to the lowest, equal keys in their given order. A
// stable radix sort: a full month, or a network's standings, sorted by comparison was most of a
// session end's time.
std::vector<std::uint32_t> OrderFromHighest(std::vector<std::uint64_t> keys);

// The score a record ranks with and is written as: a NaN, an infinity or a negative number (none
// of which a game can score) counts as 0, so it never outranks a real score and ends the lists.
double RankScore(double stored);
// A score as the lists write it: a whole number, half to even, right-aligned in 8 characters;
// a longer number is written in full.
std::string ScoreText(double score);
// ScoreText(score) appended to out.
void AppendScoreText(std::string& out, double score);
// Whether the lists show an entry: a name that does not begin with ".." and a score above 0.
// The first entry that is not listed ends a list.
bool IsListed(const RankingEntry& entry);
// The entries the lists show, from the top.
std::size_t ListedCount(const Ranking& ranking);

}  // namespace gramble
