// The session and its end: the command line, the configuration and drop file read at the
// start, the caller's terminal asked what it is, and every way a session ends (the caller's
// farewell, a lost carrier, a failure) turned into the exit status the BBS acts on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/caller_charset.h"
#include "doorkit/kit.h"
#include "doorkit/serial/serial_port.h"

namespace gramble {

// Ends the program from deep inside: RunSession catches it and returns the exit code. It is
// deliberately no std::exception, so no handler for the door's failures can swallow the end
// of a session and report it as one.
class SessionEnd final {
 public:
  explicit SessionEnd(int exit_code) : exit_code_(exit_code) {}
  int ExitCode() const { return exit_code_; }

 private:
  int exit_code_;
};

// The exit status of a session that ended in FatalError (or without its configuration): the
// BBS can tell a failed door from a caller who left. 1 and 62 keep their meaning (a log-off
// with hang-up).
inline constexpr int kExitFailed = 3;
// A command line the door cannot run with: nothing started, nothing logged.
inline constexpr int kExitUsage = 2;

// Where the caller's connection is, read before the session opens, since the sysop's terminal
// and the line's backend are chosen from it. Files that cannot be read give a serial device
// (the session's own reading then reports them).
struct CallerLine {
  enum LineKind {
    kSerialDevice,     // a port the door opens by its number
    kStandardIo,       // "/FD", or a DOOR.SYS whose port line begins "COM0:STDIO"
    kInheritedSocket,  // a DOOR32.SYS telnet connection
    kInheritedSerial,  // a DOOR32.SYS serial connection
  };
  LineKind Kind = kSerialDevice;
  int Descriptor = -1;  // of an inherited connection (-1: the file gives none)
  // What Descriptor was when the drop file was peeked at: what the BBS handed over, provided
  // the door had opened nothing of its own yet.
  serial::DescriptorKind HandedOver = serial::DescriptorKind::kNotOpen;
};

// Options as given on the command line (upper-cased words, the configuration file as typed).
struct CommandLine {
  std::string ConfigFile;
  bool Local = false;
  // "/FD" or --stdio: the caller is on the door's standard input and output.
  bool OnStandardIo = false;
  std::int16_t IrqOverride = 0;
  // "CP437", "UTF8" or "DETECT": the caller's character set, over the configuration's.
  std::optional<CallerCharset> Charset;
  // The line as PeekCallerLine found it before the door opened anything. An inherited
  // descriptor is then checked by what it was at the peek: by the session's start the door's
  // own terminal or files may hold that number. Unset: checked as it is at the session's start.
  std::optional<CallerLine> Peeked;
  // -D: the drop file, over the configuration's first line (which may then be missing).
  std::string DropFile;
  // -N: the node, for the placeholders of the drop file's path and a node the drop file lacks.
  std::optional<int> Node;
  // --data: where the door's shipped files are; empty: the working directory, then the
  // installed share/gramble.
  std::string DataDir;
  // --socket FD: the caller's connection is descriptor FD (a socket, or a terminal), over what
  // the drop file says. --connect HOST:PORT: the door connects to a port the host listens on,
  // and the connection becomes Socket; ConnectError says why it could not.
  std::optional<int> Socket;
  std::string Connect;
  std::string ConnectError;
  // What the command line was read as otherwise than written (an IRQ word that holds no
  // number), one line each for standard error.
  std::vector<std::string> Notes;
};

// What the door's whole command line asks for: a session, the help or version text, or
// nothing at all because it is wrong (error says why; empty when there were no words).
struct DoorArguments {
  enum Action { kRun, kHelp, kVersion, kWrongUsage };
  Action action = kRun;
  CommandLine line;
  std::string error;
};
// getopt_long's options (-D, -N, --stdio, --local, --charset, --data, --help, --version) in
// any place, and the old words (ParseCommandLine) among the rest; "/?" asks for the help.
DoorArguments ParseDoorArguments(const std::vector<std::string>& words);
// The help text, for standard output (--help) or standard error (a wrong command line).
std::string DoorUsage();

// The words after the program's name: the configuration file first (as typed), then the
// options, which count only as whole words in any letter case.
CommandLine ParseCommandLine(const std::vector<std::string>& words);
// Call it before the door opens a file of its own, so that HandedOver is the BBS's.
CallerLine PeekCallerLine(const CommandLine& command_line);
// Starts the session: the kit clock; for a LOCAL session the sysop at the keyboard is the
// caller; otherwise the kit's configuration lines, the drop file and the caller's port.
void OpenSession(Kit& kit, const CommandLine& command_line);
// Reads the configuration file named on the command line, its lines as written (a byte-order
// mark dropped); ConfigFile says which of them may carry a comment.
// A blank line among the lines the door reads stops it (error 5, naming the line); with
// blank_line, the file is read all the same and blank_line says which.
ConfigFile LoadConfigFile(const std::string& path, std::string* blank_line = nullptr);
// Reads the kit's lines from the configuration file (KitConfigLineCount of them): the drop
// file's path from -D or line 1 (a DOS path read as a Linux one), lines missing at the end
// with their defaults. Without -D a file with no line at all is error 62.
KitConfig ReadKitConfig(ConfigFile& file, CallerInfo& caller, const CommandLine& command_line = {});
// How many lines of the configuration file are the kit's, from its first (the drop file's
// path): 4, or 6 for a GTUSER.BBS drop file, which adds the port and node.
int KitConfigLineCount(std::string_view drop_file_path);
// Asks the caller's terminal for its cursor position: an answer means it takes ANSI. Then,
// unless CallerCharsetSetting decides, a character sent as two bytes of UTF-8 tells whether the
// terminal reads UTF-8: the cursor moves one column for it, two for an 8-bit terminal.
void DetectTerminal(Kit& kit);

// Logs a run-time failure, shows it on the local screen and ends the program (kExitFailed).
[[noreturn]] void FatalError(Kit& kit, int place, int error_number);
// Appends "Vestibar: text ON date AT time" to VSTBAR.ERR: a trouble the session goes on past,
// or a mistake of the configuration that its own screen ends the session for.
void AppendErrorLogNotice(Kit& kit, std::string_view text);
// The message of an error number.
std::string_view ErrorMessage(int error_number);
// Ends the session: mode "Y" farewell, "G" log-off with hang-up, "N" quiet (either case).
[[noreturn]] void CloseSession(Kit& kit, std::string_view mode);
// Ends a session whose carrier has gone.
[[noreturn]] void CarrierLost(Kit& kit);
// Runs CarrierLost when the carrier-loss event has been raised (or a hang-up signal came).
// The kit calls it where it waits or reads; output never ends the session itself.
void CheckCarrierEvent(Kit& kit);
// Runs a session's body and turns every way it ends into the exit status: the end of the
// session its own code, a door failure or any other exception FatalError's (logged). While it
// runs, a wait for a lock that another process holds ends when the session does (a signal, the
// carrier lost, the caller's time used up), and the session then ends as at carrier loss.
int RunSession(Kit& kit, const std::function<void()>& body);
// SIGHUP, SIGTERM and SIGINT end the session as a lost carrier does; SIGPIPE and SIGXFSZ are
// ignored.
void InstallSessionSignals();
// True once a hang-up or terminate signal has arrived.
bool HangupSignalled();
// Whether a lock wait of the session should give up: a hang-up or terminate signal came, or,
// before the session's end has begun, the carrier is gone or the caller's time is used up.
bool LockWaitShouldStop(Kit& kit);

}  // namespace gramble
