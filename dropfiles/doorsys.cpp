// DOOR.SYS: up to 52 lines, one value each. Written back with 32 lines, 33 when the BBS gave a
// line 33, and all 52 when it gave line 34 too.
#include "base/text.h"
#include "dropfiles/text_drop_file.h"

namespace gramble {
namespace {

constexpr int kPlace = 30;
constexpr int kLines = 52;

// MM/DD/YY (or any separators) as MM-DD-YY.
std::string DashedDate(const std::string& s) {
  return Slice(s, 0, 2) + "-" + Slice(s, 3, 2) + "-" + LastChars(s, 2);
}

// A BBS that runs the door on its own connection says so on the port line, as the table
// reads it (trimmed).
bool PortLineIsStdio(std::string_view port_line) {
  return UpperAscii(port_line).starts_with("COM0:STDIO");
}

void ReadPort(const LineIn& in) {
  CallerInfo& c = in.caller;
  const std::string upper = UpperAscii(in.text);
  // The line goes back as read.
  if (PortLineIsStdio(in.text)) {
    c.ComPortName = in.text;
    c.UseStdio = true;
    c.PortNumber = 0;
    return;
  }
  c.ComPortName = upper == "LOCAL" ? "COM0:" : in.text;
  TakePortFromText(c);
}

const LineRule kRules[] = {
    {1, Kept::kNo, ReadPort, [](const LineOut& out) { return out.caller.ComPortName; }},
    KeptLine(2, Kept::kText,
             [](const LineIn& in) {
               // A local port has made the speed "LOCAL"; the speed text stays only in the
               // kept line, which is what goes back.
               if (in.caller.ConnectSpeed != "LOCAL") in.caller.ConnectSpeed = in.text;
             }),
    KeptLine(3, Kept::kN16),
    N16Line(4, &CallerInfo::NodeNumber),
    TextLine(5, &CallerInfo::LockedSpeed),
    FlagLine(6, &CallerInfo::LocalDisplay),
    FlagLine(7, &CallerInfo::PrinterToggle),
    FlagLine(8, &CallerInfo::PageBell),
    FlagLine(9, &CallerInfo::CallerAlarm),
    TextLine(10, &CallerInfo::FullName),
    TextLine(11, &CallerInfo::City),
    TextLine(12, &CallerInfo::HomePhone),
    TextLine(13, &CallerInfo::DataPhone),
    TextLine(14, &CallerInfo::Password),
    N32Line(15, &CallerInfo::SecurityLevel),
    N16Line(16, &CallerInfo::TimesOn),
    {17, Kept::kNo, [](const LineIn& in) { in.caller.LastCallDate = DashedDate(in.text); },
     [](const LineOut& out) { return out.caller.LastCallDate; }},
    KeptLine(18, Kept::kText),
    {19, Kept::kNo,
     [](const LineIn& in) { in.caller.TimeLeftAtEntry = ReadN16(in.text, in.place); },
     [](const LineOut& out) { return DecimalText(out.caller.TimeLeft); }},
    {20, Kept::kNo,
     [](const LineIn& in) {
       in.caller.GraphicsText = UpperAscii(in.text);
       const std::string& g = in.caller.GraphicsText;
       in.caller.ColorOn = g == "GR" || g == "RIP";
     },
     [](const LineOut& out) { return out.caller.GraphicsText; }},
    N16Line(21, &CallerInfo::PageLength),
    TextLine(22, &CallerInfo::ExpertMode),
    KeptLine(23, Kept::kText),
    KeptLine(24, Kept::kText),
    TextLine(25, &CallerInfo::ExpirationDate),
    {26, Kept::kNo,
     [](const LineIn& in) {
       in.caller.UserRecordNumber = ReadN16(in.text, in.place);
       in.caller.IsSysop = in.caller.UserRecordNumber == 1;
     },
     [](const LineOut& out) { return DecimalText(out.caller.UserRecordNumber); }},
    TextLine(27, &CallerInfo::Protocol),
    N32Line(28, &CallerInfo::Uploads),
    N32Line(29, &CallerInfo::Downloads),
    KeptLine(30, Kept::kN32),
    KeptLine(31, Kept::kN32),
    TextLine(32, &CallerInfo::BirthDate),
    KeptLine(33, Kept::kText),
    KeptLine(34, Kept::kText),
    KeptLine(35, Kept::kText),
    TextLine(36, &CallerInfo::Alias),
    KeptLine(37, Kept::kText),
    FlagLine(38, &CallerInfo::ErrorCorrected),
    KeptLine(39, Kept::kText),
    KeptLine(40, Kept::kText,
             [](const LineIn& in) { in.caller.UseRecordLocking = in.text == "Y"; }),
    KeptLine(41, Kept::kN16),
    KeptLine(42, Kept::kN16),
    TextLine(43, &CallerInfo::LastNewFilesDate),
    {44, Kept::kNo,
     [](const LineIn& in) {
       in.caller.LogonTimeText = in.text;
       if (!in.text.empty()) TakeLogonMinute(in.caller);
     },
     [](const LineOut& out) { return out.caller.LogonTimeText; }},
    KeptLine(45, Kept::kText),
    KeptLine(46, Kept::kN32),
    KeptLine(47, Kept::kN32),
    KeptLine(48, Kept::kN32),
    KeptLine(49, Kept::kN32),
    TextLine(50, &CallerInfo::Comment),
    KeptLine(51, Kept::kN16),
    KeptLine(52, Kept::kN32),
};

const TextFormat kFormat{kDoorSys, kPlace, kLines, true, kRules};

}  // namespace

bool DoorSysOnStandardIo(std::string_view bytes) {
  const std::string_view first = bytes.substr(0, bytes.find_first_of("\r\n"));
  return PortLineIsStdio(kFormat.trim ? TrimBlanks(first) : std::string(first));
}

void ParseDoorSys(std::string_view bytes, const LocalTime& now, CallerInfo& caller) {
  ReadTextFormat(kFormat, bytes, caller);
  if (caller.LogonTimeText.empty()) LogonNow(caller, now);
}

std::string DoorSysBytes(const CallerInfo& caller, const WriteBackSession& session) {
  int lines = 32;
  if (!RawLine(caller, 33).empty()) lines = RawLine(caller, 34).empty() ? 33 : kLines;
  return TextFormatBytes(kFormat, lines, caller, session);
}

}  // namespace gramble
