// USERINFO.DAT: 19 lines that come with a DOOR.SYS beside them. Its values replace those of the
// DOOR.SYS, and only USERINFO.DAT goes back; line 16 tells the BBS the caller logged off.
#include "base/text.h"
#include "dropfiles/text_drop_file.h"

namespace gramble {
namespace {

constexpr int kPlace = 75;
constexpr int kLines = 19;

const LineRule kRules[] = {
    TextLine(1, &CallerInfo::FullName),
    {2, Kept::kNo, [](const LineIn& in) { in.caller.ConnectSpeed = in.text; },
     [](const LineOut& out) { return SpeedLine(out, 2, out.caller.ConnectSpeed); }},
    KeptLine(3, Kept::kText),
    KeptLine(4, Kept::kText),
    FlagLine(5, &CallerInfo::ErrorCorrected),
    KeptLine(6, Kept::kText,
             [](const LineIn& in) {
               in.caller.LogonTimeText = TrimBlanks(Slice(in.text, 0, 5));
               TakeLogonMinute(in.caller);
             }),
    KeptLine(7, Kept::kText),
    {8, Kept::kNo, [](const LineIn& in) { in.caller.TimeLeftAtEntry = ReadN16(in.text, in.place); },
     [](const LineOut& out) { return DecimalText(out.caller.TimeLeft); }},
    KeptLine(9, Kept::kText),
    KeptLine(10, Kept::kN16),
    KeptLine(11, Kept::kN16),
    KeptLine(12, Kept::kText),
    KeptLine(13, Kept::kN16),
    KeptLine(14, Kept::kText),
    TextLine(15, &CallerInfo::Alias),
    {16,
     Kept::kText,
     {},
     [](const LineOut& out) {
       return out.session.LogoffRequested ? std::string("Y") : RawLine(out.caller, 16);
     }},
    KeptLine(17, Kept::kN32),
    KeptLine(18, Kept::kN32),
    {19, Kept::kNo, [](const LineIn& in) { in.caller.LastNewFilesDate = in.text; },
     [](const LineOut& out) { return TrimBlanks(out.caller.LastNewFilesDate); }},
};

const TextFormat kFormat{kUserinfoDat, kPlace, kLines, true, kRules};

}  // namespace

void ParseUserinfoDat(std::string_view bytes, CallerInfo& caller) {
  ReadTextFormat(kFormat, bytes, caller);
}

std::string UserinfoDatBytes(const CallerInfo& caller, const WriteBackSession& session) {
  return TextFormatBytes(kFormat, kLines, caller, session);
}

}  // namespace gramble
