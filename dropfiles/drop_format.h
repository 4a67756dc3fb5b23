// One row per drop-file format: every fact about a format that the door acts on, read here
// rather than tested against the format's number wherever it matters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/local_time.h"
#include "dropfiles/caller_info.h"

namespace gramble {

struct WriteBackSession;

// Reads the file found for path (its name as configured) into caller; place: the row's. Gives
// the notices the sysop's log gets (a companion file that could not be opened).
using DropReader = std::vector<std::string> (*)(const std::string& found, const std::string& path,
                                                int place, const LocalTime& now,
                                                CallerInfo& caller);
// Writes caller back into what was read.
using DropWriter = void (*)(const CallerInfo& caller, int place, const LocalTime& now,
                            const WriteBackSession& session);

// Who counts as the sysop besides the file's own sysop field.
enum class SysopRule : std::int8_t {
  kSysopField,
  kUserRecordZero,  // user record 0, when the file gave that line
};

// Whether the caller's colour setting is taken as read.
enum class ColorRule : std::int8_t {
  kColorAsRead,
  kColorAlwaysOn,  // the format tells no colour setting
};

struct DropFormat {
  std::int16_t type;
  // The end of an upper-cased path that names the format; empty when no ending does
  // (DORINFO<node>.DEF is named by its own rule, 5 by none).
  std::string_view tail;
  int place;      // failures are logged under it
  int kit_lines;  // configuration lines the kit reads before the game's
  DropReader read;
  DropWriter write;   // nullptr: the format has no writer
  bool names_handle;  // the caller has a handle of the BBS's own
  bool pcboard;       // PCBoard's sysop flag and help line
  std::int32_t lowest_level;
  std::int32_t highest_level;  // the sysop's level steps stay in range, so the file can go back
  int logoff_exit_code;        // the exit status after the caller's Goodbye
  SysopRule sysop;
  ColorRule color;
};

// The formats in the order a path is tested against them: the first that matches wins.
std::span<const DropFormat> DropFormats();

// The row of a format; for kDropNone or a number of none, a row with no reader or writer and
// the facts of a session without a drop file.
const DropFormat& DropFormatOf(std::int16_t drop_file_type);

// The caller's format is one of PCBoard's.
inline bool PcboardFormat(const CallerInfo& caller) {
  return DropFormatOf(caller.DropFileType).pcboard;
}

// The caller is the sysop by the format's own rule.
bool SysopByFormat(const CallerInfo& caller);

}  // namespace gramble
