// A key of the local keyboard as the door reads it: a character, or one of the PC's extended
// keys by its scan code (the arrows, Home, the function keys, Alt with a letter).
#pragma once

#include <array>
#include <cstdint>

namespace gramble {

struct Key {
  // The character of a plain key; 0 for an extended key.
  char ch = 0;
  // The PC scan code of an extended key; 0 for a plain key.
  std::uint8_t scan = 0;

  static constexpr Key Char(char c) { return {c, 0}; }
  static constexpr Key Extended(std::uint8_t scan_code) { return {0, scan_code}; }
  constexpr bool IsExtended() const { return scan != 0; }
  bool operator==(const Key&) const = default;
};

// The PC's Alt-letter scan codes, A to Z.
inline constexpr std::array<std::uint8_t, 26> kAltLetterScans = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                                 36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                                 31, 20, 22, 47, 17, 45, 21, 44};

// Alt with a letter of either case.
constexpr Key AltLetter(char letter) {
  const char upper =
      letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
  return Key::Extended(kAltLetterScans[static_cast<std::size_t>(upper - 'A')]);
}

// The keys the door names, by their PC codes.
namespace keys {
inline constexpr Key kEscape = Key::Char('\x1b');
inline constexpr Key kF1 = Key::Extended(59);
inline constexpr Key kF2 = Key::Extended(60);
inline constexpr Key kF3 = Key::Extended(61);
inline constexpr Key kF4 = Key::Extended(62);
inline constexpr Key kF5 = Key::Extended(63);
inline constexpr Key kF6 = Key::Extended(64);
inline constexpr Key kF7 = Key::Extended(65);
inline constexpr Key kF8 = Key::Extended(66);
inline constexpr Key kF9 = Key::Extended(67);
inline constexpr Key kF10 = Key::Extended(68);
inline constexpr Key kHome = Key::Extended(71);
inline constexpr Key kUp = Key::Extended(72);
inline constexpr Key kPageUp = Key::Extended(73);
inline constexpr Key kLeft = Key::Extended(75);
inline constexpr Key kRight = Key::Extended(77);
inline constexpr Key kEnd = Key::Extended(79);
inline constexpr Key kDown = Key::Extended(80);
inline constexpr Key kPageDown = Key::Extended(81);
inline constexpr Key kInsert = Key::Extended(82);
inline constexpr Key kDelete = Key::Extended(83);
inline constexpr Key kAltN = AltLetter('N');
inline constexpr Key kAltX = AltLetter('X');
}  // namespace keys

}  // namespace gramble
