// The line-oriented drop-file formats. Each format is a table of rows, one per line: what the
// line gives the caller record, whether the line is kept (as text or as a number) and what the
// writer puts back in its place. The table is applied in its own order, so a row can override
// what an earlier one set.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/local_time.h"
#include "dropfiles/caller_info.h"
#include "dropfiles/drop_file.h"

namespace gramble {

// How a line is kept for the writer: text goes back byte for byte as read, a number goes back
// as the number it read as (a line 007 comes back as 7).
enum class Kept : std::uint8_t { kNo, kText, kN16, kN32 };

struct LineIn {
  CallerInfo& caller;
  const std::string& text;  // the line as the format reads it
  int place;
};

struct LineOut {
  const CallerInfo& caller;
  const WriteBackSession& session;
};

struct LineRule {
  int line;
  Kept kept = Kept::kNo;
  std::function<void(const LineIn&)> read;           // empty: the line gives no field
  std::function<std::string(const LineOut&)> write;  // empty: the kept item goes back
};

struct TextFormat {
  std::int16_t type;
  int place;
  int max_lines;
  bool trim;  // false: lines are taken as read
  std::span<const LineRule> rules;
};

// Rows for the common conversions; each writes its field back the way it read it.
LineRule TextLine(int line, std::string CallerInfo::*field);
LineRule N16Line(int line, std::int32_t CallerInfo::*field);
LineRule N32Line(int line, std::int64_t CallerInfo::*field);
// "Y" gives yes, anything else no; written "Y" or "N".
LineRule FlagLine(int line, bool CallerInfo::*field);
LineRule KeptLine(int line, Kept kept, std::function<void(const LineIn&)> read = {});

// Splits bytes into the format's lines, keeps them in caller.Extras and applies the table.
void ReadTextFormat(const TextFormat& format, std::string_view bytes, CallerInfo& caller);
// The file's bytes with line_count lines (all of the format's lines when the file read had
// more than those), in the line end of the file read, and what followed them.
std::string TextFormatBytes(const TextFormat& format, int line_count, const CallerInfo& caller,
                            const WriteBackSession& session);

// Line n of the file read, byte for byte, and as the format's table read it (empty when the
// file had no such line).
const std::string& RawLine(const CallerInfo& caller, int n);
const std::string& TableLine(const CallerInfo& caller, int n);
// The speed line of a session that the port made local goes back as read; otherwise written.
std::string SpeedLine(const LineOut& out, int line, const std::string& written);

// A line's number: leading blanks skipped, rounded half to even, 0 when there is none. Held in
// 32 bits for a 16-bit field and 64 for a 32-bit one; past that, error 6 at place.
std::int32_t ReadN16(std::string_view text, int place);
std::int64_t ReadN32(std::string_view text, int place);
// "number": decimal, a minus sign when negative. "blank number": a blank instead of no sign.
std::string DecimalText(std::int64_t n);
std::string BlankNumberText(std::int64_t n);
// Characters from (0-based) for count, clamped to the text.
std::string Slice(std::string_view text, std::size_t from, std::size_t count);
// The last count characters (all of a shorter text).
std::string LastChars(std::string_view text, std::size_t count);

// PortNumber from ComPortName without its first three characters ("COM2:" is 2; a text
// shorter than that is its own number); out of 1..15 the session is local.
void TakePortFromText(CallerInfo& caller);
// LogonMinute from LogonTimeText: 60 times its first two characters plus its last two.
void TakeLogonMinute(CallerInfo& caller);
// The logon time is now.
void LogonNow(CallerInfo& caller, const LocalTime& now);

// Readers and writers of the text formats, on the bytes of the file.
void ParseDoorSys(std::string_view bytes, const LocalTime& now, CallerInfo& caller);
std::string DoorSysBytes(const CallerInfo& caller, const WriteBackSession& session);
// Whether the DOOR.SYS puts the caller on the door's standard input and output, by the same
// rule as ParseDoorSys, but from its first line alone (the rest need not be whole yet).
bool DoorSysOnStandardIo(std::string_view bytes);
void ParseCallinfoBbs(std::string_view bytes, CallerInfo& caller);
std::string CallinfoBbsBytes(const CallerInfo& caller, const WriteBackSession& session);
// The node of a DORINFO<node>.DEF path; 0 when the name is not of that form.
int DorinfoNode(std::string_view path);
void ParseDorinfoDef(std::string_view bytes, std::string_view path, const LocalTime& now,
                     CallerInfo& caller);
std::string DorinfoDefBytes(const CallerInfo& caller, const WriteBackSession& session);
void ParseSfdoorsDat(std::string_view bytes, const LocalTime& now, CallerInfo& caller);
std::string SfdoorsDatBytes(const CallerInfo& caller, const WriteBackSession& session);
// USERINFO.DAT over a caller already read from the DOOR.SYS beside it.
void ParseUserinfoDat(std::string_view bytes, CallerInfo& caller);
std::string UserinfoDatBytes(const CallerInfo& caller, const WriteBackSession& session);
void ParseGtuserBbs(std::string_view bytes, const LocalTime& now, CallerInfo& caller);
void ParseTribbsSys(std::string_view bytes, const LocalTime& now, CallerInfo& caller);
std::string TribbsSysBytes(const CallerInfo& caller, const WriteBackSession& session);
void ParseDoor32Sys(std::string_view bytes, const LocalTime& now, CallerInfo& caller);

// The whole drop file, or DoorFailure with the failure's number and place (14 past 1 MiB).
std::string ReadFileOrFail(const std::string& path, int place);

}  // namespace gramble
