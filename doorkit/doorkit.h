// The door kit: everything between the game and the two screens. One Kit per session holds
// the session's state; every routine takes it first. Output goes twice, to the caller through
// the serial port and to the sysop's local console; input comes from both.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "doorkit/caller_charset.h"
#include "doorkit/caller_escapes.h"
#include "doorkit/console/local_console.h"
#include "doorkit/console/screen_writer.h"
#include "doorkit/serial/serial_port.h"
#include "dropfiles/caller_info.h"

namespace gramble {

// The kit's lines of the configuration file.
struct KitConfig {
  std::string DropFilePath;
  std::string ConfigBbsName;
  std::string SysopFirstName;
  std::string SysopLastName;
  std::string SysopName() const { return SysopFirstName + " " + SysopLastName; }
};

// The configuration file's lines, read once when the session opens: the kit takes its own
// lines first and the game reads the rest in order.
struct ConfigFile {
  ConfigFile() = default;
  explicit ConfigFile(std::vector<std::string> lines, std::size_t next = 0)
      : Lines(std::move(lines)), Next(next) {}
  std::vector<std::string> Lines;
  std::size_t Next = 0;
  // The file's name as the command line gave it (empty: no file), for the sysop's messages.
  std::string Name;
  // What the door read otherwise than written (a DOS path, lines missing at the end), one
  // line each for standard error; DefaultsNoted once the missing lines have been told.
  std::vector<std::string> Notes;
  bool DefaultsNoted = false;
  bool AtEnd() const { return Next >= Lines.size(); }
  // The next line without its line end; nullopt once the file has ended.
  std::optional<std::string> NextLine() {
    if (AtEnd()) return std::nullopt;
    return Lines[Next++];
  }
};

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

// Rows 1..23 belong to the door; 24 and 25 to the sysop's status lines.
inline constexpr int kLastDoorRow = 23;
inline constexpr int kScreenColumns = 80;

// The kit's parts. Each routine reaches the part it works with by name (kit.output.CursorRow,
// kit.ending.ExitCode), so what a routine touches can be read off its lines.

// The session's time: the injected clock every wait goes through, and the kit clock's marks.
// The kit clock runs on the monotonic clock from the wall-clock moment read at the start, so a
// daylight-saving change or a clock set by hand cannot expire a caller.
class KitClock final : public Clock {
 public:
  explicit KitClock(Clock& source) : source_(source) {}
  LocalTime Now() override { return source_.Now(); }
  std::int64_t MonotonicMs() override { return source_.MonotonicMs(); }
  void WaitReadable(std::span<const int> fds, int timeout_ms) override {
    source_.WaitReadable(fds, timeout_ms);
  }
  WriteWait WaitWritable(int fd, int timeout_ms) override {
    return source_.WaitWritable(fd, timeout_ms);
  }

  int DoorStartMinute = 0;
  int StartSecondsOfDay = 0;
  std::int64_t StartMonoMs = 0;
  // Kit seconds of the day of the last key: idleness is counted in whole seconds of the kit
  // clock, so a limit fires at the second boundary where it has passed.
  std::int64_t LastActivity = 0;
  std::int64_t LastStatusRefresh = -1;
  // Minutes the sysop gave or took (and a chat's minutes given back).
  int SysopTimeAdjustment = 0;

 private:
  Clock& source_;
};

// The caller's line and how the session watches it.
struct KitLine {
  serial::SerialPort& port;
  // From the command line.
  bool UseFossil = false;
  std::int16_t IrqOverride = 0;
  std::int16_t FossilStatus = 0;
  // The carrier-loss event: on while a port is open, off around a port reset and a hang-up.
  bool CarrierEventOn = false;
  bool ExitOnCarrierLoss = true;
};

// What both sides type.
struct KitInput {
  // The latest answer of GetInput, also returned by it: DoorPlace keeps it across a chat or a
  // shell, and the chat reads the sysop's ESC from it.
  std::string Text;
  bool TimedOut = false;
  int KeyboardTimeout = 300;
  bool ChatActive = false;
  // The sysop's keys act only when the local keyboard is the sysop's own (see OpenSession).
  bool SysopKeysActive = false;
  Utf8KeyReader CallerKeys;
  // The caller's escape sequences (arrow and function keys, a terminal's answers), dropped.
  CallerEscapeFilter CallerEscapes;
  // Keys the caller typed before the door's latest output, read off the line as that output
  // went: what a flush discards, while what is typed in answer to the output stays on the line.
  std::deque<int> KeysSetAside;
};

// Where the door writes, and the caller's screen as the door has drawn it.
struct KitOutput {
  int CursorRow = 1;
  int CursorColumn = 1;
  // The line end an answer ends with is left out once: a pause prompt stands on the door's
  // last row, and a line end there would scroll the screen under it.
  bool SkipNextNewLine = false;
  // The caller's screen as the door has drawn it, and the writer that brings the caller's
  // terminal to it: what the door draws waits there until the door waits (for a key, a
  // pause, the end), then goes out in one write.
  VirtualScreen caller_model;
  ScreenWriter caller_writer{CallerProfile(true, false), true};
  std::string caller_pending;
  // The sysop's choice of the caller's character set, set before DetectTerminal, and what
  // DetectTerminal decided: a UTF-8 caller gets bytes 128-255 as UTF-8 and types UTF-8.
  CallerCharset CallerCharsetSetting = CallerCharset::kDetect;
  bool CallerUtf8 = false;
  int HelpLineShown = 0;
};

// How the session ends.
struct KitEnding {
  // What the sysop must mend when the session fails, for standard error (empty: the failure's
  // own description).
  std::string FailureNote;
  bool LogoffRequested = false;
  int ExitCode = 0;
  // Set once CloseSession or FatalError has begun: the waits inside them notice no more
  // hang-ups, so a session ends exactly once.
  bool Begun = false;
};

struct Kit {
  Kit(CallerInfo& caller_info, serial::SerialPort& port, LocalConsole& local, Clock& time);

  CallerInfo& caller;
  LocalConsole& console;
  KitConfig config;
  ConfigFile ConfigLines;
  // Set by the game before the session opens.
  std::string DoorName;
  std::string DoorVersion;
  bool CommandLineLocal = false;

  KitClock clock;
  KitLine line;
  KitInput input;
  KitOutput output;
  KitEnding ending;
};

// ---- Session ----------------------------------------------------------------------------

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
  bool UseFossil = false;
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
// Whether the caller's connection is the door's standard input and output.
bool CallerOnStandardIo(const CommandLine& command_line);
// Starts the session: the kit clock; for a LOCAL session the sysop at the keyboard is the
// caller; otherwise the kit's configuration lines, the drop file and the caller's port.
void OpenSession(Kit& kit, const CommandLine& command_line);
// Reads the configuration file named on the command line: a byte-order mark dropped, each
// line without its comment (";" or "#" at its start or after a blank).
ConfigFile LoadConfigFile(const std::string& path);
// Reads the kit's lines from the configuration file (KitConfigLineCount of them): the drop
// file's path from -D or line 1 (a DOS path read as a Linux one), lines missing at the end
// with their defaults. Without -D a file with no line at all is error 62.
KitConfig ReadKitConfig(ConfigFile& file, CallerInfo& caller, const CommandLine& command_line = {});
// How many lines of the configuration file are the kit's, from its first (the drop file's
// path): 4, or 6 for a GTUSER.BBS drop file, which adds the port and node.
int KitConfigLineCount(std::string_view drop_file_path);
// Logs a run-time failure, shows it on the local screen and ends the program (kExitFailed).
[[noreturn]] void FatalError(Kit& kit, int place, int error_number);
// Appends "Vestibar: text ON date AT time" to VSTBAR.ERR: a trouble the session goes on past,
// or a mistake of the configuration that its own screen ends the session for.
void AppendErrorLogNotice(Kit& kit, std::string_view text);
// The message of an error number.
std::string_view ErrorMessage(int error_number);
// Draws text in large letters on the local screen only, each character 8 rows by 8 columns
// from the banner font, the first with its top-left at (row, column). A set bit writes fill's
// first character (219, a solid block, when fill is empty) in attribute; the other cells keep
// what they show, and cells off the screen are skipped.
void ShowErrorBanner(Kit& kit, std::string_view text, std::string_view fill, int row, int column,
                     std::uint8_t attribute);
// Asks the caller's terminal for its cursor position: an answer means it takes ANSI. Then,
// unless CallerCharsetSetting decides, a character sent as two bytes of UTF-8 tells whether the
// terminal reads UTF-8: the cursor moves one column for it, two for an 8-bit terminal.
void DetectTerminal(Kit& kit);
// Ends the session: mode "Y" farewell, "G" log-off with hang-up, "N" quiet (either case).
[[noreturn]] void CloseSession(Kit& kit, std::string_view mode);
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

// ---- Kit clock --------------------------------------------------------------------------

// The kit's seconds since the start of the day the session began (passes 86400 at midnight).
std::int64_t KitSecondsOfDay(Kit& kit);
// Minute of the day now, plus 1440 once midnight has passed since the session began.
int CurrentMinute(Kit& kit);
int MinutesInDoor(Kit& kit);
// Recomputes MinutesUsed and TimeLeft of the caller record.
void UpdateKitClock(Kit& kit);
// Whole seconds since the last key on either side.
std::int64_t IdleSeconds(Kit& kit);
// Sleeps n seconds; a hang-up still ends the session.
void WaitSeconds(Kit& kit, int seconds);

// ---- Output -----------------------------------------------------------------------------

enum LetterCase : int { kCaseAsIs = 0, kUpperCase = 1, kLowerCase = -1 };

struct TextOptions {
  int fg = 15;
  int bg = 0;
  bool blink = false;
  bool bell = false;
  int row = 0;  // 0: the current position
  int col = 0;
  bool newline = false;
  bool center = false;
  int letter_case = kCaseAsIs;
  bool codes = false;  // colour-code markup
};

// The two halves of an SGR sequence: ESC + "[b;fg;" and "bgm".
struct AnsiPair {
  std::string fg;
  std::string bg;
  std::string Joined() const { return fg + bg; }
};
AnsiPair AnsiColor(bool color_on, int fg, int bg);

// A piece of a text with its colour-code markup worked out: a character of the text, or a
// colour change, both as the ANSI it is sent as and as what it does to a PC attribute
// (attribute = attribute & keep | set), so that the text is drawn as cells without reading the
// ANSI back.
struct MarkedPiece {
  bool colour = false;
  char ch = 0;
  std::string sgr;
  std::uint8_t keep = 0;
  std::uint8_t set = 0;
  // The colour change's foreground and background, as asked for.
  int fg = 0;
  int bg = 0;
};
// The colour change that AnsiColor sends, as a piece: what it does to an attribute.
MarkedPiece ColourChange(bool color_on, int fg, int bg);
// A screen's colour after a colour change.
void PaintWith(VirtualScreen& screen, const MarkedPiece& change);
// The coloured and plain copies of a text with its colour-code markup worked out; pieces are
// the coloured copy, piece by piece.
struct MarkedText {
  std::string colored;
  std::string plain;
  std::vector<MarkedPiece> pieces;
};
MarkedText ApplyColorCodes(std::string_view text, int fg, int bg, bool blink, bool codes,
                           bool color_on);

void DisplayText(Kit& kit, std::string_view text, const TextOptions& options = {});
// Sends what the door has drawn for the caller so far. The kit does so whenever it waits; the
// door calls it before slow work that follows a notice.
void FlushOutput(Kit& kit);
// The caller's terminal is drawn anew, every cell, with the next output: for a caller who asks
// for the screen again, whatever the line did to it.
void RedrawForCaller(Kit& kit);
void NewLine(Kit& kit, int count = 1);
// Returns the background as normalised to 0..7.
int ClearScreen(Kit& kit, int background = 0);
void ClearLine(Kit& kit, int row, int column, int background = 0);
void ClearSpan(Kit& kit, int row, int column, int length, int background = 0);

struct BoxSpec {
  int top = 1, left = 1, bottom = 3, right = 3;
  int style = 1;
  int frame_fg = 15, frame_bg = 0;
  int fill_fg = 0, fill_bg = 0;
  int fill_char = ' ';
  int shadow_bg = -1;  // 0..7 draws a shadow
  std::string title{};
  int title_fg = 15, title_bg = 0;
};
void DrawBox(Kit& kit, const BoxSpec& box);

void DisplayFile(Kit& kit, std::string_view file_name, bool pause_at_end, int mode);
void PressEnter(Kit& kit);
// Whether the caller answered (E) to leave the listing.
bool PressEnterOrExit(Kit& kit);
// The answer to PressEnterOrExit that ends a listing: "E" in either case.
bool IsExitAnswer(std::string_view answer);

// Writes on the local screen only, at (row, column) in a PC attribute; rows 24 and 25 too.
void WriteLocal(Kit& kit, int row, int column, std::string_view text, std::uint8_t attribute);

// ---- Input ------------------------------------------------------------------------------

struct InputOptions {
  int max_length = 0;        // 0: no limit
  std::int32_t timeout = 0;  // seconds from the start of the call; 0: none
  int echo_fg = 15;
  int echo_bg = 0;
  bool return_at_max = false;
  std::string prompt{};
  int prompt_fg = 15;
  int prompt_bg = 0;
  int row = 0;
  int col = 0;
  bool echo = true;
};

// A line as GetInput read it: on a time-out "-1" and timed_out, so that a time-out is told
// from a caller who typed "-1".
struct InputAnswer {
  std::string text;
  bool timed_out = false;
};
// Reads a line; it is also kept in kit.input.Text.
InputAnswer GetInput(Kit& kit, const InputOptions& options);
enum FlushWhich : int { kFlushBoth = 0, kFlushCaller = 1, kFlushLocal = 2 };
// Discards the keys typed ahead: of the caller, those typed before the door's latest output
// went out (the prompt), so that an answer typed the moment the prompt arrives is kept.
void FlushInput(Kit& kit, int which = kFlushBoth);
// The idle, time-left and port-reset checks of every input pass.
void CheckTime(Kit& kit);
// Ends a session whose carrier has gone.
[[noreturn]] void CarrierLost(Kit& kit);
// Runs CarrierLost when the carrier-loss event has been raised (or a hang-up signal came).
// The kit calls it where it waits or reads; output never ends the session itself.
void CheckCarrierEvent(Kit& kit);

// ---- The sysop's screen ----------------------------------------------------------------

// Recomputes the kit clock and, with the local display on, redraws rows 24 and 25.
void UpdateStatus(Kit& kit);
// Switches rows 24 and 25 between the status display and the help line of the sysop keys.
void ToggleHelpLine(Kit& kit);
// For a session with no sysop's terminal, once the node is known: listens for a watcher on
// GRAMBLE.N<node>.sock in the working directory, whose terminal the local console then shows
// the session on and whose keys are the sysop's. The listener lives as long as the returned
// object, which must outlive the console. nullptr, with one line in VSTBAR.ERR, when the socket
// cannot be made: the session goes on unwatched.
std::unique_ptr<TerminalSource> ListenForWatcher(Kit& kit);

// A copy of the local screen's cells, row by row.
using SavedScreen = std::array<Cell, VirtualScreen::kRows * VirtualScreen::kCols>;
SavedScreen SaveScreen(const Kit& kit);
// Writes rows 1..23 of a saved screen again, to the caller and the local screen, each run of
// cells in one colour with one DisplayText.
void RestoreScreen(Kit& kit, const SavedScreen& saved);

}  // namespace gramble
