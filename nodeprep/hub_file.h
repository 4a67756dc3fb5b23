// Writing IBBSNODE.HUB: the entries as lines ended by CR LF, nothing else. The only part of the
// utility that speaks to the file system.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "nodeprep/hub_entry.h"

namespace nodeprep {

struct FileError {
  std::string path;
  int error_number;

  // The system's text for error_number.
  std::string Reason() const;
};

// Whether a file can be created at path, tried with a scratch file beside it that is removed at
// once: asked right after the directory, so the sysop learns of a bad one before typing entries.
std::optional<FileError> ProbeHubFile(const std::string& path);

// Replaces the file at path with the entries. The lines go to a scratch file in the same
// directory that is renamed over path only when complete, so a failure leaves an earlier file
// as it was and never a part of the new one.
std::optional<FileError> WriteHubFile(const std::string& path,
                                      const std::vector<HubEntry>& entries);

}  // namespace nodeprep
