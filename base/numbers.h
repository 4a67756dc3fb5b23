// Numbers as the configuration, the drop files and the dictionary index write them: the line's
// leading decimal number, rounded half to even into a 16- or 32-bit field.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace gramble {

// Leading blanks skipped; an optional sign, digits, a decimal point and an exponent; reading
// stops at the first character that cannot continue the number. 0 when there is none.
double LeadingNumber(std::string_view text);

// Rounded to the nearest whole number, halves to the even neighbour; nullopt when the value
// does not fit the field (the door's "Overflow", error 6).
std::optional<std::int16_t> ToInt16(double value);
std::optional<std::int32_t> ToInt32(double value);

}  // namespace gramble
