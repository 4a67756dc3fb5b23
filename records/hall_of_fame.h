// The hall of fame: one line per closed month for that month's winner, in BRMHOF.ASC (plain)
// and BRMHOF.ANS (ANSI) in the working directory, with their copies for the BBS to show, and
// the trim to the newest months.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "records/player_record.h"
#include "records/rankings_settings.h"

namespace gramble {

inline constexpr char kPlainHallOfFame[] = "BRMHOF.ASC";
inline constexpr char kAnsiHallOfFame[] = "BRMHOF.ANS";

// Place codes of the failures reported from here.
enum HallOfFamePlace : int {
  kPlaceHallOfFameOpen = 2211,
  kPlaceHallOfFameWrite = 2212,
  kPlaceHallOfFameRead = 2213,
  kPlaceHallOfFameTrimWrite = 2214,
};

// One month's winner.
struct HallOfFameEntry {
  std::string label;  // MonthLabel
  std::string name;   // as stored; trailing blanks do not count
  double score = 0;
};

// The closed month as MM/YY: the winner record's month, and the year of its last play when
// that date (MM-DD-YY) is a real one, else today's year, or last year's in January.
std::string MonthLabel(std::string_view month, std::string_view last_play_date,
                       const PlayDay& today);
// label, two blanks, the name filled up with "." to 30 characters, a blank, the score in 8
// characters: 46 characters when the score fits its field.
std::string HallOfFameEntryText(std::string_view name, double score, std::string_view label);

// Adds the entry's line to both files, each created with its header when it is missing (the
// header names bbs_name). A file whose last line has no line end gets one first, so the entry
// starts a line of its own. A file that is a symbolic link base/link_rule.h refuses is left as it
// is (and then neither copied nor trimmed): the month closes without it.
void AppendHallOfFameEntry(const std::filesystem::path& dir, const HallOfFameEntry& entry,
                           std::string_view bbs_name);
// Copies each file, line for line, to its copy path unless that is "NONE".
void PublishHallOfFame(const RankingSettings& settings);
// Keeps the header (3 lines of BRMHOF.ASC, 4 of BRMHOF.ANS) and the newest
// MaxHallOfFameEntries lines of file_name in settings.Dir, whatever the file's length. The file
// is replaced by a complete new one or left as it was, never cut short.
void TrimHallOfFame(const RankingSettings& settings, std::string_view file_name);

}  // namespace gramble
