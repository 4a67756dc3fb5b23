// The start of a door session: the signals that end it, the kit clock, the LOCAL caller or the
// BBS's configuration and drop file, and the caller's port.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/text.h"
#include "doorkit/console/local_console.h"
#include "doorkit/output.h"
#include "doorkit/serial/serial_port.h"
#include "doorkit/session.h"
#include "doorkit/session_internal.h"
#include "doorkit/sysop_keys.h"
#include "doorkit/sysop_screen.h"
#include "dropfiles/drop_file.h"

namespace gramble {
namespace {

volatile sig_atomic_t hangup_signalled = 0;

// A drop file is far smaller; a larger one is the reader's to refuse (error 14).
constexpr std::size_t kLargestDropFile = 1u << 20;

void OnHangup(int) { hangup_signalled = 1; }

void StartKitClock(Kit& kit) {
  const LocalTime now = kit.clock.Now();
  kit.clock.StartMonoMs = kit.clock.MonotonicMs();
  kit.clock.StartSecondsOfDay = now.SecondsOfDay();
  kit.clock.DoorStartMinute = now.MinuteOfDay();
  kit.clock.LastActivity = kit.clock.StartSecondsOfDay;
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
  c.IsSysop = true;
  c.IsLocal = true;
  c.NodeNumber = 1;
  c.LocalDisplay = true;
  c.LogonTimeText = HoursMinutesText(now);
  c.LogonMinute = now.MinuteOfDay();
  c.LastCallDate = CompactDateText(now.Day());
  c.ConnectSpeed = c.LockedSpeed = "LOCAL";
  c.AnsiGraphics = c.ColorOn = true;
}

// What the descriptor the drop file names was when the BBS handed the door over: as the peek
// found it, or as it is now when there was no peek. A number the peek did not see (the file
// changed since) was not looked at before the door's own files opened, so it is not taken.
serial::DescriptorKind HandedOverKind(int descriptor, const CommandLine& command_line) {
  if (!command_line.Peeked) return serial::KindOfDescriptor(descriptor);
  if (command_line.Peeked->Descriptor != descriptor) return serial::DescriptorKind::kNotOpen;
  return command_line.Peeked->HandedOver;
}

// The connection --socket names, or --connect made: a socket or a terminal, looked at before
// the door opened anything of its own, whatever the drop file says.
void CheckNamedConnection(Kit& kit, const CallerInfo& c, const CommandLine& command_line) {
  const int place = DropFilePlace(c.DropFileType);
  if (!command_line.Connect.empty() && *command_line.Socket < 0) {
    kit.ending.FailureNote =
        "cannot connect to " + command_line.Connect + " (--connect): " + command_line.ConnectError;
    throw DoorFailure(kErrDeviceUnavailable, place, kit.ending.FailureNote);
  }
  const serial::DescriptorKind kind = HandedOverKind(*command_line.Socket, command_line);
  if (kind == serial::DescriptorKind::kSocket || kind == serial::DescriptorKind::kTerminal) return;
  const bool open = kind != serial::DescriptorKind::kNotOpen;
  kit.ending.FailureNote = "the caller's descriptor " + std::to_string(*command_line.Socket) +
                           " (--socket) " +
                           (open ? "is neither a socket nor a terminal" : "is not open");
  throw DoorFailure(open ? kErrBadFileMode : kErrBadFileNumber, place, kit.ending.FailureNote);
}

// A caller handed over as a descriptor is on what the drop file says, before a byte is sent:
// 52 when the number is no descriptor the BBS handed over, 54 when it is one of another kind
// (a file, a pipe). With "/FD" the caller is on standard input and output instead.
void CheckInheritedLine(Kit& kit, const CallerInfo& c, const CommandLine& command_line) {
  if (command_line.Socket) {
    CheckNamedConnection(kit, c, command_line);
    return;
  }
  if (!OnInheritedLine(c) || command_line.OnStandardIo) return;
  const int place = DropFilePlace(c.DropFileType);
  const serial::DescriptorKind kind = HandedOverKind(c.LineDescriptor, command_line);
  const serial::DescriptorKind wanted = c.ConnectionType == kConnectionTelnet
                                            ? serial::DescriptorKind::kSocket
                                            : serial::DescriptorKind::kTerminal;
  if (kind == wanted) return;
  const std::string what =
      "the caller's descriptor " + std::to_string(c.LineDescriptor) + " in " +
      kit.config.DropFilePath +
      (kind == serial::DescriptorKind::kNotOpen ? " is not open" : " is of another kind");
  // A BBS whose doors run on standard input and output writes no descriptor it hands over.
  const bool stdio_bbs = c.ConnectionType == kConnectionTelnet && c.LineDescriptor <= 0;
  kit.ending.FailureNote =
      what + (stdio_bbs ? ": use --stdio (or /FD) for a BBS that connects doors by standard "
                          "input and output"
                        : "");
  throw DoorFailure(kind == serial::DescriptorKind::kNotOpen ? kErrBadFileNumber : kErrBadFileMode,
                    place, what);
}

// Where the drop file's path came from, for the sysop's messages.
std::string DropFileSource(const Kit& kit, const CommandLine& command_line) {
  if (!command_line.DropFile.empty()) return "-D";
  return kit.ConfigLines.Name + " line 1";
}

// A drop file with nothing in it but blanks and line ends is one the BBS has not written yet
// (or could not): read as a caller it would be a blank one, written back over the file and
// into the player file. Error 62, before anything is read or written.
void RefuseAnEmptyDropFile(Kit& kit, const std::string& path, const CommandLine& command_line) {
  const auto data = ReadWholeFile(FindFileAnyCase(path), kLargestDropFile);
  if (!data || data->find_first_not_of(" \t\r\n\x1a") != std::string::npos) return;
  const std::string what = "the drop file " + path + " (" + DropFileSource(kit, command_line) +
                           ") is empty: the BBS has not written it for this call";
  kit.ending.FailureNote = what;
  throw DoorFailure(kErrInputPastEnd, DropFilePlace(DropFileTypeFromPath(path)), what);
}

// A notice's pause for the sysop to read it. A caller on standard input and output has no
// sysop's screen beside it: nobody reads the notice, and the caller is not held.
void NoticePause(Kit& kit, int seconds) {
  if (!kit.line.OnStandardIo) WaitSeconds(kit, seconds);
}

// The kit's configuration lines and the BBS's drop file of a session that is not LOCAL.
void ReadBbsFiles(Kit& kit, const CommandLine& command_line) {
  if (command_line.ConfigFile.empty() && command_line.DropFile.empty()) {
    kit.ending.FailureNote =
        "no configuration file named: give CONFIG or -D PATH (see gramble --help)";
    ShowErrorScreen(kit);
    LocalNotice(kit, 20, 20, "No Configuration file has been specified!", MakeAttribute(15, 0));
    Present(kit);
    TellCallerTheDoorFailed(kit);
    throw SessionEnd(kExitFailed);
  }
  if (!command_line.ConfigFile.empty()) kit.ConfigLines = LoadConfigFile(command_line.ConfigFile);
  kit.config = ReadKitConfig(kit.ConfigLines, kit.caller, command_line);
  const std::string& path = kit.config.DropFilePath;
  if (DropFileTypeFromPath(path) == kDropNone) {
    kit.ending.FailureNote =
        path + " (" + DropFileSource(kit, command_line) +
        ") is not a drop file the door knows: DOOR.SYS, DOOR32.SYS, DORINFOx.DEF, "
        "PCBOARD.SYS, USERS.SYS, CALLINFO.BBS, USERINFO.DAT, SFDOORS.DAT, "
        "GTUSER.BBS or TRIBBS.SYS";
    ClearLocal(kit);
    LocalNotice(kit, 2, 1,
                "Configuration error!  You must specify the path to one of the following:",
                MakeAttribute(15, 0));
    LocalNotice(kit, 3, 1, "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
                MakeAttribute(15, 0));
    LocalNotice(kit, 4, 1, "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS, TRIBBS.SYS, or DOOR32.SYS.",
                MakeAttribute(15, 0));
    NoticePause(kit, 3);
    TellCallerTheDoorFailed(kit);
    throw SessionEnd(kExitFailed);
  }
  // The message the sysop needs when the drop file is not there: its path and where it came
  // from (the session's own reading then fails with its screen and log line as ever).
  if (access(FindFileAnyCase(path).c_str(), F_OK) != 0) {
    kit.ending.FailureNote = "cannot open drop file " + path + " (" +
                             DropFileSource(kit, command_line) + "): " + std::strerror(errno);
  } else {
    RefuseAnEmptyDropFile(kit, path, command_line);
  }
  try {
    for (const std::string& notice : ReadDropFile(path, kit.clock.Now(), kit.caller)) {
      AppendErrorLogNotice(kit, notice);
    }
  } catch (const PcboardNoSession& no_session) {
    // A node without a caller: nothing to do and nothing to write back.
    if (no_session.Why() == PcboardNoSession::kNoCaller) throw SessionEnd(0);
    kit.ending.FailureNote = "cannot read the PCBOARD.SYS " + path;
    ClearLocal(kit);
    LocalNotice(kit, 19, 20, "Error reading PCBOARD.SYS", MakeAttribute(12, 0));
    NoticePause(kit, 4);
    TellCallerTheDoorFailed(kit);
    throw SessionEnd(kExitFailed);
  } catch (const DoorFailure& failure) {
    if (failure.Number() != kErrFileNotFound) throw;
    if (kit.ending.FailureNote.empty()) kit.ending.FailureNote = failure.what();
    ClearLocal(kit);
    LocalNotice(kit, 19, 20, "Error reading System File!!", MakeAttribute(12, 0));
    NoticePause(kit, 3);
    FatalError(kit, failure.Place(), failure.Number());
  }
  // A node the drop file does not give is the one the command line names.
  if (command_line.Node && kit.caller.NodeNumber <= 0) kit.caller.NodeNumber = *command_line.Node;
  // This node's last door may have been killed in the middle of its write-back.
  RemoveLeftoverWriteBacks(kit.caller);
  CheckInheritedLine(kit, kit.caller, command_line);
}

}  // namespace

Kit::Kit(CallerInfo& caller_info, serial::SerialPort& port, LocalConsole& local, Clock& time)
    : caller(caller_info), console(local), clock(time), line{port} {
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
  if (kit.line.OnStandardIo) {
    kit.line.port.OpenPort(port, kit.line.FossilStatus, 0, serial::kFlowBoth);
    if (kit.line.FossilStatus != serial::kFossilPresent) {
      ClearScreen(kit, 0);
      DisplayText(kit, "Fossil driver not initialized!",
                  {.fg = 12, .blink = true, .row = 10, .newline = true, .center = true});
      WaitSeconds(kit, 5);
    }
  } else {
    std::int16_t irq = kit.line.IrqOverride;
    kit.line.port.OpenPort(port, irq, 0, serial::kFlowBoth);
  }
}

void OpenSession(Kit& kit, const CommandLine& command_line) {
  // Known before the files are read: a failure then knows where the caller is.
  kit.line.OnStandardIo = command_line.OnStandardIo;
  if (command_line.Local) {
    FillLocalCaller(kit);
  } else {
    ReadBbsFiles(kit, command_line);
  }
  BeginSession(kit, command_line);
}

void BeginSession(Kit& kit, const CommandLine& command_line) {
  kit.clock.SysopTimeAdjustment = 0;
  StartKitClock(kit);
  kit.line.ExitOnCarrierLoss = true;
  kit.output.CursorRow = kit.output.CursorColumn = 1;
  kit.CommandLineLocal = command_line.Local;
  // A connection the command line names wins over what the drop file says of the line.
  kit.line.OnStandardIo =
      command_line.OnStandardIo || (kit.caller.UseStdio && !command_line.Socket);
  kit.line.IrqOverride = command_line.IrqOverride;

  CallerInfo& c = kit.caller;
  if (c.FirstName.empty()) {
    const auto blank = c.FullName.find(' ');
    if (blank != std::string::npos) c.FirstName = c.FullName.substr(0, blank);
  }
  c.IsLocal = c.ConnectSpeed == "LOCAL" && !command_line.Socket;
  // The local keyboard is the sysop's own only at a LOCAL session or beside a serial line;
  // on the BBS's own connection it may be the caller's.
  kit.input.SysopKeysActive = command_line.Local || (!kit.line.OnStandardIo && !c.IsLocal);

  ShowLocalDisplayAsSet(kit);
  UpdateStatus(kit);
  kit.output.CursorRow = std::clamp(kit.console.Screen().CursorRow(), 1, kLastDoorRow);
  kit.output.CursorColumn = kit.console.Screen().CursorColumn();

  if (!c.IsLocal) {
    OpenCallerPort(kit);
    kit.line.CarrierEventOn = true;
  }
}

}  // namespace gramble
