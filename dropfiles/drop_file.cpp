// Choosing the drop-file format, and reading and writing back the file that was chosen.
#include "dropfiles/drop_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/replace_file.h"
#include "base/text.h"
#include "dropfiles/pcboard.h"
#include "dropfiles/text_drop_file.h"

namespace gramble {
namespace {

struct FormatName {
  std::int16_t type;
  std::string_view tail;  // the end of an upper-cased path that names the format
  int place;              // failures are logged under it
};

// In the order they are tested: the first that matches wins. DORINFO<node>.DEF is tested by
// its own rule, in its place in this order.
constexpr FormatName kFormats[] = {
    {kPcboardSys, "PCBOARD.SYS", 50},
    {kUsersSys, "USERS.SYS", 0},
    {kDoorSys, "DOOR.SYS", 30},
    {kCallinfoBbs, "CALLINFO.BBS", 20},
    {kDorinfoDef, "", 40},
    {kSfdoorsDat, "SFDOORS.DAT", 120},
    {kUserinfoDat, "USERINFO.DAT", 75},
    {kGtuserBbs, "GTUSER.BBS", 45},
    {kTribbsSys, "TRIBBS.SYS", 73},
    {kDoor32Sys, "DOOR32.SYS", 32},
};

constexpr int kDoorSysPlace = 30;

// A port out of 1..15 makes the session local whatever the speed reads, except on the BBS's
// own connection or a descriptor inherited from it.
void ApplyPortRule(CallerInfo& c) {
  if (c.UseStdio || OnInheritedLine(c) || (c.PortNumber >= 1 && c.PortNumber <= 15)) return;
  c.IsLocal = 1;
  if (c.ConnectSpeed != "LOCAL") {
    c.ConnectSpeed = "LOCAL";
    c.Extras.PortMadeLocal = true;
  }
}

void ReadUserinfoPair(const std::string& found, const LocalTime& now, CallerInfo& caller) {
  constexpr std::size_t kNameLength = 12;  // "USERINFO.DAT"
  const std::string door_sys =
      CheckDropFileExists(found.substr(0, found.size() - kNameLength) + "DOOR.SYS", kDoorSysPlace);
  ParseDoorSys(ReadFileOrFail(door_sys, kDoorSysPlace), now, caller);
  ParseUserinfoDat(ReadFileOrFail(found, DropFilePlace(kUserinfoDat)), caller);
}

}  // namespace

std::int16_t DropFileTypeFromPath(std::string_view path) {
  const std::string p = UpperAscii(path);
  for (const FormatName& f : kFormats) {
    const bool match = f.type == kDorinfoDef ? DorinfoNode(p) > 0 : p.ends_with(f.tail);
    if (match) return f.type;
  }
  return kDropNone;
}

int DropFilePlace(std::int16_t drop_file_type) {
  for (const FormatName& f : kFormats) {
    if (f.type == drop_file_type) return f.place;
  }
  return 0;
}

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

void ReadDropFile(const std::string& path, const LocalTime& now, CallerInfo& caller) {
  const std::int16_t type = DropFileTypeFromPath(path);
  if (type == kDropNone) throw DoorFailure(kErrBadFileName, 0, "not a drop-file name: " + path);
  const int place = DropFilePlace(type);
  const std::string found = CheckDropFileExists(path, place);
  caller.DropFileType = type;
  caller.Extras.Path = found;
  switch (type) {
    case kPcboardSys:
    case kUsersSys:
      ReadPcboardFiles(found, caller);
      break;
    case kDoorSys:
      ParseDoorSys(ReadFileOrFail(found, place), now, caller);
      break;
    case kCallinfoBbs:
      ParseCallinfoBbs(ReadFileOrFail(found, place), caller);
      break;
    case kDorinfoDef:
      ParseDorinfoDef(ReadFileOrFail(found, place), path, now, caller);
      break;
    case kSfdoorsDat:
      ParseSfdoorsDat(ReadFileOrFail(found, place), now, caller);
      break;
    case kUserinfoDat:
      ReadUserinfoPair(found, now, caller);
      break;
    case kGtuserBbs:
      ParseGtuserBbs(ReadFileOrFail(found, place), now, caller);
      break;
    case kTribbsSys:
      ParseTribbsSys(ReadFileOrFail(found, place), now, caller);
      break;
    case kDoor32Sys:
      ParseDoor32Sys(ReadFileOrFail(found, place), now, caller);
      break;
    default:
      break;
  }
  ApplyPortRule(caller);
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
  const std::int16_t type = caller.DropFileType;
  const int place = DropFilePlace(type);
  auto replace = [&](const std::string& bytes) {
    if (caller.Extras.Path.empty()) {
      throw DoorFailure(kErrBadFileName, place, "no drop file was read");
    }
    ReplaceFile(caller.Extras.Path, bytes, place);
  };
  switch (type) {
    case kPcboardSys:
    case kUsersSys:
      WritePcboardFiles(caller, now, session);
      return true;
    case kDoorSys:
      replace(DoorSysBytes(caller, session));
      return true;
    case kCallinfoBbs:
      replace(CallinfoBbsBytes(caller, session));
      return true;
    case 5:
    case kGtuserBbs:
    case kDoor32Sys:
      return true;  // nothing goes back
    case kDorinfoDef:
      replace(DorinfoDefBytes(caller, session));
      return true;
    case kSfdoorsDat:
      replace(SfdoorsDatBytes(caller, session));
      return true;
    case kUserinfoDat:
      replace(UserinfoDatBytes(caller, session));
      return true;
    case kTribbsSys:
      replace(TribbsSysBytes(caller, session));
      return true;
    default:
      return false;
  }
}

}  // namespace gramble
