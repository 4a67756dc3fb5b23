// DOOR32.SYS: 11 lines, written by the BBSes that hand a door the caller's connection as an
// open descriptor (a telnet socket or a serial device) instead of a port to open. The format
// has no write-back: nothing of the session goes back into it.
#include "dropfiles/text_drop_file.h"

namespace gramble {
namespace {

constexpr int kPlace = 32;
constexpr int kLines = 11;

// A descriptor number is a plain decimal number; anything else (a sign, a fraction, letters,
// a number too large for a descriptor) is no descriptor at all.
std::int32_t DescriptorOf(const std::string& text) {
  if (text.empty() || text.size() > 9) return -1;
  std::int32_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

const LineRule kRules[] = {
    {1,
     Kept::kNo,
     [](const LineIn& in) {
       const std::int32_t type = ReadN16(in.text, in.place);
       // An unknown type names no connection the door can use: the session is local.
       const bool known = type == kConnectionSerial || type == kConnectionTelnet;
       in.caller.ConnectionType = static_cast<std::int16_t>(known ? type : kConnectionLocal);
     },
     {}},
    {2, Kept::kNo, [](const LineIn& in) { in.caller.LineDescriptor = DescriptorOf(in.text); }, {}},
    {3,
     Kept::kNo,
     [](const LineIn& in) { in.caller.ConnectSpeed = in.caller.LockedSpeed = in.text; },
     {}},
    // Line 4 names the BBS software, not the BBS: the BBS's name comes from the configuration.
    {5,
     Kept::kNo,
     [](const LineIn& in) {
       in.caller.UserRecordNumber = ReadN16(in.text, in.place);
       in.caller.IsSysop = in.caller.UserRecordNumber == 1;
     },
     {}},
    TextLine(6, &CallerInfo::FullName),
    TextLine(7, &CallerInfo::Alias),
    N32Line(8, &CallerInfo::SecurityLevel),
    {9,
     Kept::kNo,
     [](const LineIn& in) { in.caller.TimeLeftAtEntry = ReadN16(in.text, in.place); },
     {}},
    // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 MAX graphics: every one past ASCII can show ANSI.
    {10,
     Kept::kNo,
     [](const LineIn& in) {
       const bool ansi = ReadN16(in.text, in.place) >= 1;
       in.caller.AnsiGraphics = in.caller.ColorOn = ansi;
     },
     {}},
    N16Line(11, &CallerInfo::NodeNumber),
};

const TextFormat kFormat{kDoor32Sys, kPlace, kLines, true, kRules};

}  // namespace

void ParseDoor32Sys(std::string_view bytes, const LocalTime& now, CallerInfo& caller) {
  ReadTextFormat(kFormat, bytes, caller);
  if (caller.ConnectionType == kConnectionLocal) {
    caller.PortNumber = 0;
    caller.IsLocal = true;
    caller.ConnectSpeed = "LOCAL";
  }
  caller.LocalDisplay = true;
  LogonNow(caller, now);
}

}  // namespace gramble
