// Writing back a file the BBS reads again after the door: the new bytes go to a temporary file
// in the same directory, are flushed to disk and renamed over the old file with its
// permissions, so a full disk or a kill part-way leaves the BBS the file as it was.
#pragma once

#include <string>
#include <string_view>

namespace gramble {

// Replaces the file at path (through a symbolic link, the file it names) with bytes. Throws
// DoorFailure with the failure's number and place; the old file is then untouched.
void ReplaceFile(const std::string& path, std::string_view bytes, int place);

// The whole file, or DoorFailure with the failure's number and place.
std::string ReadFileOrFail(const std::string& path, int place);

}  // namespace gramble
