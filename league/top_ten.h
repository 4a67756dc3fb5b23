// GRAMBLE.T10, the screen the door shows after the standings: the league's ten best players of
// the month with their BBS and location, and the last twelve monthly winners. ANSI colour,
// lines ended with CR LF, within 80 columns and 23 rows.
#pragma once

#include <string>
#include <vector>

#include "league/league_state.h"
#include "records/exchange_file.h"

namespace league {

// entries: exchange entries of the month, in any order.
std::string TopTenScreen(MonthNumber month, const std::vector<gramble::ExchangeEntry>& entries,
                         const std::vector<Winner>& winners);

// "June 2026".
std::string MonthName(MonthNumber month);

}  // namespace league
