// SFDOORS.DAT: 32 lines, and a 33rd from later BBS versions. The logon time is given in seconds
// after midnight.
#include "base/numbers.h"
#include "base/text.h"
#include "dropfiles/text_drop_file.h"

namespace gramble {
namespace {

constexpr int kPlace = 120;
constexpr int kLines = 33;

const LineRule kRules[] = {
    N16Line(1, &CallerInfo::UserRecordNumber),
    TextLine(2, &CallerInfo::FullName),
    TextLine(3, &CallerInfo::Password),
    TextLine(4, &CallerInfo::FirstName),
    {5, Kept::kNo,
     [](const LineIn& in) {
       in.caller.ConnectSpeed = LeadingNumber(in.text) != 0 ? in.text : "LOCAL";
     },
     [](const LineOut& out) {
       const std::string& speed = out.caller.ConnectSpeed;
       return SpeedLine(out, 5, speed == "LOCAL" ? std::string("0") : speed);
     }},
    N16Line(6, &CallerInfo::PortNumber),
    {7, Kept::kNo, [](const LineIn& in) { in.caller.TimeLeftAtEntry = ReadN16(in.text, in.place); },
     [](const LineOut& out) { return DecimalText(out.caller.TimeLeft); }},
    KeptLine(8, Kept::kN32),
    KeptLine(9, Kept::kText),
    KeptLine(10, Kept::kText,
             [](const LineIn& in) {
               if (UpperAscii(in.text) == "TRUE") in.caller.AnsiGraphics = in.caller.ColorOn = true;
             }),
    N32Line(11, &CallerInfo::SecurityLevel),
    N32Line(12, &CallerInfo::Uploads),
    N32Line(13, &CallerInfo::Downloads),
    KeptLine(14, Kept::kN16),
    KeptLine(15, Kept::kN32,
             [](const LineIn& in) {
               // Hours and minutes without leading zeros (33300 is 9:15); LogonMinute keeps
               // the clock's value.
               const std::int64_t seconds = ReadN32(in.text, in.place);
               in.caller.LogonTimeText =
                   DecimalText(seconds / 3600) + ":" + DecimalText(seconds % 3600 / 60);
             }),
    KeptLine(16, Kept::kN32),
    KeptLine(17, Kept::kText),
    KeptLine(18, Kept::kText),
    KeptLine(19, Kept::kText),
    KeptLine(20, Kept::kText),
    {21, Kept::kNo,
     [](const LineIn& in) {
       if (UpperAscii(in.text) == "TRUE") in.caller.ErrorCorrected = true;
     },
     [](const LineOut& out) { return std::string(out.caller.ErrorCorrected ? "TRUE" : "FALSE"); }},
    KeptLine(22, Kept::kText),
    KeptLine(23, Kept::kText),
    N16Line(24, &CallerInfo::NodeNumber),
    KeptLine(25, Kept::kN32),
    KeptLine(26, Kept::kN32),
    KeptLine(27, Kept::kN32),
    KeptLine(28, Kept::kN32),
    KeptLine(29, Kept::kN32),
    KeptLine(30, Kept::kN32),
    TextLine(31, &CallerInfo::HomePhone),
    TextLine(32, &CallerInfo::City),
    KeptLine(33, Kept::kText),
};

const TextFormat kFormat{kSfdoorsDat, kPlace, kLines, true, kRules};

}  // namespace

void ParseSfdoorsDat(std::string_view bytes, const LocalTime& now, CallerInfo& caller) {
  caller.LocalDisplay = true;
  caller.LastCallDate = DateText(now.Day());
  LogonNow(caller, now);
  caller.TimesOn = 1;
  ReadTextFormat(kFormat, bytes, caller);
}

std::string SfdoorsDatBytes(const CallerInfo& caller, const WriteBackSession& session) {
  return TextFormatBytes(kFormat, RawLine(caller, 33).empty() ? 32 : 33, caller, session);
}

}  // namespace gramble
