// Choosing the drop-file format, and reading and writing back the file that was chosen.
#include "dropfiles/drop_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/replace_file.h"
#include "base/text.h"
#include "dropfiles/drop_format.h"
#include "dropfiles/text_drop_file.h"

namespace gramble {
namespace {

// A port out of 1..15 makes the session local whatever the speed reads, except on the BBS's
// own connection or a descriptor inherited from it.
void ApplyPortRule(CallerInfo& c) {
  if (c.UseStdio || OnInheritedLine(c) || (c.PortNumber >= 1 && c.PortNumber <= 15)) return;
  c.IsLocal = true;
  if (c.ConnectSpeed != "LOCAL") {
    c.ConnectSpeed = "LOCAL";
    c.Extras.PortMadeLocal = true;
  }
}

}  // namespace

std::int16_t DropFileTypeFromPath(std::string_view path) {
  const std::string p = UpperAscii(path);
  for (const DropFormat& f : DropFormats()) {
    const bool match =
        f.type == kDorinfoDef ? DorinfoNode(p) > 0 : !f.tail.empty() && p.ends_with(f.tail);
    if (match) return f.type;
  }
  return kDropNone;
}

int DropFilePlace(std::int16_t drop_file_type) { return DropFormatOf(drop_file_type).place; }

std::string CheckDropFileExists(const std::string& path, int place) {
  const std::string found = FindFileAnyCase(path);
  struct stat st {};
  if (stat(found.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      throw DoorFailure(kErrFileNotFound, place, "drop file not found: " + path);
    }
    ThrowErrno(error, place, "cannot reach drop file " + path);
  }
  return found;
}

std::vector<std::string> ReadDropFile(const std::string& path, const LocalTime& now,
                                      CallerInfo& caller) {
  const std::int16_t type = DropFileTypeFromPath(path);
  if (type == kDropNone) throw DoorFailure(kErrBadFileName, 0, "not a drop-file name: " + path);
  const int place = DropFilePlace(type);
  const std::string found = CheckDropFileExists(path, place);
  caller.DropFileType = type;
  caller.Extras.Path = found;
  std::vector<std::string> notices = DropFormatOf(type).read(found, path, place, now, caller);
  ApplyPortRule(caller);
  return notices;
}

void RemoveLeftoverWriteBacks(const CallerInfo& caller) {
  if (!caller.Extras.Path.empty()) RemoveLeftoverTemporaries(caller.Extras.Path);
  const std::string& pcboard_sys = caller.Extras.Pcboard.PcboardSysPath;
  if (caller.DropFileType == kUsersSys && !pcboard_sys.empty()) {
    RemoveLeftoverTemporaries(pcboard_sys);
  }
}

bool WriteDropFile(const CallerInfo& caller, const LocalTime& now,
                   const WriteBackSession& session) {
  const DropFormat& format = DropFormatOf(caller.DropFileType);
  if (format.write == nullptr) return false;
  format.write(caller, format.place, now, session);
  return true;
}

}  // namespace gramble
