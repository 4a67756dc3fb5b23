// The BBS's drop file: which format a path names, reading it into the caller record at session
// start and writing the caller back into it at session end. Failures are DoorFailure with the
// kit's error number and the format's place code (53 for a missing file); a file is replaced
// whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/door_error.h"
#include "base/local_time.h"
#include "dropfiles/caller_info.h"

namespace gramble {

// What the writers take from the session besides the caller record.
struct WriteBackSession {
  bool LogoffRequested = false;  // the caller left with Goodbye
  int SysopTimeAdjustment = 0;   // minutes the sysop's keys took away (negative: gave)
  std::string DoorName{};
  std::string SysopName{};  // first name, a blank, last name
};

// A PCBoard node whose files start no session; not an error of the door's table.
class PcboardNoSession : public DoorFailure {
 public:
  enum Reason {
    kNoCaller,              // PCBOARD.SYS has no connect speed: end at once, quietly
    kPcboardSysUnreadable,  // USERS.SYS without a whole PCBOARD.SYS: "Error reading PCBOARD.SYS"
  };
  PcboardNoSession(Reason reason, int number, const std::string& what)
      : DoorFailure(number, 0, what), reason_(reason) {}
  Reason Why() const { return reason_; }

 private:
  Reason reason_;
};

// The format named by the end of the path (compared upper-cased); kDropNone for none.
std::int16_t DropFileTypeFromPath(std::string_view path);

// The place code a format's failures are logged under.
int DropFilePlace(std::int16_t drop_file_type);

// The file to open for path, or its name in another letter case; else DoorFailure(53, place).
std::string CheckDropFileExists(const std::string& path, int place);

// Reads the drop file into caller (empty but for GTUSER.BBS's configured port and node).
// Returns what the reading went on past, one line each for the error log.
std::vector<std::string> ReadDropFile(const std::string& path, const LocalTime& now,
                                      CallerInfo& caller);

// Removes what an earlier session of this node left of its write-back when it was killed
// part-way: the temporary files beside the files WriteDropFile replaces.
void RemoveLeftoverWriteBacks(const CallerInfo& caller);

// Writes caller, TimeLeft and MinutesUsed as given, back into what was read; false: no writer.
bool WriteDropFile(const CallerInfo& caller, const LocalTime& now, const WriteBackSession& session);

}  // namespace gramble
