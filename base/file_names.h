// Names that come from DOS: a BBS or a sysop may give a file in another letter case than it
// has on disk.
#pragma once

#include <sys/types.h>

#include <cstddef>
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

// The most a whole-file read takes in unless its caller says otherwise.
inline constexpr std::size_t kWholeFileLimit = 16u << 20;

// A descriptor open for reading on path, which must be a regular file; -1 with errno set
// otherwise. The open does not wait (a FIFO would hold it until a writer came) and anything but
// a regular file is refused: EISDIR for a directory, ESPIPE for a FIFO, a socket or a device.
int OpenFileForReading(const std::string& path);

// A descriptor open on path for the door to write (flags as open() takes them, O_NONBLOCK and
// O_CLOEXEC added), which must be a regular file; -1 with errno set otherwise. As for reading, the
// open does not wait (a FIFO would hold it until a reader came: past signals, carrier loss and
// the session's end) and anything but a regular file is refused: EISDIR for a directory, ESPIPE
// for a FIFO, a socket or a device, which the door's table reports as error 75. A symbolic link is
// followed only as base/link_rule.h allows: a refused one is EACCES (error 70).
int OpenFileForWriting(const std::string& path, int flags, mode_t mode = 0666);

// The whole file; nullopt with errno set when it cannot be read (OpenFileForReading's errors,
// and EFBIG for a file longer than max_bytes).
std::optional<std::string> ReadWholeFile(const std::string& path,
                                         std::size_t max_bytes = kWholeFileLimit);

}  // namespace gramble
