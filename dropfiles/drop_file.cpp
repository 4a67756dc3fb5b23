// Choosing the drop-file format and the conventions every text reader shares.
#include "dropfiles/drop_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/door_error.h"
#include "base/file_names.h"
#include "dropfiles/text_drop_file.h"
#include "base/text.h"

namespace gramble {
namespace {

bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct FormatRule {
  std::int16_t type;
  int place;
};

// Place codes under which a format's failures are logged.
constexpr FormatRule kPlaces[] = {
    {kPcboardSys, 50}, {kUsersSys, 0},    {kDoorSys, 30},   {kCallinfoBbs, 20}, {kDorinfoDef, 40},
    {kSfdoorsDat, 120}, {kUserinfoDat, 75}, {kGtuserBbs, 45}, {kTribbsSys, 73},
};

}  // namespace

std::int16_t DropFileTypeFromPath(std::string_view path) {
  const std::string p = UpperAscii(path);
  if (EndsWith(p, "PCBOARD.SYS")) return kPcboardSys;
  if (EndsWith(p, "USERS.SYS")) return kUsersSys;
  if (EndsWith(p, "DOOR.SYS")) return kDoorSys;
  if (EndsWith(p, "CALLINFO.BBS")) return kCallinfoBbs;
  const std::string last12 = p.size() > 12 ? p.substr(p.size() - 12) : p;
  if (last12.find("DORINFO") != std::string::npos) return kDorinfoDef;
  if (EndsWith(p, "SFDOORS.DAT")) return kSfdoorsDat;
  if (EndsWith(p, "USERINFO.DAT")) return kUserinfoDat;
  if (EndsWith(p, "GTUSER.BBS")) return kGtuserBbs;
  if (EndsWith(p, "TRIBBS.SYS")) return kTribbsSys;
  return kDropNone;
}

int DropFilePlace(std::int16_t drop_file_type) {
  for (const auto& rule : kPlaces) {
    if (rule.type == drop_file_type) return rule.place;
  }
  return 0;
}

void ReadDropFile(const std::string& path, const LocalTime& now, CallerInfo& caller) {
  const std::int16_t type = DropFileTypeFromPath(path);
  const int place = DropFilePlace(type);
  const std::string found = FindFileAnyCase(path);
  struct stat st {};
  if (stat(found.c_str(), &st) != 0) {
    throw DoorFailure(kErrFileNotFound, place, "drop file not found: " + path);
  }
  caller.DropFileType = type;
  switch (type) {
    case kDoorSys:
      ReadDoorSys(found, now, caller);
      return;
    default:
      // The other formats are not read yet: refuse them plainly rather than start a session
      // on an empty caller record.
      throw DoorFailure(kErrIllegalFunctionCall, place, "drop-file format not supported yet: " + path);
  }
}

}  // namespace gramble
