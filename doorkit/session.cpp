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
  // This node's last door may have been killed in the middle of its write-back.
  RemoveLeftoverWriteBacks(kit.caller);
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
  // A file-size limit the BBS set fails the write (EFBIG, a full disk to the door) instead of
  // killing the door in the middle of the write-back.
  signal(SIGXFSZ, SIG_IGN);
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

constexpr std::string_view kPositionQuery = "\x1b[6n";

// What came back for a cursor query. Only a terminal that takes ANSI answers with a "[".
struct PositionReport {
  bool bracket = false;
  // The row and column of a whole ESC [ row ; col R.
  int row = 0;
  int col = 0;
  bool HasPosition() const { return row > 0 && col > 0; }
};

// Reads what the terminal sends, sleeping on the line between bytes, until its position
// report ESC [ row ; col R is complete or the attempt's time is up. Keys typed before the "["
// are passed over; the position counts only when nothing else stands between "[" and "R".
PositionReport AwaitPositionReport(Kit& kit) {
  kit.console.Flush();
  const std::int64_t until = kit.clock.MonotonicMs() + kPositionReportWaitMs;
  PositionReport report;
  int numbers[2] = {0, 0};
  int field = 0;
  bool well_formed = false;
  for (;;) {
    while (kit.port.DataWaiting() == 1) {
      const int c = kit.port.ReadChar();
      if (c == '[') {
        report.bracket = well_formed = true;
        numbers[0] = numbers[1] = field = 0;
      } else if (!report.bracket) {
        continue;
      } else if (c == 'R') {
        if (well_formed && field == 1) {
          report.row = numbers[0];
          report.col = numbers[1];
        }
        return report;
      } else if (c >= '0' && c <= '9') {
        numbers[field] = std::min(numbers[field] * 10 + (c - '0'), 9999);
      } else if (c == ';' && field == 0) {
        field = 1;
      } else {
        well_formed = false;
      }
    }
    CheckCarrierEvent(kit);
    // A line that has gone stays readable: there is nothing more to wait for on it.
    const std::int64_t now = kit.clock.MonotonicMs();
    if (now >= until || kit.port.CarrierLossRaised()) return report;
    const int fds[] = {kit.port.WaitHandle()};
    kit.clock.WaitReadable(fds, static_cast<int>(until - now));
  }
}

std::string CursorTo(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// Writes a box character as UTF-8 where the cursor stands and asks where the cursor went: one
// column on for a terminal that reads UTF-8, three for one that shows a character per byte
// (no answer: taken as the latter). The probe's cells are blanked and the cursor put back, so
// the caller's screen is as it was.
bool ProbeUtf8(Kit& kit, const PositionReport& at) {
  // The cells after the cursor are the blank ones. Three must fit on the row: at its very end
  // the probe goes to the start of the next row, below the last text.
  const bool room = at.col <= kScreenColumns - 3;
  const int row = room ? at.row : at.row + 1;
  const int col = room ? at.col : 1;
  kit.port.PurgeInput();
  SendToCaller(kit,
               CursorTo(row, col) + std::string(Cp437ToUtf8(196)) + std::string(kPositionQuery));
  const PositionReport moved = AwaitPositionReport(kit);
  SendToCaller(kit, CursorTo(row, col) + "   " + CursorTo(at.row, at.col));
  return moved.row == row && moved.col == col + 1;
}

}  // namespace

void DetectTerminal(Kit& kit) {
  kit.CallerUtf8 = false;
  kit.CallerKeys.Reset();
  if (kit.caller.IsLocal == 1) {
    kit.caller.AnsiGraphics = -1;
    return;
  }
  const CallerCharset setting = kit.CallerCharsetSetting;
  for (int attempt = 0; attempt < 2; ++attempt) {
    kit.port.PurgeInput();
    SendToCaller(kit, kPositionQuery);
    const PositionReport report = AwaitPositionReport(kit);
    if (report.bracket) {
      kit.caller.AnsiGraphics = -1;
      kit.CallerUtf8 =
          setting == CallerCharset::kUtf8 ||
          (setting == CallerCharset::kDetect && report.HasPosition() && ProbeUtf8(kit, report));
      // Keys typed along with the report answer no question yet.
      kit.port.PurgeInput();
      return;
    }
  }
  // A terminal without ANSI has no cursor to ask about: only the sysop can say it reads UTF-8.
  kit.CallerUtf8 = setting == CallerCharset::kUtf8;
}

}  // namespace gramble
