#include "dropfiles/text_drop_file.h"

#include <cerrno>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/numbers.h"
#include "base/text.h"

namespace gramble {
namespace {

// No drop file of a BBS comes near this; a larger one is a wrong path or a damaged file.
constexpr std::size_t kDropFileLimit = 1u << 20;

}  // namespace

std::vector<std::string> ReadDropFileLines(const std::string& path, int max_lines, int place,
                                           bool trim) {
  const auto data = ReadWholeFile(path, kDropFileLimit);
  if (!data && errno == EFBIG) {
    throw DoorFailure(kErrOutOfStringSpace, place, "drop file larger than 1 MiB: " + path);
  }
  if (!data) ThrowErrno(errno, place, "cannot read drop file " + path);
  std::vector<std::string> lines = SplitTextLines(*data);
  lines.resize(static_cast<std::size_t>(max_lines));
  if (trim) {
    for (auto& line : lines) line = TrimBlanks(line);
  }
  return lines;
}

void TakePortFromText(CallerInfo& caller, int place) {
  if (caller.ComPortName.size() < 3) {
    throw DoorFailure(kErrIllegalFunctionCall, place, "port text too short: " + caller.ComPortName);
  }
  const auto number = ToInt16(LeadingNumber(caller.ComPortName.substr(3)));
  const int port = number.value_or(0);
  if (port < 1 || port > 15) {
    caller.PortNumber = 0;
    caller.IsLocal = 1;
    caller.ConnectSpeed = "LOCAL";
  } else {
    caller.PortNumber = static_cast<std::int16_t>(port);
  }
}

void TakeLogonMinute(CallerInfo& caller) {
  const std::string& t = caller.LogonTimeText;
  const int hours = static_cast<int>(LeadingNumber(t.substr(0, 2)));
  const int minutes = static_cast<int>(LeadingNumber(t.size() >= 2 ? t.substr(t.size() - 2) : t));
  caller.LogonMinute = static_cast<std::int16_t>(60 * hours + minutes);
}

void LogonNow(CallerInfo& caller, const LocalTime& now) {
  caller.LogonTimeText = HoursMinutesText(now);
  TakeLogonMinute(caller);
}

std::int16_t LineInt16(const std::string& line, int place) {
  const auto value = ToInt16(LeadingNumber(line));
  if (!value) throw DoorFailure(kErrOverflow, place, "number out of range: " + line);
  return *value;
}

std::int32_t LineInt32(const std::string& line, int place) {
  const auto value = ToInt32(LeadingNumber(line));
  if (!value) throw DoorFailure(kErrOverflow, place, "number out of range: " + line);
  return *value;
}

}  // namespace gramble
