// TRIBBS.SYS: 18 lines, taken as read (only the three Y/N lines are trimmed). The last line
// names the sysop; the writer puts the configured sysop there.
#include "base/text.h"
#include "dropfiles/text_drop_file.h"

namespace gramble {
namespace {

constexpr int kPlace = 73;
constexpr int kLines = 18;

std::string LocalAsZero(const std::string& speed) { return speed == "LOCAL" ? "0" : speed; }

const LineRule kRules[] = {
    {1, Kept::kNo,
     [](const LineIn& in) {
       in.caller.UserRecordNumber = ReadN16(in.text, in.place);
       in.caller.IsSysop = in.caller.UserRecordNumber == 1;
     },
     [](const LineOut& out) { return DecimalText(out.caller.UserRecordNumber); }},
    {2, Kept::kNo,
     [](const LineIn& in) {
       in.caller.FullName = in.text;
       const auto blank = in.text.find(' ');
       if (blank != std::string::npos) in.caller.FirstName = in.text.substr(0, blank);
     },
     [](const LineOut& out) { return out.caller.FullName; }},
    TextLine(3, &CallerInfo::Password),
    N32Line(4, &CallerInfo::SecurityLevel),
    {5, Kept::kNo, [](const LineIn& in) { in.caller.ExpertMode = TrimBlanks(in.text); },
     [](const LineOut& out) { return out.caller.ExpertMode; }},
    {6, Kept::kNo, [](const LineIn& in) { in.caller.AnsiGraphics = TrimBlanks(in.text) == "Y"; },
     [](const LineOut& out) { return std::string(out.caller.AnsiGraphics ? "Y" : "N"); }},
    {7, Kept::kNo, [](const LineIn& in) { in.caller.TimeLeftAtEntry = ReadN16(in.text, in.place); },
     [](const LineOut& out) { return DecimalText(out.caller.TimeLeft); }},
    TextLine(8, &CallerInfo::HomePhone),
    TextLine(9, &CallerInfo::City),
    TextLine(10, &CallerInfo::BirthDate),
    N16Line(11, &CallerInfo::NodeNumber),
    N16Line(12, &CallerInfo::PortNumber),
    {13, Kept::kNo,
     [](const LineIn& in) { in.caller.ConnectSpeed = in.text == "0" ? "LOCAL" : in.text; },
     [](const LineOut& out) { return SpeedLine(out, 13, LocalAsZero(out.caller.ConnectSpeed)); }},
    {14, Kept::kNo,
     [](const LineIn& in) {
       in.caller.LockedSpeed = in.text == "0" ? in.caller.ConnectSpeed : in.text;
     },
     [](const LineOut& out) { return LocalAsZero(out.caller.LockedSpeed); }},
    KeptLine(15, Kept::kText),
    {16, Kept::kNo, [](const LineIn& in) { in.caller.ErrorCorrected = TrimBlanks(in.text) == "Y"; },
     [](const LineOut& out) { return std::string(out.caller.ErrorCorrected ? "Y" : "N"); }},
    TextLine(17, &CallerInfo::BbsName),
    {18, Kept::kNo, {}, [](const LineOut& out) { return out.session.SysopName; }},
};

const TextFormat kFormat{kTribbsSys, kPlace, kLines, false, kRules};

}  // namespace

void ParseTribbsSys(std::string_view bytes, const LocalTime& now, CallerInfo& caller) {
  ReadTextFormat(kFormat, bytes, caller);
  caller.LocalDisplay = true;
  LogonNow(caller, now);
  caller.TimesOn = 1;
  caller.LastCallDate = "01-01-80";
}

std::string TribbsSysBytes(const CallerInfo& caller, const WriteBackSession& session) {
  return TextFormatBytes(kFormat, kLines, caller, session);
}

}  // namespace gramble
