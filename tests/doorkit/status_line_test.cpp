// The sysop's rows 24 and 25, cell by cell: the status display in its forms and the help line.
#include <gtest/gtest.h>

#include <string>

#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/sysop_keys.h"
#include "doorkit/sysop_screen.h"
#include "tests/support/kit_fixture.h"

namespace gramble {
namespace {

constexpr std::uint8_t kGrey = MakeAttribute(0, 7);
constexpr std::uint8_t kNode = MakeAttribute(14, 4);

class StatusLineTest : public testing::KitTest {
 protected:
  // The attributes of a row: 'n' for the node's yellow on red, '.' for black on light grey,
  // 'b' for blinking black on light grey, '?' for anything else.
  std::string Colors(int row) const {
    std::string colors;
    for (int col = 1; col <= 80; ++col) {
      const std::uint8_t attr = At(row, col).attr;
      colors += attr == kNode                       ? 'n'
                : attr == kGrey                     ? '.'
                : attr == MakeAttribute(0, 7, true) ? 'b'
                                                    : '?';
    }
    return colors;
  }
};

TEST_F(StatusLineTest, StatusDisplayInItsForms) {
  const std::string grey_after_node = "nn" + std::string(78, '.');
  const struct Case {
    const char* name;
    void (*set)(CallerInfo&);
    std::string row24, row25, colors24;
  } cases[] = {
      {"remote error-corrected caller, node below 10, a thousand minutes and more",
       [](CallerInfo& c) {
         c.NodeNumber = 3;
         c.ErrorCorrected = true;
         c.DropFileType = kDoorSys;
         c.LogonTimeText = "18:45";
         c.LogonMinute = 18 * 60 + 45;  // yesterday: 1035 minutes ago at 12:00
         c.TimeLeftAtEntry = 1234;
         c.AnsiGraphics = true;
         c.LastCallDate = "06-14-26";
         c.SecurityLevel = 20;
         c.TimesOn = 5;
         c.Uploads = 3;
         c.Downloads = 12;
       },
       "3 (38400E) Test Caller           GRAMBLE 1.5                         1035 18:45 ",
       "G (06-14-26)  Sec(0)=20   Times On= 5   Up:Dn=3:12         HOME=Help 1234 12:00 ",
       grey_after_node},
      {"PCBoard format, a local caller with a long name",
       [](CallerInfo& c) {
         c.NodeNumber = 12;
         c.IsLocal = true;
         c.ConnectSpeed = "LOCAL";
         c.ErrorCorrected = true;  // shown only for a caller on the line
         c.FullName = "Sysop Sam With A Rather Long Name Indeed";
         c.DropFileType = kPcboardSys;
         c.PcbSysopFlag = "X";
         c.LogonTimeText = "11:53";
         c.LogonMinute = 11 * 60 + 53;
         c.TimeLeftAtEntry = 45;
         c.AnsiGraphics = false;
         c.LastCallDate = "12-31-25";
         c.SecurityLevel = 255;
         c.TimesOn = 999;
         c.Uploads = 1234;
         c.Downloads = 56789;
       },
       "12(LOCAL) Sysop Sam With A Rather Long Name Indeed  GRAMBLE 1.5         7X11:53 ",
       "A (12-31-25)  Sec(0)=255  Times On=999  Up:Dn=1234:56789   HOME=Help   45 12:00 ",
       std::string("nn") + std::string(71, '.') + "b" + std::string(6, '.')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(caller);
    UpdateStatus(kit);
    EXPECT_EQ(Row(24), c.row24);
    EXPECT_EQ(Row(25), c.row25);
    EXPECT_EQ(Colors(24), c.colors24);
    EXPECT_EQ(Colors(25), std::string(80, '.'));
  }
}

TEST_F(StatusLineTest, TimesOnInItsFiveForms) {
  const struct {
    std::int16_t times_on;
    const char* shown;  // from column 27
  } cases[] = {
      {5, "Times On= 5   Up:Dn=0:0 "},        {42, "Times On=42  Up:Dn=0:0 "},
      {999, "Times On=999  Up:Dn=0:0 "},      {1000, "Times On=1,000  Up:Dn=0:0 "},
      {10000, "Times On=10,000  Up:Dn=0:0 "}, {32767, "Times On=32,767  Up:Dn=0:0 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.times_on);
    caller.TimesOn = c.times_on;
    UpdateStatus(kit);
    const std::string shown = c.shown;
    EXPECT_EQ(Row(25).substr(26, shown.size()), shown);
  }
}

TEST_F(StatusLineTest, HelpLineInBothFormsAndBack) {
  const struct Case {
    const char* name;
    std::int16_t type;
    bool printer, page, alarm;
    std::string row24, row25;
  } cases[] = {
      {"PCBoard format", kUsersSys, true, false, true,
       "1 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   "
       "\x1b = Level- ",
       "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat "},
      {"other formats", kDorinfoDef, false, true, false,
       "1  \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     "
       "\x1b = Subtract Level  ",
       "  F3=Print[N]  F4=Page[Y]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    caller.DropFileType = c.type;
    caller.PrinterToggle = c.printer;
    caller.PageBell = c.page;
    caller.CallerAlarm = c.alarm;
    UpdateStatus(kit);
    const std::string status24 = Row(24);
    DisplayText(kit, "", {.row = 7, .col = 9});

    ToggleHelpLine(kit);
    EXPECT_EQ(kit.output.HelpLineShown, 1);
    EXPECT_EQ(Row(24), c.row24);
    EXPECT_EQ(Row(25), c.row25);
    EXPECT_EQ(Colors(24), "nn" + std::string(78, '.'));
    EXPECT_EQ(Colors(25), std::string(80, '.'));
    // The door's rows and cursor are as they were.
    EXPECT_EQ(console.Screen().WindowBottom(), 23);
    EXPECT_EQ(console.Screen().CursorRow(), 7);
    EXPECT_EQ(console.Screen().CursorColumn(), 9);
    EXPECT_EQ(console.Screen().Attribute(), MakeAttribute(15, 0));

    ToggleHelpLine(kit);
    EXPECT_EQ(kit.output.HelpLineShown, 0);
    EXPECT_EQ(Row(24), status24);
  }
}

TEST_F(StatusLineTest, LocalDisplayOffShowsNothingButTheClockGoesOn) {
  caller.LocalDisplay = false;
  ShowLocalDisplayAsSet(kit);
  caller.NodeNumber = 7;
  clock.Advance(10 * 60 * 1000);
  UpdateStatus(kit);
  EXPECT_EQ(caller.TimeLeft, 50);
  ToggleHelpLine(kit);
  EXPECT_EQ(kit.output.HelpLineShown, 1);
  const VirtualScreen sysop = SysopTerminal();
  EXPECT_EQ(sysop.RowText(24), std::string(80, ' '));
  EXPECT_EQ(sysop.RowText(25), std::string(80, ' '));
}

TEST_F(StatusLineTest, StatusIsRefreshedEveryThirtySecondsWhileWaiting) {
  // The help line is up; the next refresh of the waiting input puts the status display back
  // with the minutes gone by.
  ToggleHelpLine(kit);
  clock.on_advance = [this](std::int64_t now) {
    if (now >= 95'000 && port.PendingInput() == 0) port.Feed("\r");
  };
  GetInput(kit, {});
  EXPECT_EQ(kit.output.HelpLineShown, 0);
  EXPECT_EQ(Row(25).substr(59, 9), "HOME=Help");
  EXPECT_EQ(Row(25).substr(70, 3), " 59");
  EXPECT_EQ(Row(25).substr(74, 5), "12:01");
}

}  // namespace
}  // namespace gramble
