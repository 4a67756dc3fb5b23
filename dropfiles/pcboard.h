// PCBoard's files: the node record PCBOARD.SYS, the door-oriented user record USERS.SYS, the
// configuration PCBOARD.DAT, the user file of 400-byte records and the caller log of 64-byte
// lines. The layouts work on bytes; pcboard.cpp finds, reads and writes the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/local_time.h"
#include "dropfiles/caller_info.h"
#include "dropfiles/drop_file.h"

namespace gramble {

constexpr std::size_t kPcboardSysSize = 128;
constexpr std::size_t kUserRecordSize = 400;
constexpr std::size_t kUsersSysSizeA = 258;
constexpr std::size_t kUsersSysSizeB = 285;
constexpr std::size_t kCallerLogRecordSize = 64;

// NUL bytes read as blanks, then leading and trailing blanks removed.
std::string DenulledTrim(std::string_view text);

// PCBOARD.SYS's record (its first 128 bytes) into caller; with_caller also takes the password,
// minutes used and full name, which a USERS.SYS session takes from USERS.SYS.
void ParsePcboardSys(std::string_view record, bool with_caller, CallerInfo& caller);
// The whole PCBOARD.SYS as written back: the kept file with the session's switches and times,
// or after a Goodbye a record without a caller; every byte past the record as read.
std::string PcboardSysBytes(const CallerInfo& caller, const WriteBackSession& session);

struct PcboardDat {
  std::string UsersFilePath;      // line 29
  std::string CallerLogPath;      // line 30
  bool UseRecordLocking = false;  // line 90 is -1
};
// The lines of PCBOARD.DAT the door uses; DOS backslashes become directory separators.
PcboardDat ParsePcboardDat(std::string_view bytes);

// The user record's fields into caller: all of them, or only its three dates.
void ParseUserRecord(std::string_view record, bool all_fields, CallerInfo& caller);
// The writer's fields of caller patched into a user record; the other bytes stay.
void PatchUserRecord(std::string& record, const CallerInfo& caller);
// Throws error 5 at place when a value cannot go into its one-byte field.
void CheckByteFields(const CallerInfo& caller, int place);

// USERS.SYS: layout B (with the alias) for a 285-byte file, layout A for a 258-byte one, and
// by the version word (1500 or more is B) for any other length. Error 62 when it is shorter
// than its layout.
void ParseUsersSys(std::string_view bytes, CallerInfo& caller);
std::string UsersSysBytes(const CallerInfo& caller, const LocalTime& now,
                          const WriteBackSession& session);

// The four caller-log records a Goodbye appends, each 62 characters and CR LF.
std::string CallerLogRecords(const CallerInfo& caller, const LocalTime& now,
                             const WriteBackSession& session);

// PCBoard's day count (1 January 1900 is 1), in the 16 bits of its fields.
std::uint16_t PcbDayNumber(int year, int month, int day);
// Of a YYMMDD date (years below 80 are 20YY); 0 for no date: blanks, NULs or "000000".
std::uint16_t PcbDayNumber(std::string_view yymmdd);

// The PCBoard files of a session into caller; found_path is the drop file itself. Returns a
// line for the error log for each file PCBOARD.DAT names that is not there.
std::vector<std::string> ReadPcboardFiles(const std::string& found_path, CallerInfo& caller);
// Writes them back: the user record, PCBOARD.SYS, the caller log after a Goodbye, USERS.SYS.
void WritePcboardFiles(const CallerInfo& caller, const LocalTime& now,
                       const WriteBackSession& session);

}  // namespace gramble
