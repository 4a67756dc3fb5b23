// The line-oriented drop-file formats and what their readers share.
#pragma once

#include <string>
#include <vector>

#include "dropfiles/caller_info.h"
#include "base/local_time.h"

namespace gramble {

// Lines 1..max_lines of a text drop file, each trimmed of blanks; lines past the end are empty.
// Throws DoorFailure with the place code when the file cannot be read.
std::vector<std::string> ReadDropFileLines(const std::string& path, int max_lines, int place,
                                           bool trim = true);

// The port number from a port text such as "COM2:"; out of 1..15 makes the session local.
void TakePortFromText(CallerInfo& caller, int place);
// LogonMinute from LogonTimeText ("14:05" gives 845).
void TakeLogonMinute(CallerInfo& caller);
// The logon time is now.
void LogonNow(CallerInfo& caller, const LocalTime& now);

std::int16_t LineInt16(const std::string& line, int place);
std::int32_t LineInt32(const std::string& line, int place);

void ReadDoorSys(const std::string& path, const LocalTime& now, CallerInfo& caller);

}  // namespace gramble
