// DORINFO<node>.DEF: 13 lines; the node is in the file's name (DORINFO.DEF for node 1,
// DORINFO12.DEF for node 12, DORINFOA.DEF to DORINFOZ.DEF for nodes 10 to 35).
#include <charconv>

#include "base/text.h"
#include "dropfiles/text_drop_file.h"

namespace gramble {
namespace {

constexpr int kPlace = 40;
constexpr int kLines = 13;

const LineRule kRules[] = {
    {1, Kept::kNo, [](const LineIn& in) { in.caller.BbsName = in.text; },
     [](const LineOut& out) { return TrimBlanks(out.caller.BbsName); }},
    KeptLine(2, Kept::kText),  // the sysop's first name
    KeptLine(3, Kept::kText),  // and last name
    // The speed comes before the port: a local port still ends with "LOCAL".
    KeptLine(5, Kept::kText,
             [](const LineIn& in) {
               const auto blank = in.text.find(' ');
               if (blank != std::string::npos) in.caller.ConnectSpeed = in.text.substr(0, blank);
             }),
    {4, Kept::kNo,
     [](const LineIn& in) {
       CallerInfo& c = in.caller;
       c.ComPortName = in.text;
       TakePortFromText(c);
       if (c.PortNumber == 0) {
         c.IsSysop = true;
       } else {
         c.IsLocal = false;
       }
     },
     [](const LineOut& out) {
       return out.caller.IsLocal ? std::string("COM0") : out.caller.ComPortName;
     }},
    KeptLine(6, Kept::kText),
    TextLine(7, &CallerInfo::FirstName),
    {8, Kept::kNo,
     [](const LineIn& in) {
       in.caller.LastName = in.text;
       in.caller.FullName = in.caller.FirstName + " " + in.caller.LastName;
     },
     [](const LineOut& out) { return out.caller.LastName; }},
    TextLine(9, &CallerInfo::City),
    {10, Kept::kNo,
     [](const LineIn& in) {
       in.caller.GraphicsText = in.text;
       in.caller.ColorOn = in.text != "0";
     },
     [](const LineOut& out) { return out.caller.GraphicsText; }},
    {11, Kept::kNo, [](const LineIn& in) { in.caller.SecurityLevel = ReadN32(in.text, in.place); },
     [](const LineOut& out) { return BlankNumberText(out.caller.SecurityLevel); }},
    {12, Kept::kNo,
     [](const LineIn& in) { in.caller.TimeLeftAtEntry = ReadN16(in.text, in.place); },
     [](const LineOut& out) { return BlankNumberText(out.caller.TimeLeft); }},
    KeptLine(13, Kept::kText),
};

const TextFormat kFormat{kDorinfoDef, kPlace, kLines, true, kRules};

}  // namespace

int DorinfoNode(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  const std::string name =
      UpperAscii(slash == std::string_view::npos ? path : path.substr(slash + 1));
  constexpr std::string_view kHead = "DORINFO";
  constexpr std::string_view kTail = ".DEF";
  if (name.size() < kHead.size() + kTail.size() || !name.starts_with(kHead) ||
      !name.ends_with(kTail)) {
    return 0;
  }
  const std::string_view node =
      std::string_view(name).substr(kHead.size(), name.size() - kHead.size() - kTail.size());
  if (node.empty()) return 1;
  if (node.size() == 1 && node[0] >= 'A' && node[0] <= 'Z') return 10 + (node[0] - 'A');
  if (node.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  int value = 0;
  const auto [end, error] = std::from_chars(node.data(), node.data() + node.size(), value);
  if (error != std::errc()) return 0;
  return value < 1 ? 1 : value;
}

void ParseDorinfoDef(std::string_view bytes, std::string_view path, const LocalTime& now,
                     CallerInfo& caller) {
  ReadTextFormat(kFormat, bytes, caller);
  const int node = DorinfoNode(path);
  caller.NodeNumber = node < 1 ? 1 : node;
  caller.LocalDisplay = true;
  caller.LockedSpeed = caller.ConnectSpeed;
  LogonNow(caller, now);
  caller.TimesOn = 1;
  caller.LastCallDate = "01-01-80";
}

std::string DorinfoDefBytes(const CallerInfo& caller, const WriteBackSession& session) {
  return TextFormatBytes(kFormat, RawLine(caller, 13).empty() ? 12 : 13, caller, session);
}

}  // namespace gramble
