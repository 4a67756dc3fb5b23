// The field layout of a node file line.
#include "nodeprep/hub_entry.h"

#include <array>
#include <cassert>

#include "nodeprep/door_titles.h"

namespace nodeprep {

namespace {

// In the order of Field; the single blanks between the fields are never written.
constexpr std::array<FieldLayout, 8> kFieldLayouts = {{
    {1, 3},    // IBBS number
    {5, 3},    // state or country
    {9, 35},   // BBS name
    {45, 1},   // front-end mailer Y/N
    {47, 1},   // hold outbound files Y/N
    {49, 1},   // crash files to the node Y/N
    {51, 13},  // destination node address
    {65, 13},  // hub's address
}};

// Door 1's flag; door i's sits at position 78 + i.
constexpr std::size_t kDoorFlagsPosition = 79;

}  // namespace

FieldLayout LayoutOf(Field field) { return kFieldLayouts[static_cast<std::size_t>(field)]; }

HubEntry::HubEntry() : text_(kHubEntryLength, ' ') {}

void HubEntry::Set(Field field, std::string_view value) {
  const FieldLayout layout = LayoutOf(field);
  const std::string_view kept = value.substr(0, layout.width);
  std::string padded(kept);
  padded.resize(layout.width, ' ');
  text_.replace(layout.position - 1, layout.width, padded);
}

std::string_view HubEntry::Get(Field field) const {
  const FieldLayout layout = LayoutOf(field);
  return std::string_view(text_).substr(layout.position - 1, layout.width);
}

void HubEntry::SetDoorActive(std::size_t door, bool active) {
  assert(door >= 1 && door <= kDoorCount);
  const std::size_t position = kDoorFlagsPosition + door - 1;
  text_[position - 1] = active ? 'Y' : 'N';
}

}  // namespace nodeprep
