// The end of a session, every way it comes: the caller's farewell or log-off with the
// hang-up, a lost carrier, and the one place that turns each way out into the exit status.
#include <cctype>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "base/door_error.h"
#include "base/file_locks.h"
#include "doorkit/console/local_console.h"
#include "doorkit/output.h"
#include "doorkit/output_internal.h"
#include "doorkit/serial/serial_port.h"
#include "doorkit/session.h"
#include "doorkit/session_internal.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/drop_format.h"

namespace gramble {
namespace {

void Farewell(Kit& kit) {
  NewLine(kit, 1);
  const std::string thanks = "Thank you for using " + kit.DoorName;
  const std::string reload = "Please wait while " + kit.config.ConfigBbsName + " RELOADS.";
  auto indent = [](const std::string& text) {
    const int length = static_cast<int>(std::min<std::size_t>(text.size(), 78));
    return std::string(static_cast<std::size_t>((80 - length) / 2), ' ');
  };
  const std::string line1 = "Thank you for using ^" + kit.DoorName + "^";
  const std::string line2 = "Please wait while |" + kit.config.ConfigBbsName + "| reloads.";
  if (kit.caller.AnsiGraphics) {
    DisplayText(kit, line1, {.fg = 14, .newline = true, .center = true, .codes = true});
    DisplayText(kit, line2, {.fg = 11, .center = true, .codes = true});
  } else {
    DisplayText(kit, indent(thanks) + line1, {.fg = 14, .newline = true, .codes = true});
    DisplayText(kit, indent(reload) + line2, {.fg = 11, .codes = true});
  }
  DisplayText(kit, " ", {.fg = 15, .newline = true});
}

void HangUpCaller(Kit& kit) {
  WaitSeconds(kit, 2);
  kit.line.port.SetDtr(0);
  WaitSeconds(kit, 2);
  kit.line.port.SetDtr(1);
  WaitSeconds(kit, 2);
  // Off hook: the line reads busy until the BBS resets the modem.
  kit.line.port.SendString("ATH1\r\n");
  WaitSeconds(kit, 2);
}

// The screen of a drop file the door has no writer for; the session's end goes on.
void ShowWriteError(Kit& kit) {
  ShowErrorScreen(kit);
  LocalNotice(kit, 20, 20, "Error writing System File!!", MakeAttribute(12, 0));
  WaitSeconds(kit, 4);
}

// The caller's data back into the BBS's drop file, with the time left as it is now. A failure
// is kept to be logged once the caller has been seen off.
std::optional<DoorFailure> WriteBackDropFile(Kit& kit) {
  UpdateKitClock(kit);
  const WriteBackSession session{.LogoffRequested = kit.ending.LogoffRequested,
                                 .SysopTimeAdjustment = kit.clock.SysopTimeAdjustment,
                                 .DoorName = kit.DoorName,
                                 .SysopName = kit.config.SysopName()};
  try {
    if (!WriteDropFile(kit.caller, kit.clock.Now(), session)) ShowWriteError(kit);
  } catch (const DoorFailure& failure) {
    return failure;
  }
  return std::nullopt;
}

}  // namespace

// Called where the kit waits or reads; output only records that the line has gone, so the
// ending below never runs inside the output it makes itself.
void CheckCarrierEvent(Kit& kit) {
  if (kit.ending.Begun) return;
  if ((kit.line.CarrierEventOn && kit.line.port.CarrierLossRaised()) || HangupSignalled()) {
    CarrierLost(kit);
  }
}

void CarrierLost(Kit& kit) {
  kit.line.CarrierEventOn = false;
  kit.ending.Begun = true;
  ClearScreen(kit, 0);
  VirtualScreen& screen = kit.console.Screen();
  screen.MoveCursor(10, 20);
  screen.SetAttribute(MakeAttribute(12, 0));
  kit.console.Write("Carrier lost ...");
  screen.SetAttribute(MakeAttribute(11, 0));
  kit.console.Write(" Loading " + kit.config.ConfigBbsName);
  CloseSession(kit, "N");
}

void CloseSession(Kit& kit, std::string_view mode) {
  // Once: a hang-up during the farewell cannot start the ending again.
  kit.ending.Begun = true;
  kit.line.CarrierEventOn = false;
  const char m = mode.empty() ? 'N' : static_cast<char>(std::toupper(mode[0]));
  std::optional<DoorFailure> pending;
  if (kit.CommandLineLocal) {
    VirtualScreen& screen = kit.console.Screen();
    kit.console.Write("\r\n");
    screen.SetAttribute(MakeAttribute(15, 0));
    kit.console.Write("Returning you to DOS\r\n");
  } else {
    if (m == 'Y') Farewell(kit);
    if (m == 'G') kit.ending.LogoffRequested = true;
    pending = WriteBackDropFile(kit);
  }

  if (kit.ending.LogoffRequested) {
    kit.ending.ExitCode = DropFormatOf(kit.caller.DropFileType).logoff_exit_code;
    NewLine(kit, 1);
    DisplayText(kit, "Minutes Used:" + NumberText(kit.caller.MinutesUsed),
                {.fg = 11, .newline = true});
    NewLine(kit, 1);
    DisplayText(kit, "Thanks for calling, " + kit.caller.FirstName + "!",
                {.fg = 10, .newline = true});
    // The BBS's own connection has no modem: the BBS ends the call when the door exits. A
    // telnet connection has none either: dropping DTR ends it at once.
    // The farewell reaches the caller before the line drops.
    SendCallerFrame(kit);
    if (!kit.caller.IsLocal && !kit.line.OnStandardIo) {
      if (kit.line.port.HasModem()) {
        HangUpCaller(kit);
      } else {
        kit.line.port.SetDtr(0);
      }
    }
  }

  if (pending) AppendErrorLog(kit, pending->Number(), " AT LINE ", pending->Place());
  Present(kit);
  if (!kit.caller.IsLocal) kit.line.port.ClosePort();
  // A drop file that could not be written back leaves the BBS with the caller's old data:
  // the BBS is told that the door failed.
  throw SessionEnd(pending ? kExitFailed : kit.ending.ExitCode);
}

bool LockWaitShouldStop(Kit& kit) {
  // The door waits for another process: what it drew (a notice such as "One Moment Please")
  // reaches both screens before the wait.
  Present(kit);
  if (HangupSignalled()) return true;
  // The ending's own waits (the write-back into files the BBS shares) are let finish.
  if (kit.ending.Begun) return false;
  if (kit.line.CarrierEventOn &&
      (kit.line.port.CarrierLossRaised() || kit.line.port.NoCarrier() == 1)) {
    return true;
  }
  UpdateKitClock(kit);
  return kit.caller.TimeLeft < 2;
}

int RunSession(Kit& kit, const std::function<void()>& body) {
  const LockWaitStopScope stop_lock_waits([&kit] { return LockWaitShouldStop(kit); });
  try {
    try {
      body();
    } catch (const LockWaitStopped&) {
      // Unwound from the wait: whatever waited for the lock has written nothing yet.
      CarrierLost(kit);
    } catch (const DoorFailure& failure) {
      if (kit.ending.FailureNote.empty()) kit.ending.FailureNote = failure.what();
      FatalError(kit, failure.Place(), failure.Number());
    } catch (const std::system_error& failure) {
      FatalError(kit, 0, ErrorNumberFromErrno(failure.code().value()));
    } catch (const std::bad_alloc&) {
      FatalError(kit, 0, kErrOutOfMemory);
    } catch (const std::exception&) {
      // Anything else is the door's own fault; it still ends logged, with the screens restored.
      FatalError(kit, 0, kErrIllegalFunctionCall);
    }
  } catch (const SessionEnd& end) {
    return end.ExitCode();
  }
  // The game ends every call through CloseSession; a body that returns ran out of road.
  return 0;
}

}  // namespace gramble
