// GTUSER.BBS: one line of blank-separated fields, led by a character that encodes the security
// level and ended by the logon time. The port and node come from the configuration; the file
// is never written back.
#include <algorithm>

#include "base/door_error.h"
#include "base/text.h"
#include "dropfiles/text_drop_file.h"

namespace gramble {
namespace {

constexpr int kPlace = 45;

std::int64_t LevelOfCharacter(const std::string& line) {
  const int c = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
  if (c >= '0' && c <= '9') return 110 - c;
  if (c >= 'A' && c <= 'Z') return 117 - c;
  if (c >= 'a' && c <= 'z') return 123 - c;
  return 63;
}

// The fields between the line's blanks, found the way the format's writers count them: field k
// runs from blank k up to blank k + 1, and blank 7 is looked for from two past blank 6. A blank
// that is not there sits just past the end, so the fields after it are empty.
std::vector<std::string> BlankFields(const std::string& line) {
  const std::size_t missing = line.size();
  auto next_blank = [&](std::size_t from) {
    if (from >= line.size()) return missing;
    const std::size_t at = line.find(' ', from);
    return at == std::string::npos ? missing : at;
  };
  std::size_t p[10];
  p[1] = next_blank(0);
  for (int k = 2; k <= 9; ++k) {
    const std::size_t step = k == 7 ? 2 : 1;
    p[k] = p[k - 1] >= missing ? missing : next_blank(p[k - 1] + step);
  }
  std::vector<std::string> fields(9);
  for (int k = 1; k <= 8; ++k) {
    const std::size_t length = p[k + 1] > p[k] ? p[k + 1] - p[k] : 0;
    fields[static_cast<std::size_t>(k)] = TrimBlanks(Slice(line, p[k], length));
  }
  return fields;
}

std::string TrimLeading(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

std::string TrimTrailing(const std::string& s) {
  const auto last = s.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

}  // namespace

void ParseGtuserBbs(std::string_view bytes, const LocalTime& now, CallerInfo& caller) {
  CallerInfo& c = caller;
  const std::string line = TrimBlanks(bytes.substr(0, bytes.find_first_of("\r\n")));
  c.SecurityLevel = LevelOfCharacter(line);
  const std::vector<std::string> f = BlankFields(line);

  c.FirstName = f[1];
  c.LastName = f[2] == ";" ? " " : f[2];
  c.FullName = c.FirstName + " " + c.LastName;
  if (line.find(" SY ") != std::string::npos) c.IsSysop = true;

  const std::string& speed = f[4];
  const auto comma = speed.find(',');
  if (comma != std::string::npos) {
    c.LockedSpeed = TrimLeading(speed.substr(0, comma));
    c.ConnectSpeed = TrimTrailing(speed.substr(comma + 1));
  } else {
    c.ConnectSpeed = speed;
  }
  if (speed.find("LOCAL") != std::string::npos) {
    c.ConnectSpeed = "LOCAL";
    c.IsLocal = true;
  }
  if (f[5] == "ANSI") c.ColorOn = true;
  c.LastCallDate = f[6];

  const std::int64_t limit = std::min(ReadN16(f[7], kPlace), ReadN16(f[8], kPlace));
  c.LogonTimeText = LastChars(line, 5);
  TakeLogonMinute(c);
  std::int64_t elapsed = now.MinuteOfDay() - c.LogonMinute;
  if (elapsed < 0) elapsed += 1440;
  const std::int64_t left = limit - elapsed;
  if (left < INT32_MIN || left > INT32_MAX) {
    throw DoorFailure(kErrOverflow, kPlace, "GTUSER.BBS time limit out of range");
  }
  c.TimeLeftAtEntry = static_cast<std::int32_t>(left);
  c.LocalDisplay = true;
}

}  // namespace gramble
