// The inter-BBS standings: every entry of GRAMBLE.ISC, this BBS's and the others', ranked by
// score, and the two bulletins that take the place of the top-player bulletins when inter-BBS
// play is on. Other BBSes' names reach the bulletins with their printable characters only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/stored_text.h"
#include "records/exchange_file.h"
#include "records/rankings_settings.h"

namespace gramble {

// One entry, its texts at their full width as stored.
struct StandingsEntry {
  StoredText<35> PlayerBbs;
  StoredText<25> Name;
  long long Score = 0;  // the whole-number part, damaged scores as 0 (WholeExchangeScore)
  StoredText<5> ScoreDate;
  StoredText<3> Location;
  StoredText<5> Plays;
};

// Highest score first, equal scores in file order.
struct Standings {
  ExchangeHeader header;
  std::vector<StandingsEntry> entries;
  std::uint64_t change = 0;  // the change count of GRAMBLE.ISC they were read at (bulletins.h)
  std::uint64_t stamp = 0;   // and the file's stamp (ScanExchangeFile)
};

// The exchange file as it stands, ranked: every entry, so memory in proportion to the file.
Standings LoadStandings(const std::filesystem::path& dir);
// Only the entries scoring above 0, the ones the screen and the bulletins show, in the same
// order: the memory taken is that of those entries, however many others the file holds. What the
// door's own screens use.
Standings LoadShownStandings(const std::filesystem::path& dir);

// GRAMBLE.T10, which the door shows after the standings and the league writes: replaced whole
// (flushed through sync) when its bytes change.
void WriteTopTenFile(const std::filesystem::path& dir, std::string_view bytes, FileSync& sync);

// Whether the screen and the bulletins show an entry: a score above 0.
bool IsShownEntry(const StandingsEntry& entry);
// A whole score right-aligned in 8 characters, as the screen and the bulletins write it.
std::string StandingsScoreText(long long score);
// StandingsScoreText(score) appended to text.
void AppendStandingsScoreText(std::string& text, long long score);
// The prior winner's score as the heading and the bulletins write it.
std::string PriorScoreText(const ExchangeHeader& header);

// The bytes of the two bulletins: heading, prior winner, every entry scoring above 0.
std::string PlainStandingsBulletin(const Standings& standings, std::string_view door_name);
std::string AnsiStandingsBulletin(const Standings& standings, std::string_view door_name);
// Writes both unless their paths are "NONE", each locked before it is written (WriteBulletinFile),
// and unless the bulletins were already written from standings read later
// (WriteBulletinsOfChange).
void WriteStandingsBulletins(const Standings& standings, const RankingSettings& settings,
                             std::string_view door_name);

}  // namespace gramble
