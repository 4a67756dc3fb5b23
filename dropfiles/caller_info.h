// The caller and session data a BBS hands the door through its drop file, kept current during
// the call and written back at its end. A field a format does not give stays empty or 0.
#pragma once

#include <cstddef>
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
  kDoor32Sys = 11,
};

// How a DOOR32.SYS hands the caller over (CallerInfo::ConnectionType).
enum ConnectionKind : std::int16_t {
  kConnectionLocal = 0,
  kConnectionSerial = 1,  // an open serial device, inherited
  kConnectionTelnet = 2,  // a connected telnet socket, inherited
};

// PCBoard's own files beside PCBOARD.SYS and USERS.SYS, as the reader found them. A path is
// empty when that file is not there; nothing is then read from it or written to it.
struct PcboardFiles {
  std::string PcboardSysPath;
  std::string PcboardSys;       // the whole file as read: the 128-byte record and whatever follows
  std::string UsersSys;         // the whole USERS.SYS as read (USERS.SYS sessions only)
  std::string UsersFilePath;    // PCBoard's user file, when PCBOARD.DAT names one that exists
  std::string CallerLogPath;    // the caller log's base path (PCBOARD.DAT line 30)
  bool UserRecordRead = false;  // the caller's record was found in the user file
};

// What a reader keeps only so that the writer can put it back unchanged.
struct DropFileExtras {
  // The file that was read (after a letter-case fallback); it is the one written back.
  std::string Path;
  // Text formats, line n at index n-1, up to the format's last line (missing lines empty):
  // as the format's table reads them (trimmed, except where the format takes lines as read)...
  std::vector<std::string> Lines;
  // ...and byte for byte, for the kept text lines the writer puts back.
  std::vector<std::string> RawLines;
  std::size_t LinesInFile = 0;   // how many of those lines the file had
  std::string LineEnd = "\r\n";  // the file's first line end; CR LF when it had none
  bool LastLineUnended = false;  // the file's last line had no line end
  // The bytes after the format's last line, that line's own end first; written back unchanged.
  std::string Rest;
  // The port, not the speed text, made the session local; the speed line then goes back as read.
  bool PortMadeLocal = false;
  PcboardFiles Pcboard;
};

// Numbers read from a drop file are held wider than their file field (16 bits in 32, 32 in
// 64), so a value the BBS wrote past the field's range goes back exactly as it came. A yes/no
// is a bool here, whatever each format writes for it (Y/N, -1/0, TRUE/FALSE, COLOR/MONO):
// each format's reader and writer convert.
struct CallerInfo {
  std::int16_t DropFileType = 0;
  std::string FullName;
  std::string FirstName;
  std::string LastName;
  std::string Alias;
  std::string City;
  std::string Password;  // kept only to be written back; never shown, logged or copied
  std::string HomePhone;
  std::string DataPhone;
  std::string BirthDate;
  std::int32_t UserRecordNumber = 0;
  bool IsSysop = false;
  std::int64_t SecurityLevel = 0;
  std::int32_t TimesOn = 0;
  std::string LastCallDate;
  std::int64_t Uploads = 0;
  std::int64_t Downloads = 0;
  std::string ExpertMode;
  std::string Protocol;
  std::int32_t PageLength = 0;
  std::string Comment;
  std::string ExpirationDate;
  std::string LastNewFilesDate;
  std::string BbsName;
  std::string ConnectSpeed;
  std::string LockedSpeed;
  std::string ComPortName;
  std::int32_t PortNumber = 0;
  bool IsLocal = false;
  // The caller is on the door's standard input and output (DOOR.SYS port "COM0:STDIO"), as
  // with "/FD": a remote caller, though there is no port number.
  bool UseStdio = false;
  // DOOR32.SYS: the caller is on a descriptor the door inherited from the BBS (ConnectionType
  // serial or telnet). LineDescriptor is -1 when the file's line is not a descriptor number.
  std::int16_t ConnectionType = kConnectionLocal;
  std::int32_t LineDescriptor = 0;
  bool ErrorCorrected = false;
  std::int32_t NodeNumber = 0;
  std::int32_t TimeLeftAtEntry = 0;
  std::int32_t TimeLeft = 0;
  std::int32_t MinutesUsed = 0;
  std::string LogonTimeText;
  std::int32_t LogonMinute = 0;
  std::string GraphicsText;
  bool ColorOn = false;
  bool AnsiGraphics = false;
  bool LocalDisplay = false;
  bool PrinterToggle = false;
  bool PageBell = false;
  bool CallerAlarm = false;
  bool UseRecordLocking = false;
  std::string PcbSysopFlag;
  std::int16_t UsersSysVersion = 0;
  DropFileExtras Extras;
};

// The caller's line is a descriptor inherited from the BBS, not a port the door opens.
inline bool OnInheritedLine(const CallerInfo& c) {
  return c.DropFileType == kDoor32Sys &&
         (c.ConnectionType == kConnectionSerial || c.ConnectionType == kConnectionTelnet);
}

}  // namespace gramble
