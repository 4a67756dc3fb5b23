// The door's own 8x8 font for the large letters of its error banner: one glyph for each
// printable ASCII character.
#pragma once

#include <array>
#include <cstdint>

namespace gramble {

// Eight rows from the top; in each row bit 7 is the leftmost of the eight columns.
using BannerGlyph = std::array<std::uint8_t, 8>;

// The glyph of ch; characters outside 32..126 have the blank glyph.
const BannerGlyph& BannerFontGlyph(char ch);

}  // namespace gramble
