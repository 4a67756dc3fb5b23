// The sysop's chat (F10): both sides type to each other on both screens until the sysop's ESC,
// and the caller gets the chat's minutes back.
#include <string>

#include "base/text.h"
#include "doorkit/console/local_console.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/sysop_keys.h"
#include "doorkit/sysop_screen.h"

namespace gramble {

void SysopChat(Kit& kit) {
  // The sysop chats on a shown screen, whatever the local display.
  const std::int16_t local_display = kit.caller.LocalDisplay;
  kit.caller.LocalDisplay = true;
  ShowLocalDisplayAsSet(kit);
  const DoorPlace place(kit);

  ClearScreen(kit, 0);
  DisplayText(kit, "Sysop CHAT active at " + HoursMinutesText(kit.clock.Now()),
              {.fg = 15, .newline = true});
  const int start_minute = CurrentMinute(kit);
  kit.input.ChatActive = true;
  kit.output.CursorRow = 3;
  kit.output.CursorColumn = 1;
  const std::string escape(1, '\x1b');
  do {
    kit.console.Screen().MoveCursor(kit.output.CursorRow, kit.output.CursorColumn);
  } while (GetInput(kit, {.echo_fg = 10, .echo_bg = 0}).text != escape);

  kit.input.Text.clear();
  NewLine(kit, 2);
  DisplayText(kit, "Sysop CHAT ended at " + HoursMinutesText(kit.clock.Now()),
              {.fg = 15, .newline = true});
  // The kit's minutes count on past midnight, so a chat across it gives its minutes back too.
  kit.clock.SysopTimeAdjustment -= CurrentMinute(kit) - start_minute;
  UpdateStatus(kit);

  kit.input.ChatActive = false;
  place.Return(kit);
  kit.caller.LocalDisplay = local_display;
  ShowLocalDisplayAsSet(kit);
}

}  // namespace gramble
