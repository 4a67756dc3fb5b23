// Feeds arbitrary bytes to PCBoard's layouts: the node record, a user record, USERS.SYS and
// PCBOARD.DAT. Nothing may read past its record; each writer keeps the length and the bytes
// it does not own, and what it writes reads back as the values it was given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/door_error.h"
#include "dropfiles/pcboard.h"

namespace {

using namespace gramble;

constexpr LocalTime kNow{2026, 3, 4, 9, 7, 0};
constexpr std::size_t kNodeBytes = 144;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void NodeRecord(std::string node, bool with_caller, const WriteBackSession& session) {
  if (node.size() < kPcboardSysSize) node.resize(kPcboardSysSize, ' ');
  CallerInfo c;
  ParsePcboardSys(std::string_view(node).substr(0, kPcboardSysSize), with_caller, c);
  c.Extras.Pcboard.PcboardSys = node;
  c.TimeLeft = c.TimeLeftAtEntry;
  const std::string written = PcboardSysBytes(c, session);
  Check(written.size() == node.size());
  Check(written.substr(kPcboardSysSize) == node.substr(kPcboardSysSize));
  CallerInfo again;
  ParsePcboardSys(std::string_view(written).substr(0, kPcboardSysSize), true, again);
  Check(again.LocalDisplay == c.LocalDisplay && again.CallerAlarm == c.CallerAlarm);
  Check(again.PcbSysopFlag == c.PcbSysopFlag);
  if (!session.LogoffRequested) {
    Check(again.GraphicsText == c.GraphicsText && again.TimeLeftAtEntry == c.TimeLeft);
  }
}

void UserRecord(const std::string& record) {
  CallerInfo c;
  ParseUserRecord(record, true, c);
  try {
    CheckByteFields(c, 50);
  } catch (const DoorFailure&) {
    __builtin_trap();  // every value read from a byte fits it again
  }
  std::string patched = record;
  PatchUserRecord(patched, c);
  Check(patched.size() == record.size());
  CallerInfo again;
  ParseUserRecord(patched, true, again);
  Check(again.City == c.City && again.HomePhone == c.HomePhone && again.Comment == c.Comment);
  Check(again.LastCallDate == c.LastCallDate && again.ExpirationDate == c.ExpirationDate);
  Check(again.SecurityLevel == c.SecurityLevel && again.TimesOn == c.TimesOn);
  Check(again.Uploads == c.Uploads && again.Downloads == c.Downloads);
}

void UsersSys(const std::string& bytes, const WriteBackSession& session) {
  CallerInfo c;
  try {
    ParseUsersSys(bytes, c);
  } catch (const DoorFailure& failure) {
    Check(failure.Number() == kErrInputPastEnd && bytes.size() < kUsersSysSizeB);
    return;
  }
  c.Extras.Pcboard.UsersSys = bytes;
  const std::string written = UsersSysBytes(c, kNow, session);
  Check(written.size() == bytes.size());
  CallerInfo again;
  ParseUsersSys(written, again);
  Check(again.FullName == c.FullName && again.Protocol == c.Protocol);
  Check(again.SecurityLevel == c.SecurityLevel && again.PageLength == c.PageLength);
  Check(again.Alias == c.Alias);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const WriteBackSession session{.LogoffRequested = (flags & 1) != 0,
                                 .SysopTimeAdjustment = static_cast<std::int8_t>(data[1]),
                                 .DoorName = "GRAMBLE"};
  const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  switch (flags >> 1 & 3) {
    case 0:
      NodeRecord(input.substr(0, kNodeBytes), (flags & 8) != 0, session);
      break;
    case 1:
      if (input.size() >= kUserRecordSize) UserRecord(input.substr(0, kUserRecordSize));
      break;
    case 2:
      UsersSys(input, session);
      break;
    default: {
      const PcboardDat dat = ParsePcboardDat(input);
      Check(dat.UsersFilePath.find('\\') == std::string::npos);
      CallerInfo c;
      c.FullName = input.substr(0, 80);
      Check(CallerLogRecords(c, kNow, session).size() == 4 * kCallerLogRecordSize);
      break;
    }
  }
  return 0;
}
