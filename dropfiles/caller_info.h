// The caller and session data a BBS hands the door through its drop file, kept current during
// the call and written back at its end. A field a format does not give stays empty or 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gramble {

// Drop-file formats, as recorded in CallerInfo::DropFileType (5 is never produced).
enum DropFileKind : std::int16_t {
  kDropNone = 0,
  kPcboardSys = 1,
  kUsersSys = 2,
  kDoorSys = 3,
  kCallinfoBbs = 4,
  kDorinfoDef = 6,
  kSfdoorsDat = 7,
  kUserinfoDat = 8,
  kGtuserBbs = 9,
  kTribbsSys = 10,
};

// What a reader keeps only so that the writer can put it back unchanged.
struct DropFileExtras {
  // Text formats: the file's lines by position (line n at index n-1).
  std::vector<std::string> lines;
  // Binary formats: the raw records as read.
  std::vector<std::string> records;
};

struct CallerInfo {
  std::int16_t DropFileType = 0;
  std::string FullName;
  std::string FirstName;
  std::string LastName;
  std::string Alias;
  std::string City;
  std::string Password;  // kept only to be written back; never shown or logged
  std::string HomePhone;
  std::string DataPhone;
  std::string BirthDate;
  std::int16_t UserRecordNumber = 0;
  std::int16_t IsSysop = 0;
  std::int32_t SecurityLevel = 0;
  std::int16_t TimesOn = 0;
  std::string LastCallDate;
  std::int32_t Uploads = 0;
  std::int32_t Downloads = 0;
  std::string ExpertMode;
  std::string Protocol;
  std::int16_t PageLength = 0;
  std::string Comment;
  std::string ExpirationDate;
  std::string LastNewFilesDate;
  std::string BbsName;
  std::string ConnectSpeed;
  std::string LockedSpeed;
  std::string ComPortName;
  std::int16_t PortNumber = 0;
  std::int16_t IsLocal = 0;
  std::int16_t ErrorCorrected = 0;
  std::int16_t NodeNumber = 0;
  std::int16_t TimeLeftAtEntry = 0;
  std::int16_t TimeLeft = 0;
  std::int16_t MinutesUsed = 0;
  std::string LogonTimeText;
  std::int16_t LogonMinute = 0;
  std::string GraphicsText;
  std::int16_t ColorOn = 0;
  std::int16_t AnsiGraphics = 0;
  std::int16_t LocalDisplay = 0;
  std::int16_t PrinterToggle = 0;
  std::int16_t PageBell = 0;
  std::int16_t CallerAlarm = 0;
  std::int16_t UseRecordLocking = 0;
  std::string PcbSysopFlag;
  DropFileExtras Extras;
};

}  // namespace gramble
