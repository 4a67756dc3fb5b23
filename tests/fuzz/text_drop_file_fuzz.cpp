// Feeds arbitrary bytes to each text drop-file reader and writes back what it read: no reader
// may crash or read past a line, the only failure a file's content may cause is an overflow,
// what the writer writes must read again, and whatever followed the format's lines must go
// back unchanged, in the file's own line end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/door_error.h"
#include "dropfiles/text_drop_file.h"

namespace {

using namespace gramble;

constexpr LocalTime kNow{2026, 3, 4, 9, 7, 0};
constexpr int kFormats = 8;
// The formats that are never written back come last.
constexpr int kGtuser = 6;  // then DOOR32.SYS

void Parse(int format, std::string_view bytes, CallerInfo& c) {
  switch (format) {
    case 0:
      ParseDoorSys(bytes, kNow, c);
      break;
    case 1:
      ParseCallinfoBbs(bytes, c);
      break;
    case 2:
      ParseDorinfoDef(bytes, "DORINFO7.DEF", kNow, c);
      break;
    case 3:
      ParseSfdoorsDat(bytes, kNow, c);
      break;
    case 4:
      ParseUserinfoDat(bytes, c);
      break;
    case 5:
      ParseTribbsSys(bytes, kNow, c);
      break;
    case kGtuser:
      ParseGtuserBbs(bytes, kNow, c);
      break;
    default:  // DOOR32.SYS
      ParseDoor32Sys(bytes, kNow, c);
      // A descriptor line is a descriptor number or none at all.
      if (c.LineDescriptor < -1) __builtin_trap();
      break;
  }
}

std::string Write(int format, const CallerInfo& c) {
  const WriteBackSession session{.LogoffRequested = true, .SysopName = "John Sysop"};
  switch (format) {
    case 0:
      return DoorSysBytes(c, session);
    case 1:
      return CallinfoBbsBytes(c, session);
    case 2:
      return DorinfoDefBytes(c, session);
    case 3:
      return SfdoorsDatBytes(c, session);
    case 4:
      return UserinfoDatBytes(c, session);
    default:
      return TribbsSysBytes(c, session);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int format = data[0] % kFormats;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  CallerInfo first;
  try {
    Parse(format, bytes, first);
  } catch (const DoorFailure& failure) {
    if (failure.Number() != kErrOverflow) __builtin_trap();
    return 0;
  }
  if (format >= kGtuser) return 0;  // never written back

  first.TimeLeft = first.TimeLeftAtEntry;
  const std::string written = Write(format, first);
  CallerInfo second;
  try {
    Parse(format, written, second);
  } catch (const DoorFailure&) {
    __builtin_trap();  // the door could not read what it wrote
  }
  if (second.Extras.Rest != first.Extras.Rest) __builtin_trap();
  if (second.Extras.LineEnd != first.Extras.LineEnd) __builtin_trap();
  return 0;
}
