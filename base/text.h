// Small text rules the door's files and screens share: ASCII letter case (DOS upper-cased only
// a-z), blanks trimmed, two-digit fields of dates and times.
#pragma once

#include <string>
#include <string_view>

#include "base/local_time.h"

namespace gramble {

std::string UpperAscii(std::string_view text);
// Leading and trailing blanks removed (other white space stays).
std::string TrimBlanks(std::string_view text);
// The last two digits of n, zero-padded.
std::string TwoDigits(int n);
// Hours and minutes, "HH:MM".
std::string HoursMinutesText(const LocalTime& t);

}  // namespace gramble
