// The decisions of the access rules, apart from their screens.
#pragma once

#include <array>
#include <string>

namespace gramble {

enum class BlackoutVerdict { kOpen, kClosed, kMalformed };

// The five HHMM/HHMM periods (or "XXXX/YYYY", any case, for an unused one) against the time
// of day as HHMM. A period must be 9 characters with "/" fifth and may not be empty or run past
// midnight.
BlackoutVerdict JudgeBlackout(const std::array<std::string, 5>& periods, int hhmm);

// The daily limit after the carry-over rule: the month's allowance so far, one game more than
// the plain difference, capped at the carry-over days' worth.
int CarryOverLimit(int max_games, int carry_over_days, int plays, int games_today,
                   int day_of_month);

// Minutes of play left in the call (0 or less: used up); a call past midnight counts on.
int PlayMinutesLeft(int minutes_allowed, int start_minute, int current_minute);

// The daily limit as the limit screen shows it: "99" past two characters, " 5" for one.
std::string DailyLimitNumberText(const std::string& max_games_text);

}  // namespace gramble
