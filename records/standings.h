// The inter-BBS standings: every entry of GRAMBLE.ISC, this BBS's and the others', ranked by
// score; the screen that shows them in pages of 15, and the two bulletins that take the place
// of the top-player bulletins when inter-BBS play is on. Other BBSes' names reach the screen
// and the bulletins with their printable characters only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/doorkit.h"
#include "records/exchange_file.h"
#include "records/rankings_settings.h"

namespace gramble {

inline constexpr char kTopTenFileName[] = "GRAMBLE.T10";

// One entry, its texts at their full width as stored.
struct StandingsEntry {
  std::string PlayerBbs;  // 35
  std::string Name;       // 25
  long long Score = 0;    // the whole-number part, damaged scores as 0 (WholeExchangeScore)
  std::string ScoreDate;  // 5
  std::string Location;   // 3
  std::string Plays;      // 5
};

// Highest score first, equal scores in file order.
struct Standings {
  ExchangeHeader header;
  std::vector<StandingsEntry> entries;
};

// The exchange file as it stands, ranked: every entry, so memory in proportion to the file.
Standings LoadStandings(const std::filesystem::path& dir);
// Only the entries scoring above 0, the ones the screen and the bulletins show, in the same
// order: the memory taken is that of those entries, however many others the file holds. What the
// door's own screens use.
Standings LoadShownStandings(const std::filesystem::path& dir);

// The standings screen: the prior winner, then the entries scoring above 0, 15 to a page, at
// most settings.MaxListEntries entries counted; the caller's own (player_name at this BBS)
// blinks. "E" at a page prompt ends it at once; otherwise ENTER, then GRAMBLE.T10 if present.
void ShowStandings(Kit& kit, const Standings& standings, const RankingSettings& settings,
                   std::string_view player_name);

// The bytes of the two bulletins: heading, prior winner, every entry scoring above 0.
std::string PlainStandingsBulletin(const Standings& standings, std::string_view door_name);
std::string AnsiStandingsBulletin(const Standings& standings, std::string_view door_name);
// Writes both unless their paths are "NONE", each locked before it is emptied.
void WriteStandingsBulletins(const Standings& standings, const RankingSettings& settings,
                             std::string_view door_name);

// The board's scores option in inter-BBS mode: this BBS's players merged into the exchange file
// (with a notice while it runs), then the standings screen. The caller draws its board again.
void ShowInterBbsScores(Kit& kit, const RankingSettings& settings, std::string_view player_name);

// The end of a session in inter-BBS mode, once the score is saved: the merge, the standings
// screen, and the bulletins of the standings as shown.
void ShowAndWriteStandings(Kit& kit, const RankingSettings& settings, std::string_view player_name);

}  // namespace gramble
