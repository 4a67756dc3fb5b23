// GRAMBLE.T10, the screen the door shows after the standings: the league's ten best players of
// the month with their BBS and location, and the last twelve monthly winners. ANSI colour,
// lines ended with CR LF, within 80 columns and 23 rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "league/league_state.h"
#include "records/exchange_file.h"

namespace league {

// entries: exchange entries of the month, in any order.
std::string TopTenScreen(MonthNumber month, const std::vector<gramble::ExchangeEntry>& entries,
                         const std::vector<Winner>& winners);

// A top-ten screen from another BBS as it may reach the door's callers: printable characters,
// line ends, and of the controls only the colour and clear-screen sequences such a screen is
// made of (ESC [ digits and semicolons, then m or J); every other control byte is dropped, 0x9B
// (a one-byte ESC [ to a terminal that takes 8-bit controls) too.
std::string ShownTopTen(std::string_view screen);

// "June 2026".
std::string MonthName(MonthNumber month);

}  // namespace league
