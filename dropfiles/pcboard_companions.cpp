// The PCBoard files the door reaches through PCBOARD.DAT: the configuration itself, the
// caller's record in the user file and the lines a Goodbye adds to the caller log.
#include <algorithm>
#include <span>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/fixed_record.h"
#include "base/text.h"
#include "dropfiles/pcboard.h"
#include "dropfiles/text_drop_file.h"

namespace gramble {
namespace {

constexpr std::size_t kUsersFileLine = 29;
constexpr std::size_t kCallerLogLine = 30;
constexpr std::size_t kRecordLockingLine = 90;
constexpr std::size_t kPcboardDatLines = 119;

// The user record's fields the door reads and writes.
constexpr TextField kCity{25, 24};
constexpr TextField kDataPhone{61, 13};
constexpr TextField kVoicePhone{74, 13};
constexpr TextField kLastCall{87, 6};  // YYMMDD
constexpr TextField kExpert{98, 1};
constexpr TextField kProtocol{99, 1};
constexpr TextField kLastNewFiles{101, 6};
constexpr BytesField kSecurity{107, 1};
constexpr Int16Field kTimesOn{108};
constexpr BytesField kPageLength{110, 1};
constexpr Int16Field kUploads{111};
constexpr Int16Field kDownloads{113};
constexpr TextField kComment{123, 30};
constexpr TextField kExpiration{185, 6};
static_assert(kExpiration.end() <= kUserRecordSize);

constexpr std::size_t kCallerLogText = kCallerLogRecordSize - 2;

std::string DosPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

unsigned char Byte(const RecordReader& in, BytesField field) {
  return static_cast<unsigned char>(in.Get(field)[0]);
}

std::string CallerLogRecord(std::string text) {
  text.resize(kCallerLogText, ' ');
  return text + "\r\n";
}

}  // namespace

PcboardDat ParsePcboardDat(std::string_view bytes) {
  std::vector<std::string> lines = SplitTextLines(bytes);
  lines.resize(std::max(lines.size(), kPcboardDatLines));
  PcboardDat dat;
  dat.UsersFilePath = DosPath(TrimBlanks(lines[kUsersFileLine - 1]));
  dat.CallerLogPath = DosPath(TrimBlanks(lines[kCallerLogLine - 1]));
  dat.UseRecordLocking = TrimBlanks(lines[kRecordLockingLine - 1]) == "-1";
  return dat;
}

void ParseUserRecord(std::string_view record, bool all_fields, CallerInfo& caller) {
  CallerInfo& c = caller;
  const RecordReader in(record);
  const std::string yymmdd = in.Get(kLastCall);
  c.LastCallDate = yymmdd.substr(2, 2) + "-" + yymmdd.substr(4, 2) + "-" + yymmdd.substr(0, 2);
  // Only the padding goes from the fields not read trimmed, so they go back as they were.
  c.LastNewFilesDate = TrimTrailingBlanks(in.Get(kLastNewFiles));
  c.ExpirationDate = TrimTrailingBlanks(in.Get(kExpiration));
  if (!all_fields) return;
  c.City = TrimBlanks(in.Get(kCity));
  c.DataPhone = TrimBlanks(in.Get(kDataPhone));
  c.HomePhone = TrimBlanks(in.Get(kVoicePhone));
  c.ExpertMode = TrimTrailingBlanks(in.Get(kExpert));
  c.Protocol = TrimTrailingBlanks(in.Get(kProtocol));
  c.SecurityLevel = Byte(in, kSecurity);
  c.TimesOn = in.Get(kTimesOn);
  c.PageLength = Byte(in, kPageLength);
  c.Uploads = in.Get(kUploads);
  c.Downloads = in.Get(kDownloads);
  c.Comment = TrimTrailingBlanks(in.Get(kComment));
}

void CheckByteFields(const CallerInfo& caller, int place) {
  auto fits = [](std::int64_t v) { return v >= 0 && v <= 255; };
  if (!fits(caller.SecurityLevel) || !fits(caller.PageLength)) {
    throw DoorFailure(kErrIllegalFunctionCall, place,
                      "security level or page length does not fit the user record");
  }
}

void PatchUserRecord(std::string& record, const CallerInfo& caller) {
  const CallerInfo& c = caller;
  RecordWriter out(std::span<char>(record.data(), record.size()));
  out.Put(kCity, c.City);
  out.Put(kDataPhone, c.DataPhone);
  out.Put(kVoicePhone, c.HomePhone);
  const std::string& d = c.LastCallDate;  // MM-DD-YY
  out.Put(kLastCall, Slice(d, 6, 2) + Slice(d, 0, 2) + Slice(d, 3, 2));
  out.Put(kExpert, c.ExpertMode);
  out.Put(kProtocol, c.Protocol);
  out.Put(kLastNewFiles, c.LastNewFilesDate);
  out.Put(kSecurity, std::string(1, static_cast<char>(c.SecurityLevel)));
  out.Put(kTimesOn, static_cast<std::int16_t>(c.TimesOn));
  out.Put(kPageLength, std::string(1, static_cast<char>(c.PageLength)));
  out.Put(kUploads, static_cast<std::int16_t>(c.Uploads));
  out.Put(kDownloads, static_cast<std::int16_t>(c.Downloads));
  out.Put(kComment, c.Comment);
  out.Put(kExpiration, c.ExpirationDate);
}

std::string CallerLogRecords(const CallerInfo& caller, const LocalTime& now,
                             const WriteBackSession& session) {
  return CallerLogRecord("      Logged off from (" + session.DoorName + ")") +
         CallerLogRecord("      Minutes Used:" + BlankNumberText(caller.MinutesUsed)) +
         CallerLogRecord(DateText(now.Day()) + " (" + HoursMinutesText(now) + ") (" +
                         DecimalText(caller.NodeNumber) + ") " + TrimBlanks(caller.FullName) +
                         " Off Normally") +
         CallerLogRecord(std::string(kCallerLogText, '*'));
}

}  // namespace gramble
