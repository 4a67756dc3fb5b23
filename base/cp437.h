// Code page 437, the PC's character set, for terminals that show UTF-8 or only ASCII.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gramble {

// Code page 437 byte to UTF-8 (control codes shown as their PC glyphs).
std::string_view Cp437ToUtf8(std::uint8_t ch);
// Code page 437 byte to a printable ASCII look-alike, for a terminal without UTF-8.
char Cp437ToAscii(std::uint8_t ch);
// A text's bytes 128-255 as the UTF-8 of their code page 437 characters; every other byte
// (ASCII, the control codes, the escape sequences) as it is.
std::string Cp437TextToUtf8(std::string_view bytes);

}  // namespace gramble
