// Replacing a file that others read (the BBS's drop file, a hall-of-fame file): the new bytes go to
// a temporary file in the same directory, are flushed to disk and renamed over the old file with
// its permissions, so a full disk or a kill part-way leaves the BBS the file as it was.
#pragma once

#include <string>
#include <string_view>

#include "base/file_sync.h"

namespace gramble {

// Replaces the file at path (through a symbolic link that base/link_rule.h lets it follow, the
// file it names; a refused link is error 70) with bytes, the new file and then its folder
// flushed through sync (or straight to the disk). Throws DoorFailure with the failure's number
// and place; the old file is then untouched.
void ReplaceFile(const std::string& path, std::string_view bytes, int place, FileSync& sync);
void ReplaceFile(const std::string& path, std::string_view bytes, int place);

// Removes the temporary files that a ReplaceFile of path left when its process was killed
// part-way (".NAME.XXXXXX" beside the file it replaces). Only for a file that no other process
// may be replacing at the same time, such as a node's own drop file.
void RemoveLeftoverTemporaries(const std::string& path);

}  // namespace gramble
