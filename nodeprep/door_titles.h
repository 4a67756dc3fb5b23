// The network's door games, in the fixed order of the activity flags of a node file line.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace nodeprep {

inline constexpr std::size_t kDoorCount = 23;

extern const std::array<std::string_view, kDoorCount> DoorTitleTable;

}  // namespace nodeprep
