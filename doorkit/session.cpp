// The start and end of a door session: the kit clock, the LOCAL caller, the caller's port,
// the farewell and the exit code the BBS acts on.
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "base/door_error.h"
#include "base/text.h"
#include "doorkit/doorkit.h"
#include "doorkit/output_internal.h"
#include "doorkit/session_internal.h"
#include "dropfiles/drop_file.h"

namespace gramble {
namespace {

volatile sig_atomic_t hangup_signalled = 0;

void OnHangup(int) { hangup_signalled = 1; }

void StartKitClock(Kit& kit) {
  const LocalTime now = kit.clock.Now();
  kit.StartMonoMs = kit.clock.MonotonicMs();
  kit.StartSecondsOfDay = now.SecondsOfDay();
  kit.DoorStartMinute = now.MinuteOfDay();
  kit.LastActivity = kit.StartSecondsOfDay;
}

// The sysop at the keyboard is the caller.
void FillLocalCaller(Kit& kit) {
  CallerInfo& c = kit.caller;
  const LocalTime now = kit.clock.Now();
  c.FullName = c.FirstName = "SysOp";
  c.TimeLeftAtEntry = 999;
  c.TimesOn = 1;
  kit.config.ConfigBbsName = "Local";
  c.PortNumber = 1;
  c.IsSysop = 1;
  c.IsLocal = 1;
  c.NodeNumber = 1;
  c.LocalDisplay = -1;
  c.LogonTimeText = HoursMinutesText(now);
  c.LogonMinute = now.MinuteOfDay();
  c.LastCallDate = TwoDigits(now.month) + TwoDigits(now.day) + TwoDigits(now.year);
  c.ConnectSpeed = c.LockedSpeed = "LOCAL";
  c.AnsiGraphics = c.ColorOn = -1;
}

// A caller handed over as a descriptor is on what the drop file says, before a byte is sent:
// 52 when the number is no open descriptor, 54 when it is one of another kind (a file, a
// pipe). With "/FD" the caller is on standard input and output instead.
void CheckInheritedLine(const CallerInfo& c, const CommandLine& command_line) {
  if (!OnInheritedLine(c) || command_line.UseFossil) return;
  const int place = DropFilePlace(c.DropFileType);
  const serial::DescriptorKind kind = serial::KindOfDescriptor(c.LineDescriptor);
  const serial::DescriptorKind wanted = c.ConnectionType == kConnectionTelnet
                                            ? serial::DescriptorKind::kSocket
                                            : serial::DescriptorKind::kTerminal;
  if (kind == serial::DescriptorKind::kNotOpen) {
    throw DoorFailure(kErrBadFileNumber, place, "the caller's descriptor is not open");
  }
  if (kind != wanted) {
    throw DoorFailure(kErrBadFileMode, place, "the caller's descriptor is of another kind");
  }
}

// The kit's configuration lines and the BBS's drop file of a session that is not LOCAL.
void ReadBbsFiles(Kit& kit, const CommandLine& command_line) {
  if (command_line.ConfigFile.empty()) {
    ShowErrorScreen(kit);
    LocalNotice(kit, 20, 20, "No Configuration file has been specified!", MakeAttribute(15, 0));
    kit.console.Flush();
    throw SessionEnd(kExitFailed);
  }
  kit.ConfigLines = LoadConfigFile(command_line.ConfigFile);
  kit.config = ReadKitConfig(kit.ConfigLines, kit.caller);
  if (DropFileTypeFromPath(kit.config.DropFilePath) == kDropNone) {
    ClearLocal(kit);
    LocalNotice(kit, 2, 1,
                "Configuration error!  You must specify the path to one of the following:",
                MakeAttribute(15, 0));
    LocalNotice(kit, 3, 1, "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
                MakeAttribute(15, 0));
    LocalNotice(kit, 4, 1, "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS, or TRIBBS.SYS.",
                MakeAttribute(15, 0));
    WaitSeconds(kit, 3);
    throw SessionEnd(kExitFailed);
  }
  try {
    ReadDropFile(kit.config.DropFilePath, kit.clock.Now(), kit.caller);
  } catch (const PcboardNoSession& no_session) {
    // A node without a caller: nothing to do and nothing to write back.
    if (no_session.Why() == PcboardNoSession::kNoCaller) throw SessionEnd(0);
    ClearLocal(kit);
    LocalNotice(kit, 19, 20, "Error reading PCBOARD.SYS", MakeAttribute(12, 0));
    WaitSeconds(kit, 4);
    throw SessionEnd(kExitFailed);
  } catch (const DoorFailure& failure) {
    if (failure.Number() != kErrFileNotFound) throw;
    ClearLocal(kit);
    LocalNotice(kit, 19, 20, "Error reading System File!!", MakeAttribute(12, 0));
    WaitSeconds(kit, 3);
    FatalError(kit, failure.Place(), failure.Number());
  }
  CheckInheritedLine(kit.caller, command_line);
}

}  // namespace

Kit::Kit(CallerInfo& caller_info, serial::SerialPort& line, LocalConsole& local, Clock& time)
    : caller(caller_info), port(line), console(local), clock(time) {
  // A hang-up or terminate signal ends every wait of the line and of the mirror at once.
  port.SetStopCheck(HangupSignalled);
  console.SetStopCheck(HangupSignalled);
}

void InstallSessionSignals() {
  struct sigaction action {};
  action.sa_handler = OnHangup;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in poll() ends at once and the session winds down.
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Ctrl-C where the door runs by hand (a LOCAL session reads it as a key instead).
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool HangupSignalled() { return hangup_signalled != 0; }
void ResetHangupSignal() { hangup_signalled = 0; }

void OpenCallerPort(Kit& kit) {
  const int port = kit.caller.PortNumber;
  if (kit.UseFossil) {
    kit.port.OpenPort(port, kit.FossilStatus, 0, serial::kFlowBoth);
    if (kit.FossilStatus != serial::kFossilPresent) {
      ClearScreen(kit, 0);
      DisplayText(kit, "Fossil driver not initialized!",
                  {.fg = 12, .blink = true, .row = 10, .newline = true, .center = true});
      WaitSeconds(kit, 5);
    }
  } else {
    std::int16_t irq = kit.IrqOverride;
    kit.port.OpenPort(port, irq, 0, serial::kFlowBoth);
  }
}

void OpenSession(Kit& kit, const CommandLine& command_line) {
  if (command_line.Local) {
    FillLocalCaller(kit);
  } else {
    ReadBbsFiles(kit, command_line);
  }
  BeginSession(kit, command_line);
}

void BeginSession(Kit& kit, const CommandLine& command_line) {
  kit.SysopTimeAdjustment = 0;
  StartKitClock(kit);
  kit.ExitOnCarrierLoss = true;
  kit.CursorRow = kit.CursorColumn = 1;
  kit.CommandLineLocal = command_line.Local;
  kit.UseFossil = command_line.UseFossil || kit.caller.UseStdio;
  kit.IrqOverride = command_line.IrqOverride;

  CallerInfo& c = kit.caller;
  if (c.FirstName.empty()) {
    const auto blank = c.FullName.find(' ');
    if (blank != std::string::npos) c.FirstName = c.FullName.substr(0, blank);
  }
  c.IsLocal = c.ConnectSpeed == "LOCAL" ? 1 : 0;
  // The local keyboard is the sysop's own only at a LOCAL session or beside a serial line;
  // on the BBS's own connection it may be the caller's.
  kit.SysopKeysActive = command_line.Local || (!kit.UseFossil && c.IsLocal == 0);

  UpdateStatus(kit);
  kit.CursorRow = std::clamp(kit.console.Screen().CursorRow(), 1, kLastDoorRow);
  kit.CursorColumn = kit.console.Screen().CursorColumn();

  if (c.IsLocal == 0) {
    OpenCallerPort(kit);
    kit.CarrierEventOn = true;
  }
}

namespace {

// How long one attempt waits for the terminal's answer to the cursor query.
constexpr int kPositionReportWaitMs = 2000;

// Reads what the terminal sends, sleeping on the line between bytes, until its position
// report ESC [ row ; col R is complete or the attempt's time is up. True when a "[" came: only
// a terminal that takes ANSI answers with one.
bool AwaitPositionReport(Kit& kit) {
  kit.console.Flush();
  const std::int64_t until = kit.clock.MonotonicMs() + kPositionReportWaitMs;
  bool bracket = false;
  for (;;) {
    while (kit.port.DataWaiting() == 1) {
      const int c = kit.port.ReadChar();
      if (c == '[') bracket = true;
      if (bracket && c == 'R') return true;
    }
    CheckCarrierEvent(kit);
    // A line that has gone stays readable: there is nothing more to wait for on it.
    const std::int64_t now = kit.clock.MonotonicMs();
    if (now >= until || kit.port.CarrierLossRaised()) return bracket;
    const int fds[] = {kit.port.WaitHandle()};
    kit.clock.WaitReadable(fds, static_cast<int>(until - now));
  }
}

}  // namespace

void DetectTerminal(Kit& kit) {
  if (kit.caller.IsLocal == 1) {
    kit.caller.AnsiGraphics = -1;
    return;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    kit.port.PurgeInput();
    SendToCaller(kit, "\x1b[6n");
    if (AwaitPositionReport(kit)) {
      kit.caller.AnsiGraphics = -1;
      // Keys typed along with the report answer no question yet.
      kit.port.PurgeInput();
      return;
    }
  }
}

}  // namespace gramble
