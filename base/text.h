// Small text rules the door's files and screens share: ASCII letter case (DOS upper-cased only
// a-z), blanks trimmed, two-digit fields.
#pragma once

#include <string>
#include <string_view>

namespace gramble {

std::string UpperAscii(std::string_view text);
// Leading and trailing blanks removed (other white space stays).
std::string TrimBlanks(std::string_view text);
// The last two digits of n, zero-padded.
std::string TwoDigits(int n);

}  // namespace gramble
