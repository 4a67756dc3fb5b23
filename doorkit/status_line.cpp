// The sysop's rows 24 and 25 of the local screen: the status display (who is on, how fast, how
// long, how much time is left) or the help line of the sysop keys.
#include <algorithm>
#include <string>

#include "base/text.h"
#include "doorkit/console/local_console.h"
#include "doorkit/output_internal.h"
#include "doorkit/sysop_screen.h"
#include "dropfiles/drop_format.h"

namespace gramble {
namespace {

constexpr int kStatusTop = 24;
constexpr std::uint8_t kStatusColors = MakeAttribute(0, 7);
constexpr std::uint8_t kNodeColors = MakeAttribute(14, 4);

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string WithThousands(long n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, 1, ',');
  return digits;
}

// "Times On=" counts: right-aligned in a width that grows with the number.
std::string TimesOnText(int n) {
  if (n > 9999) return RightAligned(WithThousands(n), 6);
  if (n > 999) return RightAligned(WithThousands(n), 5);
  if (n > 99) return RightAligned(std::to_string(n), 3);
  if (n > 9) return RightAligned(std::to_string(n), 2);
  return NumberText(n) + " ";
}

// Minutes shown right-aligned in three columns from 71, or four from 70 past 999.
void WriteMinutes(Kit& kit, int row, int minutes) {
  if (minutes >= 1000) {
    WriteLocal(kit, row, 70, RightAligned(std::to_string(minutes), 4), kStatusColors);
  } else {
    WriteLocal(kit, row, 71, RightAligned(std::to_string(minutes), 3), kStatusColors);
  }
}

// Both rows blank, then the node number at the start of row 24; returns the column after it.
int StartStatusRows(Kit& kit) {
  const std::string blank_row(VirtualScreen::kCols, ' ');
  WriteLocal(kit, kStatusTop, 1, blank_row, kStatusColors);
  WriteLocal(kit, kStatusTop + 1, 1, blank_row, kStatusColors);
  std::string node = std::to_string(kit.caller.NodeNumber);
  if (kit.caller.NodeNumber < 10) node += ' ';
  WriteLocal(kit, kStatusTop, 1, node, kNodeColors);
  return 1 + static_cast<int>(node.size());
}

// Rows 1..23 are the door's again, in white on black, with the cursor back at the kit's.
void ReturnToTextArea(Kit& kit) {
  VirtualScreen& screen = kit.console.Screen();
  screen.SetTextWindow(1, kLastDoorRow);
  screen.SetAttribute(MakeAttribute(15, 0));
  screen.MoveCursor(kit.output.CursorRow, kit.output.CursorColumn);
  screen.SetCursorVisible(true);
}

// The help line's switches read "Y" when on.
char Switch(bool on) { return on ? 'Y' : 'N'; }

void DrawHelpLine(Kit& kit) {
  const CallerInfo& c = kit.caller;
  const int after_node = StartStatusRows(kit);
  // Characters 24 to 27 are the PC's arrows up, down, right and left.
  const std::string keys =
      PcboardFormat(c)
          ? "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   "
            "\x1b = Level-"
          : " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     "
            "\x1b = Subtract Level ";
  WriteLocal(kit, kStatusTop, after_node, keys, kStatusColors);
  std::string switches =
      "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat";
  switches[12 - 1] = Switch(c.PrinterToggle);
  switches[24 - 1] = Switch(c.PageBell);
  switches[47 - 1] = Switch(c.CallerAlarm);
  WriteLocal(kit, kStatusTop + 1, 1, switches, kStatusColors);
  ReturnToTextArea(kit);
}

}  // namespace

void UpdateStatus(Kit& kit) {
  UpdateKitClock(kit);
  const CallerInfo& c = kit.caller;
  kit.output.HelpLineShown = 0;

  const int after_node = StartStatusRows(kit);
  const bool corrected = !c.IsLocal && c.ErrorCorrected;
  const std::string who = "(" + c.ConnectSpeed + (corrected ? "E" : "") + ") " + c.FullName;
  WriteLocal(kit, kStatusTop, after_node, who, kStatusColors);
  const int after_who = after_node + static_cast<int>(who.size());

  const std::string door = kit.DoorName + kit.DoorVersion;
  const int centred = (79 - static_cast<int>(door.size())) / 2;
  WriteLocal(kit, kStatusTop, std::max(centred, after_who + 2), door, kStatusColors);
  WriteMinutes(kit, kStatusTop, c.MinutesUsed);
  if (PcboardFormat(c)) {
    WriteLocal(kit, kStatusTop, 74, c.PcbSysopFlag, MakeAttribute(0, 7, true));
  }
  WriteLocal(kit, kStatusTop, 75, c.LogonTimeText, kStatusColors);

  const int bottom = kStatusTop + 1;
  WriteLocal(kit, bottom, 1, c.AnsiGraphics ? "G" : "A", kStatusColors);
  WriteLocal(kit, bottom, 3, "(" + c.LastCallDate + ")  ", kStatusColors);
  WriteLocal(kit, bottom, 15, "Sec(0)=" + std::to_string(c.SecurityLevel), kStatusColors);
  WriteLocal(kit, bottom, 27,
             "Times On=" + TimesOnText(c.TimesOn) + "  Up:Dn=" + std::to_string(c.Uploads) + ":" +
                 std::to_string(c.Downloads),
             kStatusColors);
  WriteLocal(kit, bottom, 60, "HOME=Help", kStatusColors);
  WriteMinutes(kit, bottom, c.TimeLeft);
  WriteLocal(kit, bottom, 75, HoursMinutesText(kit.clock.Now()), kStatusColors);
  ReturnToTextArea(kit);
}

void ToggleHelpLine(Kit& kit) {
  if (kit.output.HelpLineShown == 0) {
    kit.output.HelpLineShown = 1;
    DrawHelpLine(kit);
  } else {
    kit.output.HelpLineShown = 0;
    UpdateStatus(kit);
  }
}

}  // namespace gramble
