// Names that come from DOS: a BBS or a sysop may give a file in another letter case than it
// has on disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gramble {

// path itself when it exists; otherwise a file in the same directory whose name matches
// ignoring letter case; otherwise path unchanged (so the open that follows fails as usual).
std::string FindFileAnyCase(const std::string& path);

// Text lines ended by CR LF, a lone LF or a lone CR; a last line without an end counts.
std::vector<std::string> SplitTextLines(std::string_view data);

// The whole file; nullopt with errno set when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace gramble
