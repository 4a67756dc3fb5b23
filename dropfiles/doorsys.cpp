// DOOR.SYS: 52 lines, one value each. Every line is kept so the writer can put it back.
#include <algorithm>

#include "dropfiles/text_drop_file.h"
#include "base/text.h"

namespace gramble {
namespace {

constexpr int kPlace = 30;
constexpr int kLines = 52;

std::int16_t YesMinusOne(const std::string& s) { return s == "Y" ? -1 : 0; }
std::int16_t YesOne(const std::string& s) { return s == "Y" ? 1 : 0; }

// MM/DD/YY (or any separators) as MM-DD-YY.
std::string DashedDate(const std::string& s) {
  auto at = [&](std::size_t i, std::size_t n) { return i < s.size() ? s.substr(i, n) : ""; };
  const std::string tail = s.size() >= 2 ? s.substr(s.size() - 2) : s;
  return at(0, 2) + "-" + at(3, 2) + "-" + tail;
}

using Rule = void (*)(CallerInfo&, const std::string&);

struct LineRule {
  int line;
  Rule apply;
};

// What each line gives; lines not listed are kept only for the writer.
constexpr LineRule kRules[] = {
    {1, [](CallerInfo& c, const std::string& s) {
       c.ComPortName = UpperAscii(s) == "LOCAL" ? "COM0:" : s;
       TakePortFromText(c, kPlace);
     }},
    {2, [](CallerInfo& c, const std::string& s) {
       // The port step may have made the session local; the speed text still stands here
       // only when it did not.
       if (c.ConnectSpeed != "LOCAL") c.ConnectSpeed = s;
     }},
    {4, [](CallerInfo& c, const std::string& s) { c.NodeNumber = LineInt16(s, kPlace); }},
    {5, [](CallerInfo& c, const std::string& s) { c.LockedSpeed = s; }},
    {6, [](CallerInfo& c, const std::string& s) { c.LocalDisplay = YesMinusOne(s); }},
    {7, [](CallerInfo& c, const std::string& s) { c.PrinterToggle = YesMinusOne(s); }},
    {8, [](CallerInfo& c, const std::string& s) { c.PageBell = YesMinusOne(s); }},
    {9, [](CallerInfo& c, const std::string& s) { c.CallerAlarm = YesMinusOne(s); }},
    {10, [](CallerInfo& c, const std::string& s) { c.FullName = s; }},
    {11, [](CallerInfo& c, const std::string& s) { c.City = s; }},
    {12, [](CallerInfo& c, const std::string& s) { c.HomePhone = s; }},
    {13, [](CallerInfo& c, const std::string& s) { c.DataPhone = s; }},
    {14, [](CallerInfo& c, const std::string& s) { c.Password = s; }},
    {15, [](CallerInfo& c, const std::string& s) { c.SecurityLevel = LineInt32(s, kPlace); }},
    {16, [](CallerInfo& c, const std::string& s) { c.TimesOn = LineInt16(s, kPlace); }},
    {17, [](CallerInfo& c, const std::string& s) { c.LastCallDate = DashedDate(s); }},
    {19, [](CallerInfo& c, const std::string& s) { c.TimeLeftAtEntry = LineInt16(s, kPlace); }},
    {20, [](CallerInfo& c, const std::string& s) {
       c.GraphicsText = UpperAscii(s);
       c.ColorOn = c.GraphicsText == "GR" || c.GraphicsText == "RIP" ? -1 : 0;
     }},
    {21, [](CallerInfo& c, const std::string& s) { c.PageLength = LineInt16(s, kPlace); }},
    {22, [](CallerInfo& c, const std::string& s) { c.ExpertMode = s; }},
    {25, [](CallerInfo& c, const std::string& s) { c.ExpirationDate = s; }},
    {26, [](CallerInfo& c, const std::string& s) {
       c.UserRecordNumber = LineInt16(s, kPlace);
       c.IsSysop = c.UserRecordNumber == 1 ? 1 : 0;
     }},
    {27, [](CallerInfo& c, const std::string& s) { c.Protocol = s; }},
    {28, [](CallerInfo& c, const std::string& s) { c.Uploads = LineInt32(s, kPlace); }},
    {29, [](CallerInfo& c, const std::string& s) { c.Downloads = LineInt32(s, kPlace); }},
    {32, [](CallerInfo& c, const std::string& s) { c.BirthDate = s; }},
    {36, [](CallerInfo& c, const std::string& s) { c.Alias = s; }},
    {38, [](CallerInfo& c, const std::string& s) { c.ErrorCorrected = YesOne(s); }},
    {40, [](CallerInfo& c, const std::string& s) { c.UseRecordLocking = YesOne(s); }},
    {43, [](CallerInfo& c, const std::string& s) { c.LastNewFilesDate = s; }},
    {44, [](CallerInfo& c, const std::string& s) {
       c.LogonTimeText = s;
       if (!s.empty()) TakeLogonMinute(c);
     }},
    {50, [](CallerInfo& c, const std::string& s) { c.Comment = s; }},
};

}  // namespace

void ReadDoorSys(const std::string& path, const LocalTime& now, CallerInfo& caller) {
  const std::vector<std::string> lines = ReadDropFileLines(path, kLines, kPlace);
  for (const auto& rule : kRules) rule.apply(caller, lines[static_cast<std::size_t>(rule.line - 1)]);
  if (caller.LogonTimeText.empty()) LogonNow(caller, now);
  caller.Extras.lines = lines;
}

}  // namespace gramble
