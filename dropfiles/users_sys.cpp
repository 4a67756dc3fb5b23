// USERS.SYS: the caller's user record in the layout PCBoard writes for doors, 258 bytes, or
// 285 with the caller's alias; and PCBoard's day numbers, which its date fields hold.
#include <algorithm>
#include <span>

#include "base/door_error.h"
#include "base/fixed_record.h"
#include "base/numbers.h"
#include "base/text.h"
#include "dropfiles/pcboard.h"
#include "dropfiles/text_drop_file.h"

namespace gramble {
namespace {

constexpr Int16Field kVersion{0};
constexpr BytesField kDoorFlag{39, 1};
constexpr TextField kName{40, 26};
constexpr TextField kCity{66, 25};
constexpr TextField kPassword{91, 13};
constexpr TextField kDataPhone{104, 14};
constexpr TextField kVoicePhone{118, 14};
constexpr Int16Field kLastCallDay{132};
constexpr TextField kLastCallTime{134, 6};
constexpr BytesField kExpert{140, 1};
constexpr TextField kProtocol{141, 1};
constexpr Int16Field kSecurity{145};
constexpr Int16Field kTimesOn{147};
constexpr BytesField kPageLength{149, 1};
constexpr Int16Field kUploads{150};
constexpr Int16Field kDownloads{152};
constexpr TextField kComment{158, 31};
constexpr Int16Field kElapsed{220};
constexpr Int16Field kExpirationDay{222};
constexpr BytesField kAliasFlag{258, 1};  // layout B
constexpr TextField kAlias{259, 26};      // layout B
static_assert(kExpirationDay.end() <= kUsersSysSizeA && kAlias.end() == kUsersSysSizeB);

constexpr int kLayoutBVersion = 1500;

// Days before each month, January first.
constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool LayoutB(std::string_view bytes) {
  if (bytes.size() == kUsersSysSizeA) return false;
  if (bytes.size() == kUsersSysSizeB) return true;
  return bytes.size() >= kVersion.end() && RecordReader(bytes).Get(kVersion) >= kLayoutBVersion;
}

int TwoDigitNumber(std::string_view text, std::size_t from) {
  return static_cast<int>(LeadingNumber(Slice(text, from, 2)));
}

}  // namespace

std::uint16_t PcbDayNumber(int year, int month, int day) {
  std::int64_t n = (static_cast<std::int64_t>(year) * 36525 - 69397500) / 100 + day;
  if (month >= 2 && month <= 12) n += kDaysBefore[month - 1];
  return static_cast<std::uint16_t>(n);
}

std::uint16_t PcbDayNumber(std::string_view yymmdd) {
  // A blank, NUL or all-zero date is no date: a user without an expiry must not come back
  // expired on 1999-12-31.
  const std::string date = DenulledTrim(yymmdd);
  if (date.find_first_not_of('0') == std::string::npos) return 0;
  const int yy = TwoDigitNumber(yymmdd, 0);
  // Two-digit years wrap at 1980, where PCBoard's dates begin.
  const int year = yy < 80 ? 2000 + yy : 1900 + yy;
  return PcbDayNumber(year, TwoDigitNumber(yymmdd, 2), TwoDigitNumber(yymmdd, 4));
}

void ParseUsersSys(std::string_view bytes, CallerInfo& caller) {
  const bool b = LayoutB(bytes);
  if (bytes.size() < (b ? kUsersSysSizeB : kUsersSysSizeA)) {
    throw DoorFailure(kErrInputPastEnd, 0, "USERS.SYS is shorter than its record");
  }
  CallerInfo& c = caller;
  const RecordReader in(bytes);
  c.UsersSysVersion = in.Get(kVersion);
  c.FullName = DenulledTrim(in.Get(kName));
  c.City = DenulledTrim(in.Get(kCity));
  c.Password = DenulledTrim(in.Get(kPassword));
  // The phones go into the user file's blank-padded fields: their NUL padding must not.
  c.DataPhone = DenulledTrim(in.Get(kDataPhone));
  c.HomePhone = DenulledTrim(in.Get(kVoicePhone));
  c.ExpertMode.assign(1, in.Get(kExpert)[0] == 1 ? 'Y' : 'N');
  c.Protocol = TrimTrailingBlanks(in.Get(kProtocol));
  c.SecurityLevel = in.Get(kSecurity);
  c.TimesOn = in.Get(kTimesOn);
  c.PageLength = static_cast<unsigned char>(in.Get(kPageLength)[0]);
  c.Uploads = in.Get(kUploads);
  c.Downloads = in.Get(kDownloads);
  c.Comment = DenulledTrim(in.Get(kComment));
  c.Alias = b && in.Get(kAliasFlag)[0] != '0' ? DenulledTrim(in.Get(kAlias)) : "";
}

std::string UsersSysBytes(const CallerInfo& caller, const LocalTime& now,
                          const WriteBackSession& session) {
  const CallerInfo& c = caller;
  std::string bytes = c.Extras.Pcboard.UsersSys;
  const bool b = LayoutB(bytes);
  bytes.resize(std::max(bytes.size(), b ? kUsersSysSizeB : kUsersSysSizeA), '\0');
  RecordWriter out(std::span<char>(bytes.data(), bytes.size()));
  const std::int16_t elapsed = RecordReader(bytes).Get(kElapsed);

  out.Put(kDoorFlag, std::string(1, '\1'));
  if (session.LogoffRequested) {
    out.Put(kLastCallDay, static_cast<std::int16_t>(PcbDayNumber(now.year, now.month, now.day)));
  }
  out.Put(kLastCallTime, HoursMinutesText(now) + " ");
  out.Put(kProtocol, c.Protocol);
  out.Put(kSecurity, static_cast<std::int16_t>(c.SecurityLevel));
  out.Put(kPageLength, std::string(1, static_cast<char>(c.PageLength)));
  out.Put(kUploads, static_cast<std::int16_t>(c.Uploads));
  out.Put(kDownloads, static_cast<std::int16_t>(c.Downloads));
  std::int64_t minutes = elapsed + session.SysopTimeAdjustment;
  if (session.LogoffRequested) minutes += c.MinutesUsed;
  out.Put(kElapsed, static_cast<std::int16_t>(minutes));
  // The expiration date comes from the user file; without one the day stays as PCBoard wrote it.
  if (c.Extras.Pcboard.UserRecordRead) {
    out.Put(kExpirationDay, static_cast<std::int16_t>(PcbDayNumber(c.ExpirationDate)));
  }
  if (b) out.Put(kAlias, c.Alias);
  return bytes;
}

}  // namespace gramble
