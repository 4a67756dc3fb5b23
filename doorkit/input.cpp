// Caller input from the line and the local keyboard, with the session's watchdogs: the idle
// time-out, the caller's time limit, the idle-window port reset and the carrier watch.
#include <algorithm>
#include <string>
#include <vector>

#include "doorkit/doorkit.h"
#include "doorkit/output_internal.h"
#include "doorkit/session_internal.h"

namespace gramble {
namespace {

constexpr char kEnter = 13;
constexpr char kEscape = 27;

bool IsBackspace(int c) { return c == 8 || c == 127; }
bool IsPrintable(int c) { return c >= 32 && c <= 126; }

// PC scan codes of the sysop keys that act in this kit.
enum ScanCode : int { kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kF8 = 66 };

void HandleSysopKey(Kit& kit, int scan) {
  if (!kit.SysopKeysActive) return;
  switch (scan) {
    case kUp:
      kit.SysopTimeAdjustment -= 5;
      UpdateStatus(kit);
      break;
    case kDown:
      kit.SysopTimeAdjustment += 5;
      UpdateStatus(kit);
      break;
    case kLeft:
      --kit.caller.SecurityLevel;
      UpdateStatus(kit);
      break;
    case kRight:
      ++kit.caller.SecurityLevel;
      UpdateStatus(kit);
      break;
    case kF8:
      CloseSession(kit, "Y");
    default:
      break;
  }
}

void RefreshStatusIfDue(Kit& kit) {
  const std::int64_t second = KitSecondsOfDay(kit);
  if (second % 30 == 0 && second != kit.last_status_refresh_second) {
    kit.last_status_refresh_second = second;
    UpdateStatus(kit);
  }
}

// Sleeps until a byte or a key arrives, or the next second of the kit clock begins, so the
// time checks keep their schedule without spinning.
void WaitForActivity(Kit& kit) {
  kit.console.Flush();
  const std::int64_t elapsed = kit.clock.MonotonicMs() - kit.start_mono_ms;
  int wait_ms = static_cast<int>(1000 - elapsed % 1000);
  if (kit.console.KeyPending()) wait_ms = std::min(wait_ms, KeyDecoder::kEscDelayMs);
  const int fds[] = {kit.caller.IsLocal == 0 ? kit.port.WaitHandle() : -1,
                     kit.console.WaitHandle()};
  kit.clock.WaitReadable(fds, wait_ms);
}

void ResetPort(Kit& kit) {
  kit.carrier_event_on = false;
  kit.port.ClosePort();
  WaitSeconds(kit, 2);
  OpenCallerPort(kit);
  if (kit.port.NoCarrier() == 1) CarrierLost(kit);
  kit.carrier_event_on = true;
  kit.caller.IsLocal = 0;
}

}  // namespace

void FlushInput(Kit& kit, int which) {
  if (which != kFlushLocal) kit.port.PurgeInput();
  if (which != kFlushCaller) kit.console.FlushKeys(kit.clock.MonotonicMs());
}

void CheckTime(Kit& kit) {
  CheckCarrierEvent(kit);
  const int timeout = kit.KeyboardTimeout < 60 ? 300 : kit.KeyboardTimeout;
  const std::int64_t idle = IdleSeconds(kit);
  if (idle > timeout) {
    const std::string text = "Keyboard timeout after" + NumberText(timeout / 60) + "." +
                             std::to_string(timeout % 60 * 100 / 60) + " minutes . . .";
    NewLine(kit, 2);
    DisplayText(kit, text, {.fg = 12, .bell = true, .newline = true, .center = true});
    WaitSeconds(kit, 3);
    CloseSession(kit, "Y");
  }
  UpdateKitClock(kit);
  if (kit.caller.TimeLeft < 2) {
    NewLine(kit, 1);
    DisplayText(kit, "Sorry, but your time has expired!",
                {.fg = 12, .bell = true, .newline = true, .center = true});
    CloseSession(kit, "Y");
  }
  if (LocalShown(kit)) kit.console.Screen().MoveCursor(kit.CursorRow, kit.CursorColumn);
  const bool in_window = (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115);
  if (in_window && !(kit.caller.IsLocal == 1 && kit.caller.ConnectSpeed == "LOCAL")) {
    ResetPort(kit);
  }
}

void GetInput(Kit& kit, const InputOptions& o) {
  CheckCarrierEvent(kit);
  kit.console.Screen().SetCursorVisible(true);
  kit.InputText.clear();
  kit.InputTimedOut = false;
  const std::int64_t start_second = KitSecondsOfDay(kit);
  kit.last_activity_second = start_second;
  std::vector<std::string> wrapped;
  std::size_t wrapped_length = 0;

  DisplayText(kit, o.prompt,
              {.fg = o.prompt_fg, .bg = o.prompt_bg, .row = o.row, .col = o.col, .codes = true});
  // Where the typing starts, after the prompt: backspacing into the first wrapped line
  // returns here.
  const int start_column = kit.CursorColumn;
  const TextOptions echo{.fg = o.echo_fg, .bg = o.echo_bg};

  for (;;) {
    CheckTime(kit);
    RefreshStatusIfDue(kit);

    int remote = 0;
    if (kit.caller.IsLocal == 0) {
      if (kit.port.NoCarrier() == 1) CarrierLost(kit);
      remote = kit.port.ReadChar();
      CheckCarrierEvent(kit);
      if (kit.UseFossil && remote == '*') remote = 0;
    }
    const std::optional<Key> key = kit.console.ReadKey(kit.clock.MonotonicMs());
    const int local = key && key->size() == 1 ? static_cast<unsigned char>((*key)[0]) : 0;

    const bool got = remote != 0 || key.has_value();
    if (got && !IsBackspace(remote) && !IsBackspace(local)) {
      if (remote == kEnter || local == kEnter) break;
      const int typed = IsPrintable(local) ? local : IsPrintable(remote) ? remote : 0;
      if (typed != 0) {
        kit.last_activity_second = KitSecondsOfDay(kit);
        const std::size_t length = kit.InputText.size() + wrapped_length;
        if (o.max_length > 0 && length >= static_cast<std::size_t>(o.max_length) &&
            !o.return_at_max) {
          DisplayText(kit, "", {.bell = true});
        } else {
          if (o.echo) DisplayText(kit, std::string(1, static_cast<char>(typed)), echo);
          kit.InputText += static_cast<char>(typed);
          const auto blank = kit.InputText.rfind(' ');
          if (kit.CursorColumn > 79 && blank != std::string::npos) {
            std::string tail = kit.InputText.substr(blank + 1);
            wrapped.push_back(kit.InputText.substr(0, blank + 1));
            wrapped_length += wrapped.back().size();
            TextOptions blank_out = echo;
            blank_out.row = kit.CursorRow;
            blank_out.col = kit.CursorColumn - static_cast<int>(tail.size());
            blank_out.newline = true;
            DisplayText(kit, std::string(tail.size(), ' '), blank_out);
            DisplayText(kit, tail, echo);
            kit.InputText = std::move(tail);
          }
          if (o.max_length > 0 && o.return_at_max &&
              kit.InputText.size() + wrapped_length >= static_cast<std::size_t>(o.max_length)) {
            break;
          }
        }
      }
    } else if (got && !kit.InputText.empty()) {
      int row = kit.CursorRow, col = kit.CursorColumn - 1;
      if (col < 1) {
        col = kScreenColumns;
        row = std::max(1, row - 1);
      }
      if (LocalShown(kit)) {
        WriteToLocal(kit, row, col, " ");
        kit.console.Screen().MoveCursor(row, col);
      }
      kit.CursorRow = row;
      kit.CursorColumn = col;
      SendToCaller(kit, "\b \b");
      kit.InputText.pop_back();
    } else if (got && !wrapped.empty()) {
      kit.InputText = std::move(wrapped.back());
      wrapped.pop_back();
      wrapped_length -= kit.InputText.size();
      const int length = static_cast<int>(kit.InputText.size());
      const int col = (wrapped.empty() ? start_column : 1) + length;
      DisplayText(kit, "", {.row = std::max(1, kit.CursorRow - 1),
                            .col = std::min(col, kScreenColumns)});
    }

    if (key) {
      kit.last_activity_second = KitSecondsOfDay(kit);
      if (key->size() == 2) HandleSysopKey(kit, static_cast<unsigned char>((*key)[1]));
      if (local == kEscape && kit.ChatActive) {
        kit.InputText = std::string(1, kEscape);
        return;
      }
    }

    if (o.timeout > 0 && KitSecondsOfDay(kit) - start_second > o.timeout) {
      kit.InputText = "-1";
      kit.InputTimedOut = true;
      wrapped.clear();
      break;
    }
    if (!got) WaitForActivity(kit);
  }

  if (kit.SkipNextNewLine) {
    kit.SkipNextNewLine = false;
  } else {
    NewLine(kit, 1);
  }
  if (!wrapped.empty()) {
    std::string joined;
    for (const auto& line : wrapped) joined += line;
    kit.InputText = joined + kit.InputText;
  }
}

}  // namespace gramble
