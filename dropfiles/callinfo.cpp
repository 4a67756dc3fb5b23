// CALLINFO.BBS: 30 lines, and six more from later BBS versions. The speed is a one-digit code;
// the file always goes back with all 36 lines.
#include <utility>

#include "base/text.h"
#include "dropfiles/text_drop_file.h"

namespace gramble {
namespace {

constexpr int kPlace = 20;
constexpr int kLines = 36;

// Speed codes and the speeds they stand for.
constexpr std::pair<const char*, const char*> kSpeedCodes[] = {
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
};

std::string SpeedOfCode(const std::string& code) {
  for (const auto& [c, speed] : kSpeedCodes) {
    if (code == c) return speed;
  }
  return code;
}

std::string CodeOfSpeed(const std::string& speed) {
  for (const auto& [code, s] : kSpeedCodes) {
    if (speed == s) return code;
  }
  return speed;
}

// A read that happens only when the line is there.
std::function<void(const LineIn&)> WhenNotEmpty(std::function<void(const LineIn&)> read) {
  return [read = std::move(read)](const LineIn& in) {
    if (!in.text.empty()) read(in);
  };
}

const LineRule kRules[] = {
    TextLine(1, &CallerInfo::FullName),
    {2, Kept::kNo,
     [](const LineIn& in) {
       in.caller.ConnectSpeed = SpeedOfCode(in.text);
       if (in.caller.ConnectSpeed == "LOCAL") in.caller.IsLocal = true;
     },
     [](const LineOut& out) { return SpeedLine(out, 2, CodeOfSpeed(out.caller.ConnectSpeed)); }},
    TextLine(3, &CallerInfo::City),
    N32Line(4, &CallerInfo::SecurityLevel),
    {5, Kept::kNo, [](const LineIn& in) { in.caller.TimeLeftAtEntry = ReadN16(in.text, in.place); },
     [](const LineOut& out) { return DecimalText(out.caller.TimeLeft); }},
    {6, Kept::kNo,
     [](const LineIn& in) {
       in.caller.GraphicsText = in.text;
       in.caller.ColorOn = in.text == "COLOR";
     },
     [](const LineOut& out) { return out.caller.GraphicsText; }},
    TextLine(7, &CallerInfo::Password),
    {8, Kept::kNo,
     [](const LineIn& in) {
       in.caller.UserRecordNumber = ReadN16(in.text, in.place);
       in.caller.IsSysop = in.caller.UserRecordNumber == 1;
     },
     [](const LineOut& out) { return DecimalText(out.caller.UserRecordNumber); }},
    N16Line(9, &CallerInfo::MinutesUsed),
    KeptLine(10, Kept::kText),
    KeptLine(11, Kept::kText,
             [](const LineIn& in) {
               in.caller.LogonTimeText = TrimBlanks(Slice(in.text, 0, 5));
               TakeLogonMinute(in.caller);
             }),
    KeptLine(12, Kept::kText),
    KeptLine(13, Kept::kN32),
    KeptLine(14, Kept::kN32),
    KeptLine(15, Kept::kN32),
    KeptLine(16, Kept::kN32),
    TextLine(17, &CallerInfo::HomePhone),
    KeptLine(18, Kept::kText,
             [](const LineIn& in) {
               std::string date = Slice(in.text, 0, 8);
               for (char& ch : date) {
                 if (ch == '/') ch = '-';
               }
               in.caller.LastCallDate = date;
             }),
    TextLine(19, &CallerInfo::ExpertMode),
    TextLine(20, &CallerInfo::Protocol),
    TextLine(21, &CallerInfo::LastNewFilesDate),
    N16Line(22, &CallerInfo::TimesOn),
    N16Line(23, &CallerInfo::PageLength),
    KeptLine(24, Kept::kText),
    N32Line(25, &CallerInfo::Uploads),
    N32Line(26, &CallerInfo::Downloads),
    KeptLine(27, Kept::kText),
    KeptLine(28, Kept::kText,
             [](const LineIn& in) {
               if (UpperAscii(in.text) == "LOCAL") {
                 in.caller.ConnectSpeed = "LOCAL";
                 in.caller.IsLocal = true;
               }
             }),
    {29, Kept::kNo,
     [](const LineIn& in) {
       in.caller.ComPortName = in.text;
       TakePortFromText(in.caller);
     },
     [](const LineOut& out) { return out.caller.ComPortName; }},
    {30, Kept::kNo,
     [](const LineIn& in) {
       in.caller.BirthDate = in.text;
       in.caller.NodeNumber = 1;
     },
     [](const LineOut& out) { return out.caller.BirthDate; }},
    {31, Kept::kNo, WhenNotEmpty([](const LineIn& in) { in.caller.LockedSpeed = in.text; }),
     [](const LineOut& out) { return out.caller.LockedSpeed; }},
    KeptLine(32, Kept::kText),
    KeptLine(33, Kept::kText,
             [](const LineIn& in) {
               if (in.text.find("MNP") != std::string::npos) in.caller.ErrorCorrected = true;
             }),
    KeptLine(34, Kept::kText),
    {35, Kept::kNo, WhenNotEmpty([](const LineIn& in) {
       const std::int32_t node = ReadN16(in.text, in.place);
       in.caller.NodeNumber = node < 1 ? 1 : node;
     }),
     [](const LineOut& out) { return DecimalText(out.caller.NodeNumber); }},
    KeptLine(36, Kept::kText),
};

const TextFormat kFormat{kCallinfoBbs, kPlace, kLines, true, kRules};

}  // namespace

void ParseCallinfoBbs(std::string_view bytes, CallerInfo& caller) {
  ReadTextFormat(kFormat, bytes, caller);
  caller.LocalDisplay = true;
}

std::string CallinfoBbsBytes(const CallerInfo& caller, const WriteBackSession& session) {
  return TextFormatBytes(kFormat, kLines, caller, session);
}

}  // namespace gramble
