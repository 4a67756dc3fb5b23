// PCBOARD.SYS: the node's 128-byte record of the switches, the connection and the caller.
// Newer BBS versions write a longer file; the bytes past the record go back as read.
#include <algorithm>
#include <cstdio>
#include <span>

#include "base/fixed_record.h"
#include "base/text.h"
#include "dropfiles/pcboard.h"

namespace gramble {
namespace {

struct Switch {
  TextField field;  // "-1" on, " 0" off
  bool CallerInfo::*member;
};

constexpr Switch kSwitches[] = {
    {{0, 2}, &CallerInfo::LocalDisplay},
    {{2, 2}, &CallerInfo::PrinterToggle},
    {{4, 2}, &CallerInfo::PageBell},
    {{6, 2}, &CallerInfo::CallerAlarm},
};
constexpr TextField kSysopFlag{8, 1};
constexpr TextField kErrorCorrected{9, 2};
constexpr TextField kGraphics{11, 1};
constexpr TextField kPortSpeed{13, 5};
constexpr TextField kConnectSpeed{18, 5};
constexpr Int16Field kUserRecord{23};
constexpr TextField kFirstName{25, 15};
constexpr TextField kPassword{40, 12};
constexpr Int16Field kLogonMinute{52};
constexpr Int16Field kMinutesUsed{54};
constexpr TextField kLogonTime{56, 5};
constexpr TextField kFullName{84, 25};
constexpr Int16Field kMinutesLeft{109};
constexpr BytesField kNode{111, 1};
constexpr BytesField kPort{125, 1};
static_assert(kPort.end() <= kPcboardSysSize);

std::string SwitchText(bool on) { return on ? "-1" : " 0"; }

}  // namespace

std::string DenulledTrim(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\0', ' ');
  return TrimBlanks(out);
}

void ParsePcboardSys(std::string_view record, bool with_caller, CallerInfo& caller) {
  CallerInfo& c = caller;
  const RecordReader in(record);
  for (const Switch& s : kSwitches) c.*s.member = in.Get(s.field) == "-1";
  c.PcbSysopFlag = DenulledTrim(in.Get(kSysopFlag));
  c.ErrorCorrected = in.Get(kErrorCorrected) == "-1";
  const bool graphics = in.Get(kGraphics) == "Y";
  c.GraphicsText.assign(1, graphics ? 'Y' : 'N');
  c.ColorOn = graphics;
  c.LockedSpeed = DenulledTrim(in.Get(kPortSpeed));
  c.ConnectSpeed = UpperAscii(DenulledTrim(in.Get(kConnectSpeed)));
  c.IsLocal = c.ConnectSpeed == "LOCAL";
  c.UserRecordNumber = in.Get(kUserRecord);
  c.IsSysop = c.UserRecordNumber == 1;
  c.FirstName = DenulledTrim(in.Get(kFirstName));
  if (with_caller) {
    c.Password = DenulledTrim(in.Get(kPassword));
    c.MinutesUsed = in.Get(kMinutesUsed);
    c.FullName = DenulledTrim(in.Get(kFullName));
  }
  c.LogonMinute = in.Get(kLogonMinute);
  c.LogonTimeText = DenulledTrim(in.Get(kLogonTime));
  c.TimeLeftAtEntry = in.Get(kMinutesLeft);
  c.NodeNumber = static_cast<unsigned char>(in.Get(kNode)[0]);
  const char port = in.Get(kPort)[0];
  c.PortNumber = port >= '0' && port <= '9' ? port - '0' : 0;
}

std::string PcboardSysBytes(const CallerInfo& caller, const WriteBackSession& session) {
  std::string bytes = caller.Extras.Pcboard.PcboardSys;
  if (bytes.size() < kPcboardSysSize) bytes.resize(kPcboardSysSize, ' ');
  // After a Goodbye PCBoard finds no caller in the record and takes the caller as logged off.
  if (session.LogoffRequested) std::fill_n(bytes.begin(), kPcboardSysSize, ' ');
  RecordWriter out(std::span<char>(bytes.data(), kPcboardSysSize));
  for (const Switch& s : kSwitches) out.Put(s.field, SwitchText(caller.*s.member));
  out.Put(kSysopFlag, caller.PcbSysopFlag.empty() ? " " : caller.PcbSysopFlag);
  if (!session.LogoffRequested) {
    out.Put(kGraphics, caller.GraphicsText);
    out.Put(kMinutesUsed, static_cast<std::int16_t>(caller.MinutesUsed));
    out.Put(kMinutesLeft, static_cast<std::int16_t>(caller.TimeLeft));
  }
  return bytes;
}

}  // namespace gramble
