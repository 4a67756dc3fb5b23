// The drop-file formats' table, and the small adapters that give every reader and writer the
// row's one shape.
#include "dropfiles/drop_format.h"

#include "base/door_error.h"
#include "base/replace_file.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/pcboard.h"
#include "dropfiles/text_drop_file.h"

namespace gramble {
namespace {

constexpr int kDoorSysPlace = 30;
// The PCBoard formats keep the level in one byte; the others in 16 bits.
constexpr std::int32_t kByteLevel = 255;
constexpr std::int32_t kWordLevel = 32767;
// The exit status after a Goodbye: 1 where the BBS waits for it, 62 elsewhere.
constexpr int kLogoffOne = 1;
constexpr int kLogoffDefault = 62;

using BytesReader = void (*)(std::string_view bytes, const LocalTime& now, CallerInfo& caller);
using TimelessReader = void (*)(std::string_view bytes, CallerInfo& caller);
using BytesWriter = std::string (*)(const CallerInfo& caller, const WriteBackSession& session);

using Notices = std::vector<std::string>;

template <BytesReader parse>
Notices ReadBytes(const std::string& found, const std::string&, int place, const LocalTime& now,
                  CallerInfo& caller) {
  parse(ReadFileOrFail(found, place), now, caller);
  return {};
}

template <TimelessReader parse>
Notices ReadTimeless(const std::string& found, const std::string&, int place, const LocalTime&,
                     CallerInfo& caller) {
  parse(ReadFileOrFail(found, place), caller);
  return {};
}

Notices ReadDorinfo(const std::string& found, const std::string& path, int place,
                    const LocalTime& now, CallerInfo& caller) {
  ParseDorinfoDef(ReadFileOrFail(found, place), path, now, caller);
  return {};
}

Notices ReadPcboard(const std::string& found, const std::string&, int, const LocalTime&,
                    CallerInfo& caller) {
  return ReadPcboardFiles(found, caller);
}

// USERINFO.DAT comes with the DOOR.SYS beside it, read first.
Notices ReadUserinfoPair(const std::string& found, const std::string&, int place,
                         const LocalTime& now, CallerInfo& caller) {
  constexpr std::size_t kNameLength = 12;  // "USERINFO.DAT"
  const std::string door_sys =
      CheckDropFileExists(found.substr(0, found.size() - kNameLength) + "DOOR.SYS", kDoorSysPlace);
  ParseDoorSys(ReadFileOrFail(door_sys, kDoorSysPlace), now, caller);
  ParseUserinfoDat(ReadFileOrFail(found, place), caller);
  return {};
}

// The file that was read is replaced whole by the format's bytes.
template <BytesWriter bytes>
void Replace(const CallerInfo& caller, int place, const LocalTime&,
             const WriteBackSession& session) {
  if (caller.Extras.Path.empty()) {
    throw DoorFailure(kErrBadFileName, place, "no drop file was read");
  }
  ReplaceFile(caller.Extras.Path, bytes(caller, session), place);
}

void WritePcboard(const CallerInfo& caller, int, const LocalTime& now,
                  const WriteBackSession& session) {
  WritePcboardFiles(caller, now, session);
}

void NothingGoesBack(const CallerInfo&, int, const LocalTime&, const WriteBackSession&) {}

using enum SysopRule;
using enum ColorRule;

// GTUSER.BBS names no port or node: the configuration gives them on two more lines. No path
// names 5, and it has nothing to write back.
// clang-format off
constexpr DropFormat kFormats[] = {
//   type          tail            place  kit  reader                          writer                     handle  pcb    low  high        log-off         sysop            colour
    {kPcboardSys,  "PCBOARD.SYS",  50,    4,   ReadPcboard,                    WritePcboard,              false,  true,  0,   kByteLevel, kLogoffDefault, kSysopField,     kColorAsRead},
    {kUsersSys,    "USERS.SYS",    0,     4,   ReadPcboard,                    WritePcboard,              false,  true,  0,   kByteLevel, kLogoffDefault, kSysopField,     kColorAsRead},
    {kDoorSys,     "DOOR.SYS",     30,    4,   ReadBytes<ParseDoorSys>,        Replace<DoorSysBytes>,     true,   false, 0,   kWordLevel, kLogoffDefault, kUserRecordZero, kColorAsRead},
    {kCallinfoBbs, "CALLINFO.BBS", 20,    4,   ReadTimeless<ParseCallinfoBbs>, Replace<CallinfoBbsBytes>, false,  false, 0,   kWordLevel, kLogoffOne,     kSysopField,     kColorAsRead},
    {5,            "",             0,     4,   nullptr,                        NothingGoesBack,           false,  false, 0,   kWordLevel, kLogoffDefault, kSysopField,     kColorAsRead},
    {kDorinfoDef,  "",             40,    4,   ReadDorinfo,                    Replace<DorinfoDefBytes>,  false,  false, 0,   kWordLevel, kLogoffDefault, kSysopField,     kColorAsRead},
    {kSfdoorsDat,  "SFDOORS.DAT",  120,   4,   ReadBytes<ParseSfdoorsDat>,     Replace<SfdoorsDatBytes>,  false,  false, 0,   kWordLevel, kLogoffDefault, kSysopField,     kColorAsRead},
    {kUserinfoDat, "USERINFO.DAT", 75,    4,   ReadUserinfoPair,               Replace<UserinfoDatBytes>, false,  false, 0,   kWordLevel, kLogoffOne,     kSysopField,     kColorAsRead},
    {kGtuserBbs,   "GTUSER.BBS",   45,    6,   ReadBytes<ParseGtuserBbs>,      NothingGoesBack,           false,  false, 0,   kWordLevel, kLogoffDefault, kSysopField,     kColorAsRead},
    {kTribbsSys,   "TRIBBS.SYS",   73,    4,   ReadBytes<ParseTribbsSys>,      Replace<TribbsSysBytes>,   false,  false, 0,   kWordLevel, kLogoffDefault, kSysopField,     kColorAlwaysOn},
    {kDoor32Sys,   "DOOR32.SYS",   32,    4,   ReadBytes<ParseDoor32Sys>,      NothingGoesBack,           true,   false, 0,   kWordLevel, kLogoffDefault, kSysopField,     kColorAsRead},
};
// clang-format on

// A session without a drop file (or with a number no format has).
constexpr DropFormat kNoFormat{.type = kDropNone,
                               .tail = "",
                               .place = 0,
                               .kit_lines = 4,
                               .read = nullptr,
                               .write = nullptr,
                               .names_handle = false,
                               .pcboard = false,
                               .lowest_level = 0,
                               .highest_level = kWordLevel,
                               .logoff_exit_code = kLogoffDefault,
                               .sysop = kSysopField,
                               .color = kColorAsRead};

}  // namespace

std::span<const DropFormat> DropFormats() { return kFormats; }

const DropFormat& DropFormatOf(std::int16_t drop_file_type) {
  for (const DropFormat& f : kFormats) {
    if (f.type == drop_file_type) return f;
  }
  return kNoFormat;
}

bool SysopByFormat(const CallerInfo& caller) {
  if (DropFormatOf(caller.DropFileType).sysop != kUserRecordZero) return false;
  constexpr std::size_t kUserRecordLine = 26;
  return caller.UserRecordNumber == 0 && caller.Extras.Lines.size() >= kUserRecordLine &&
         !caller.Extras.Lines[kUserRecordLine - 1].empty();
}

}  // namespace gramble
