// Caller input from the line and the local keyboard, with the session's watchdogs: the idle
// time-out, the caller's time limit, the idle-window port reset and the carrier watch.
#include <algorithm>
#include <string>
#include <vector>

#include "doorkit/caller_keys.h"
#include "doorkit/console/local_console.h"
#include "doorkit/input.h"
#include "doorkit/line_editor.h"
#include "doorkit/output.h"
#include "doorkit/output_internal.h"
#include "doorkit/serial/serial_port.h"
#include "doorkit/session.h"
#include "doorkit/session_internal.h"
#include "doorkit/sysop_keys.h"
#include "doorkit/sysop_screen.h"

namespace gramble {
namespace {

constexpr char kEnter = 13;

bool IsBackspace(int c) { return c == 8 || c == 127; }
bool IsPrintable(int c) { return c >= 32 && c <= 126; }

// Seconds without a key after which the session ends: five minutes unless set to a minute or
// more.
int KeyboardTimeoutSeconds(const Kit& kit) {
  return kit.input.KeyboardTimeout < 60 ? 300 : kit.input.KeyboardTimeout;
}

// The idle seconds at which the port is reset (CheckTime), each window's first.
constexpr std::int64_t kResetWindows[] = {50, 110};

// The status lines show minutes (the time of day, the minutes used and left): they are drawn
// again when the kit clock's minute changes.
void RefreshStatusIfDue(Kit& kit) {
  const std::int64_t minute = CurrentMinute(kit);
  if (minute != kit.clock.LastStatusRefresh) {
    kit.clock.LastStatusRefresh = minute;
    UpdateStatus(kit);
  }
}

// The monotonic moment at which the kit clock reaches the second of the day.
std::int64_t MomentOfSecond(const Kit& kit, std::int64_t second) {
  return kit.clock.StartMonoMs + (second - kit.clock.StartSecondsOfDay) * 1000;
}

// Sleeps until a byte or a key arrives or the next thing falls due: the status lines' next
// minute (the caller's time runs out on one too), the keyboard time-out, the answer's own
// time-out, the idle window's port reset (on a line whose reset waits for its device). A door at
// a prompt on a connection the BBS handed over wakes once a minute.
void WaitForActivity(Kit& kit, std::int64_t answer_timeout_second) {
  Present(kit);
  const std::int64_t now = kit.clock.MonotonicMs();
  const std::int64_t second = KitSecondsOfDay(kit);
  std::int64_t due = MomentOfSecond(kit, (second / 60 + 1) * 60);
  auto consider = [&](std::int64_t at_second) {
    if (at_second > second) due = std::min(due, MomentOfSecond(kit, at_second));
  };
  consider(kit.clock.LastActivity + KeyboardTimeoutSeconds(kit) + 1);
  if (answer_timeout_second > 0) consider(answer_timeout_second);
  // A line whose reset waits for nothing needs no wake-up of its own for it.
  if (kit.line.port.ReleasedOnClose()) {
    for (const std::int64_t idle : kResetWindows) consider(kit.clock.LastActivity + idle);
  }
  std::int64_t wait_ms = std::max<std::int64_t>(due - now, 1);
  if (kit.console.KeyPending()) wait_ms = std::min<std::int64_t>(wait_ms, KeyDecoder::kEscDelayMs);
  const int fds[] = {!kit.caller.IsLocal ? kit.line.port.WaitHandle() : -1,
                     kit.console.WaitHandle()};
  kit.clock.WaitReadable(fds, static_cast<int>(wait_ms));
}

// One pass's keys: a byte from the caller's line and a key of the local keyboard.
struct TypedKey {
  bool any = false;
  bool backspace = false;  // from either side
  bool enter = false;
  char printable = 0;  // the local key wins when both sides typed one
  std::optional<Key> local;
};

TypedKey ReadKeyFromEitherSide(Kit& kit) {
  std::optional<int> typed;
  if (!kit.caller.IsLocal) {
    if (kit.line.port.NoCarrier() == 1) CarrierLost(kit);
    typed = ReadCallerKey(kit);
    CheckCarrierEvent(kit);
    if (kit.line.OnStandardIo && typed == '*') typed.reset();
  }
  const int remote = typed.value_or(-1);
  TypedKey key;
  key.local = kit.console.ReadKey(kit.clock.MonotonicMs());
  const int local =
      key.local && !key.local->IsExtended() ? static_cast<unsigned char>(key.local->ch) : 0;
  key.any = typed.has_value() || key.local.has_value();
  key.backspace = IsBackspace(remote) || IsBackspace(local);
  key.enter = !key.backspace && (remote == kEnter || local == kEnter);
  if (!key.backspace && !key.enter) {
    key.printable = static_cast<char>(IsPrintable(local)    ? local
                                      : IsPrintable(remote) ? remote
                                                            : 0);
  }
  return key;
}

// The editor's actions on both screens, through the kit's cursor.
void ApplyEdits(Kit& kit, const std::vector<EditAction>& actions, const TextOptions& echo) {
  for (const EditAction& a : actions) {
    switch (a.kind) {
      case EditAction::Kind::kEcho:
        DisplayText(kit, a.text, echo);
        break;
      case EditAction::Kind::kBell:
        DisplayText(kit, "", {.bell = true});
        break;
      case EditAction::Kind::kRubOut: {
        const int row = a.row_up ? std::max(1, kit.output.CursorRow - 1) : kit.output.CursorRow;
        WriteToLocal(kit, row, a.column, " ");
        kit.console.Screen().MoveCursor(row, a.column);
        kit.output.CursorRow = row;
        kit.output.CursorColumn = a.column;
        RubOutForCaller(kit, row, a.column);
        break;
      }
      case EditAction::Kind::kWrap: {
        TextOptions blank_out = echo;
        blank_out.row = kit.output.CursorRow;
        blank_out.col = a.column;
        blank_out.newline = true;
        DisplayText(kit, std::string(a.text.size(), ' '), blank_out);
        DisplayText(kit, a.text, echo);
        break;
      }
      case EditAction::Kind::kUnwrap:
        DisplayText(kit, "", {.row = std::max(1, kit.output.CursorRow - 1), .col = a.column});
        break;
    }
  }
}

void ResetPort(Kit& kit) {
  kit.line.CarrierEventOn = false;
  SendCallerFrame(kit);
  kit.line.port.ClosePort();
  if (kit.line.port.ReleasedOnClose()) WaitSeconds(kit, 2);
  OpenCallerPort(kit);
  // The caller's terminal kept its screen; its cursor and colour are set afresh.
  kit.output.caller_writer.ForgetCursor();
  if (kit.line.port.NoCarrier() == 1) CarrierLost(kit);
  kit.line.CarrierEventOn = true;
  kit.caller.IsLocal = false;
}

}  // namespace

void FlushInput(Kit& kit, int which) {
  // The caller's keys typed in answer to what the door has just sent stay: a flush happens as
  // if it came before the prompt, however busy the machine is between the two.
  // What the door drew goes out first, so that what the caller types on seeing it is kept.
  if (which != kFlushLocal) {
    SendCallerFrame(kit);
    FlushCallerInput(kit);
  }
  if (which != kFlushCaller) kit.console.FlushKeys(kit.clock.MonotonicMs());
}

void CheckTime(Kit& kit) {
  CheckCarrierEvent(kit);
  const int timeout = KeyboardTimeoutSeconds(kit);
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
  kit.console.Screen().MoveCursor(kit.output.CursorRow, kit.output.CursorColumn);
  const bool in_window = (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115);
  if (in_window && !(kit.caller.IsLocal && kit.caller.ConnectSpeed == "LOCAL")) {
    ResetPort(kit);
  }
}

InputAnswer GetInput(Kit& kit, const InputOptions& o) {
  CheckCarrierEvent(kit);
  kit.console.Screen().SetCursorVisible(true);
  kit.input.Text.clear();
  kit.input.TimedOut = false;
  const std::int64_t start_second = KitSecondsOfDay(kit);
  kit.clock.LastActivity = start_second;

  DisplayText(kit, o.prompt,
              {.fg = o.prompt_fg, .bg = o.prompt_bg, .row = o.row, .col = o.col, .codes = true});
  LineEditor editor(o.max_length, o.return_at_max, o.echo, kit.output.CursorColumn);
  const TextOptions echo{.fg = o.echo_fg, .bg = o.echo_bg};

  for (;;) {
    CheckTime(kit);
    RefreshStatusIfDue(kit);
    // The prompt and each echo reach the caller before the next key is read.
    SendCallerFrame(kit);

    const TypedKey key = ReadKeyFromEitherSide(kit);
    if (key.backspace) {
      ApplyEdits(kit, editor.Backspace(), echo);
    } else if (key.enter) {
      break;
    } else if (key.printable != 0) {
      kit.clock.LastActivity = KitSecondsOfDay(kit);
      ApplyEdits(kit, editor.Type(key.printable), echo);
      if (editor.Full()) break;
    }
    kit.input.Text = editor.Current();

    if (key.local) {
      kit.clock.LastActivity = KitSecondsOfDay(kit);
      if (key.local->IsExtended()) HandleSysopKey(kit, *key.local);
      if (*key.local == keys::kEscape && kit.input.ChatActive) {
        kit.input.Text = std::string(1, keys::kEscape.ch);
        return {kit.input.Text, false};
      }
    }

    if (o.timeout > 0 && KitSecondsOfDay(kit) - start_second > o.timeout) {
      kit.input.Text = "-1";
      kit.input.TimedOut = true;
      break;
    }
    if (!key.any) WaitForActivity(kit, o.timeout > 0 ? start_second + o.timeout + 1 : 0);
  }

  if (kit.output.SkipNextNewLine) {
    kit.output.SkipNextNewLine = false;
  } else {
    NewLine(kit, 1);
  }
  if (!kit.input.TimedOut) kit.input.Text = editor.Answer();
  return {kit.input.Text, kit.input.TimedOut};
}

}  // namespace gramble
