// The sysop's keys, read from the local keyboard inside GetInput: time and security-level
// changes, the help line and its switches, the shell, the chat, the local display switch and
// sending the caller back to the BBS. They act only when the local keyboard is the sysop's own.
#include "doorkit/sysop_keys.h"

#include <cstdint>
#include <string>

#include "doorkit/console/local_console.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "doorkit/sysop_screen.h"
#include "dropfiles/drop_format.h"

namespace gramble {
namespace {

constexpr int kTimeStep = 5;
// TimeLeft is a 16-bit field of the caller record.
constexpr int kMostMinutes = 32767;

void StepTime(Kit& kit, int minutes_given) {
  const int adjustment = kit.clock.SysopTimeAdjustment - minutes_given;
  if (kit.caller.TimeLeftAtEntry - adjustment <= kMostMinutes) {
    kit.clock.SysopTimeAdjustment = adjustment;
  }
  UpdateStatus(kit);
}

void StepLevel(Kit& kit, int step) {
  const std::int64_t level = std::int64_t{kit.caller.SecurityLevel} + step;
  // A step that would leave the format's range is not taken, so the file can always go back.
  const DropFormat& format = DropFormatOf(kit.caller.DropFileType);
  if (level >= format.lowest_level && level <= format.highest_level) {
    kit.caller.SecurityLevel = static_cast<std::int32_t>(level);
  }
  UpdateStatus(kit);
}

// A switch of the help line flips, and the help line shows its new setting.
void FlipSwitch(Kit& kit, bool& value) {
  value = !value;
  kit.output.HelpLineShown = 0;
  ToggleHelpLine(kit);
}

// Alt-X and Alt-N set or clear the PCBoard sysop flag.
void FlipSysopFlag(Kit& kit, const char* letter) {
  if (!PcboardFormat(kit.caller)) return;
  std::string& flag = kit.caller.PcbSysopFlag;
  flag = flag == letter ? " " : letter;
  UpdateStatus(kit);
}

void SwitchLocalDisplay(Kit& kit) {
  kit.caller.LocalDisplay = !kit.caller.LocalDisplay;
  ShowLocalDisplayAsSet(kit);
}

// The watcher has a shell of its own; the notice stays on the first status line (which every
// terminal shows, one of 24 rows too) until the status lines are drawn again.
void RefuseShell(Kit& kit) {
  std::string notice = " F5: no shell over a watch; use one of your own terminal's.";
  notice.resize(VirtualScreen::kCols, ' ');
  WriteLocal(kit, kLastDoorRow + 1, 1, notice, MakeAttribute(15, 4));
  kit.console.Screen().Write("\a");
}

struct SysopKey {
  Key key;
  void (*act)(Kit&);
};

constexpr SysopKey kSysopKeys[] = {
    {keys::kUp, [](Kit& kit) { StepTime(kit, kTimeStep); }},
    {keys::kDown, [](Kit& kit) { StepTime(kit, -kTimeStep); }},
    {keys::kLeft, [](Kit& kit) { StepLevel(kit, -1); }},
    {keys::kRight, [](Kit& kit) { StepLevel(kit, 1); }},
    {keys::kHome, ToggleHelpLine},
    {keys::kF3, [](Kit& kit) { FlipSwitch(kit, kit.caller.PrinterToggle); }},
    {keys::kF4, [](Kit& kit) { FlipSwitch(kit, kit.caller.PageBell); }},
    {keys::kF7, [](Kit& kit) { FlipSwitch(kit, kit.caller.CallerAlarm); }},
    {keys::kF5, SysopShell},
    {keys::kF8, [](Kit& kit) { CloseSession(kit, "Y"); }},
    {keys::kF9, SwitchLocalDisplay},
    {keys::kF10,
     [](Kit& kit) {
       if (!kit.input.ChatActive) SysopChat(kit);
     }},
    {keys::kAltX, [](Kit& kit) { FlipSysopFlag(kit, "X"); }},
    {keys::kAltN, [](Kit& kit) { FlipSysopFlag(kit, "N"); }},
};

}  // namespace

void HandleSysopKey(Kit& kit, const Key& pressed) {
  // A watcher is the sysop at a terminal of its own, whoever the local keyboard belongs to.
  const bool watched = kit.console.HasAttachedTerminal();
  if (!kit.input.SysopKeysActive && !watched) return;
  if (pressed == keys::kF5 && watched) {
    RefuseShell(kit);
    return;
  }
  for (const SysopKey& key : kSysopKeys) {
    if (key.key == pressed) {
      key.act(kit);
      return;
    }
  }
}

void ShowLocalDisplayAsSet(Kit& kit) { kit.console.SetDisplayed(kit.caller.LocalDisplay); }

DoorPlace::DoorPlace(Kit& kit)
    : screen_(SaveScreen(kit)),
      row_(kit.output.CursorRow),
      column_(kit.output.CursorColumn),
      input_(kit.input.Text),
      skip_next_new_line_(kit.output.SkipNextNewLine) {}

void DoorPlace::Return(Kit& kit) const {
  PressEnter(kit);
  RestoreScreen(kit, screen_);
  DisplayText(kit, "", {.row = row_, .col = column_});
  kit.input.Text = input_;
  kit.output.SkipNextNewLine = skip_next_new_line_;
}

}  // namespace gramble
