// What the web page's chart of the month's race is drawn from: for each day of the league's
// month on which this BBS saw the table change, the scores of the league's first kLeadersKept
// players at the end of that day; and the monthly winners this BBS has seen. The hub notes them
// from its own table; a node from the table each answer brings, so it shows what its answers
// brought. Kept in GRAMBLE.LEAGUE.HIS in the door's directory, a text file replaced whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/file_sync.h"
#include "base/local_time.h"
#include "records/standings.h"

namespace league {

inline constexpr char kLeaderHistoryFileName[] = "GRAMBLE.LEAGUE.HIS";
// More than the chart's five, so that a player who climbs into the lead late has days behind it.
inline constexpr std::size_t kLeadersKept = 20;
inline constexpr std::size_t kWinnersKeptInHistory = 12;

struct ViewWinner {
  int month = 0;  // YYYYMM
  std::string player;
  std::string bbs;
  long long score = 0;
  bool operator==(const ViewWinner&) const = default;
};

struct DayScore {
  std::string player;  // printable characters, trailing blanks removed
  std::string bbs;
  long long score = 0;
  bool operator==(const DayScore&) const = default;
};

struct LeaderDay {
  int day = 0;                   // 1..31
  std::vector<DayScore> scores;  // ranked
  bool operator==(const LeaderDay&) const = default;
};

struct LeaderHistory {
  int month = 0;                    // YYYYMM of the days; 0 before the first
  std::vector<LeaderDay> days;      // by day
  std::vector<ViewWinner> winners;  // oldest first, the last kWinnersKeptInHistory
  bool operator==(const LeaderHistory&) const = default;
};

// A missing file is an empty history; a damaged one is nullopt.
std::optional<LeaderHistory> LoadLeaderHistory(const std::string& door_dir);
// Replaced whole, flushed through sync (the disk's when none is given).
void SaveLeaderHistory(const std::string& door_dir, const LeaderHistory& history,
                       gramble::FileSync* sync = nullptr);

// 31 for 202601.
int DaysInMonth(int month);

// The day of the league's month that a moment counts for: its own day in that month, the
// month's last day once the month is past (the hub closes a month a day late), its first day
// for a clock still in the month before.
int DayOfLeagueMonth(int month, const gramble::LocalTime& now);

// Notes the first kLeadersKept entries of ranked as day's scores of month; a new month starts
// the days afresh. Returns whether the history changed.
bool NoteDay(LeaderHistory& history, int month, int day, const gramble::Standings& ranked);
// Notes a month's winner once; returns whether the history changed.
bool NoteWinner(LeaderHistory& history, const ViewWinner& winner);

// The text of the file, and back.
std::string LeaderHistoryText(const LeaderHistory& history);
std::optional<LeaderHistory> ParseLeaderHistory(std::string_view text);

}  // namespace league
