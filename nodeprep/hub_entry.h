// One line of IBBSNODE.HUB, the node file read by the network's mail-processing software: 101
// characters of fixed-position fields, positions counted from 1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nodeprep {

inline constexpr std::size_t kHubEntryLength = 101;

enum class Field {
  kIbbsNumber,
  kState,
  kBbsName,
  kFrontEndMailer,
  kHold,
  kCrash,
  kDestinationAddress,
  kHubAddress,
};

struct FieldLayout {
  std::size_t position;  // first character, counted from 1
  std::size_t width;
};

FieldLayout LayoutOf(Field field);

// Stands in for both addresses of a node without a front-end mailer, which has none to give.
// Only its first 13 characters fit the address fields.
inline constexpr std::string_view kNoMailerAddress = "zzzz:xxxx/yyyy";

class HubEntry {
 public:
  // 101 blanks.
  HubEntry();

  // Puts value into the field, blank-padded to the field's width and cut to it, so no value
  // ever reaches into the next field.
  void Set(Field field, std::string_view value);
  std::string_view Get(Field field) const;
  // door counts from 1 in the order of DoorTitleTable.
  void SetDoorActive(std::size_t door, bool active);

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace nodeprep
