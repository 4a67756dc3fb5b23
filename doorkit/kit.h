// The kit itself: one Kit per session holds the session's state in named parts, and every
// routine of the kit and the game takes it first. Also the kit clock's readings.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "doorkit/caller_charset.h"
#include "doorkit/caller_escapes.h"
#include "doorkit/console/screen_writer.h"
#include "doorkit/console/virtual_screen.h"
#include "doorkit/terminal_detection.h"
#include "dropfiles/caller_info.h"

namespace gramble {

class LocalConsole;
namespace serial {
class SerialPort;
}

// The kit's lines of the configuration file.
struct KitConfig {
  std::string DropFilePath;
  std::string ConfigBbsName;
  std::string SysopFirstName;
  std::string SysopLastName;
  std::string SysopName() const { return SysopFirstName + " " + SysopLastName; }
};

// The configuration file's lines, read once when the session opens: the kit takes its own
// lines first and the game reads the rest in order. A line whose value is a path, a number,
// Y/N or a code may carry a comment after it (";" at the line's start or after a blank, or
// "#" there with a blank or the line's end after it); a line of free text (the BBS's name,
// the sysop's names) is read whole, its ";" and "#" its own.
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
  // The next line without its line end and without a comment after its value; nullopt once
  // the file has ended.
  std::optional<std::string> NextLine();
  // The next line of free text, whole, without its line end; nullopt once the file has ended.
  std::optional<std::string> NextTextLine();
  // Line n (from 0) without a comment after its value; empty past the file's end.
  std::string Value(std::size_t n) const;
};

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
  // The kit minute the status lines were last drawn for.
  std::int64_t LastStatusRefresh = -1;
  // Minutes the sysop gave or took (and a chat's minutes given back).
  int SysopTimeAdjustment = 0;

 private:
  Clock& source_;
};

// The caller's line and how the session watches it.
struct KitLine {
  serial::SerialPort& port;
  // The caller is on the door's standard input and output ("/FD", --stdio, or a DOOR.SYS that
  // says so): the BBS's own connection, with no sysop's screen or keyboard beside it.
  bool OnStandardIo = false;
  // From the command line.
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
  // The terminal's answers that came too late for DetectTerminal, read off the line with the
  // caller's first keys.
  LateTerminalAnswers LateAnswers;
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

// ---- The kit clock ----------------------------------------------------------------------

// The kit's seconds since the start of the day the session began (passes 86400 at midnight).
std::int64_t KitSecondsOfDay(Kit& kit);
// Minute of the day now, plus 1440 once midnight has passed since the session began.
int CurrentMinute(Kit& kit);
// Recomputes MinutesUsed and TimeLeft of the caller record.
void UpdateKitClock(Kit& kit);
// Whole seconds since the last key on either side.
std::int64_t IdleSeconds(Kit& kit);
// Sleeps n seconds, after what the door drew has been presented; a hang-up still ends the
// session.
void WaitSeconds(Kit& kit, int seconds);

}  // namespace gramble
