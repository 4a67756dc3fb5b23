// The PCBoard files the door reaches through PCBOARD.DAT: the configuration itself, the
// caller's record in the user file and the lines a Goodbye adds to the caller log.
#include <algorithm>
#include <span>
#include <tuple>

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

// MM-DD-YY as the caller record keeps it, the user record's YYMMDD...
std::string DashedDate(const std::string& yymmdd) {
  return yymmdd.substr(2, 2) + "-" + yymmdd.substr(4, 2) + "-" + yymmdd.substr(0, 2);
}

// ...and back.
std::string YymmddDate(const std::string& d) {
  return Slice(d, 6, 2) + Slice(d, 0, 2) + Slice(d, 3, 2);
}

std::string BlanksTrimmed(const std::string& text) { return TrimBlanks(text); }

std::string_view AsIs(const std::string& text) { return text; }

unsigned char ByteValue(const std::string& byte) { return static_cast<unsigned char>(byte[0]); }

std::string ByteText(std::int64_t value) { return std::string(1, static_cast<char>(value)); }

using C = CallerInfo;

// The user record's fields in both directions: the dates are read for every drop file, the rest
// only when the caller's record comes from the user file alone. Only the padding goes from the
// fields read Trimmed, so they go back as they were.
constexpr auto kDateFields = std::tuple{Coded(&C::LastCallDate, kLastCall, DashedDate, YymmddDate),
                                        Trimmed(&C::LastNewFilesDate, kLastNewFiles),
                                        Trimmed(&C::ExpirationDate, kExpiration)};

constexpr auto kCallerFields = std::tuple{Coded(&C::City, kCity, BlanksTrimmed, AsIs),
                                          Coded(&C::DataPhone, kDataPhone, BlanksTrimmed, AsIs),
                                          Coded(&C::HomePhone, kVoicePhone, BlanksTrimmed, AsIs),
                                          Trimmed(&C::ExpertMode, kExpert),
                                          Trimmed(&C::Protocol, kProtocol),
                                          Coded(&C::SecurityLevel, kSecurity, ByteValue, ByteText),
                                          Bound(&C::TimesOn, kTimesOn),
                                          Coded(&C::PageLength, kPageLength, ByteValue, ByteText),
                                          Bound(&C::Uploads, kUploads),
                                          Bound(&C::Downloads, kDownloads),
                                          Trimmed(&C::Comment, kComment)};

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
  const RecordReader in(record);
  GetFields(in, caller, kDateFields);
  if (all_fields) GetFields(in, caller, kCallerFields);
}

void CheckByteFields(const CallerInfo& caller, int place) {
  auto fits = [](std::int64_t v) { return v >= 0 && v <= 255; };
  if (!fits(caller.SecurityLevel) || !fits(caller.PageLength)) {
    throw DoorFailure(kErrIllegalFunctionCall, place,
                      "security level or page length does not fit the user record");
  }
}

void PatchUserRecord(std::string& record, const CallerInfo& caller) {
  RecordWriter out(std::span<char>(record.data(), record.size()));
  PutFields(out, caller, kCallerFields);
  PutFields(out, caller, kDateFields);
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
