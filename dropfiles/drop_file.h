// The BBS's drop file: which format a path names, and reading it into the caller record.
#pragma once

#include <string>
#include <string_view>

#include "dropfiles/caller_info.h"
#include "base/local_time.h"

namespace gramble {

// The format named by the end of the path (compared upper-cased); kDropNone for none.
std::int16_t DropFileTypeFromPath(std::string_view path);

// Reads the drop file at path into caller, which starts empty. Throws DoorFailure: error 53
// with the format's place code when the file is missing, and the failure's number otherwise.
void ReadDropFile(const std::string& path, const LocalTime& now, CallerInfo& caller);

// The place code a format's failures are logged under.
int DropFilePlace(std::int16_t drop_file_type);

}  // namespace gramble
