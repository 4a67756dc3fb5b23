// A PCBoard session's files found, read at its start and written back at its end. PCBOARD.DAT,
// the user file and the caller log are optional: a node without them still runs, and nothing
// is written to a file that was not there. The user record is read again under a lock at the
// end, so that only the door's fields change in a file other nodes share.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/door_error.h"
#include "base/file_locks.h"
#include "base/file_names.h"
#include "base/replace_file.h"
#include "base/unique_fd.h"
#include "dropfiles/pcboard.h"
#include "dropfiles/text_drop_file.h"

namespace gramble {
namespace {

constexpr int kPcboardSysPlace = 50;

int PlaceOf(const CallerInfo& caller) {
  return caller.DropFileType == kPcboardSys ? kPcboardSysPlace : 0;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path is there, or errno says why not.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Waits for a write lock on a byte range (length 0: to the end of the file); a wait that the
// session's end stops throws LockWaitStopped.
bool LockRange(int fd, off_t start, off_t length) {
  return WaitForLock(fd, F_WRLCK, start, length);
}

bool ReadAt(int fd, std::string& bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pread(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAt(int fd, std::string_view bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

off_t RecordOffset(std::int64_t record_number) {
  return static_cast<off_t>(record_number - 1) * static_cast<off_t>(kUserRecordSize);
}

// The caller's record of the user file; error 63 when there is no such record.
std::string ReadUserRecord(const std::string& path, std::int64_t record_number, int place) {
  if (record_number < 1) throw DoorFailure(kErrBadRecordNumber, place, "no user record 0");
  const UniqueFd fd(OpenFileForReading(path));
  if (fd.Get() < 0) ThrowErrno(errno, place, "cannot open the user file " + path);
  std::string record(kUserRecordSize, '\0');
  errno = 0;
  if (!ReadAt(fd.Get(), record, RecordOffset(record_number))) {
    if (errno != 0) ThrowErrno(errno, place, "cannot read the user file " + path);
    throw DoorFailure(kErrBadRecordNumber, place, "the user file has no such record");
  }
  return record;
}

void PatchUserFile(const CallerInfo& caller, int place) {
  const std::string& path = caller.Extras.Pcboard.UsersFilePath;
  const UniqueFd fd(OpenFileForWriting(path, O_RDWR));
  if (fd.Get() < 0) ThrowErrno(errno, place, "cannot open the user file " + path);
  const off_t offset = RecordOffset(caller.UserRecordNumber);
  if (!LockRange(fd.Get(), offset, static_cast<off_t>(kUserRecordSize))) {
    ThrowErrno(errno, place, "cannot lock the user record in " + path);
  }
  std::string record(kUserRecordSize, '\0');
  errno = 0;
  if (!ReadAt(fd.Get(), record, offset)) {
    if (errno != 0) ThrowErrno(errno, place, "cannot read the user file " + path);
    throw DoorFailure(kErrBadRecordNumber, place, "the user record is gone from the user file");
  }
  PatchUserRecord(record, caller);
  if (!WriteAt(fd.Get(), record, offset) || fdatasync(fd.Get()) != 0) {
    ThrowWriteErrno(errno, place, "cannot write the user file " + path);
  }
}

// The node's caller log: the base path with the node number after it.
std::string CallerLogFile(const CallerInfo& caller) {
  std::string path = caller.Extras.Pcboard.CallerLogPath;
  if (caller.NodeNumber > 0) path += std::to_string(caller.NodeNumber);
  return FindFileAnyCase(path);
}

// A file PCBOARD.DAT names that is not there. The session goes on without it, but the sysop
// must hear of it: a DOS path such as C:\PCB\USERS otherwise costs the caller their security
// level without a word.
std::string MissingFileNotice(std::string_view what, const std::string& path, int error) {
  return "PCBOARD.DAT's " + std::string(what) + " " + path +
         " cannot be opened: " + std::strerror(error);
}

void AppendCallerLog(const CallerInfo& caller, const LocalTime& now,
                     const WriteBackSession& session, int place) {
  const std::string path = CallerLogFile(caller);
  if (!Exists(path)) return;
  const UniqueFd fd(OpenFileForWriting(path, O_RDWR));
  if (fd.Get() < 0) ThrowErrno(errno, place, "cannot open the caller log " + path);
  // Other nodes append to the same log.
  if (!LockRange(fd.Get(), 0, 0)) ThrowErrno(errno, place, "cannot lock the caller log " + path);
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) ThrowErrno(errno, place, "cannot read the caller log " + path);
  const auto record = static_cast<off_t>(kCallerLogRecordSize);
  const off_t end = st.st_size / record * record;
  if (!WriteAt(fd.Get(), CallerLogRecords(caller, now, session), end) || fdatasync(fd.Get()) != 0) {
    ThrowWriteErrno(errno, place, "cannot write the caller log " + path);
  }
}

// PCBOARD.DAT: named by PCBDAT, else beside the drop file.
std::string PcboardDatPath(const CallerInfo& caller, const std::string& found_path) {
  const char* named = std::getenv("PCBDAT");
  if (named != nullptr && *named != '\0') {
    std::string path = named;
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return FindFileAnyCase(path);
  }
  if (caller.DropFileType == kPcboardSys) {
    return FindFileAnyCase(found_path.substr(0, found_path.size() - 3) + "DAT");
  }
  return FindFileAnyCase(DirectoryOf(found_path) + "PCBOARD.DAT");
}

void ReadCompanions(const std::string& found_path, CallerInfo& caller, int place,
                    std::vector<std::string>& notices) {
  PcboardFiles& pf = caller.Extras.Pcboard;
  const std::string dat_path = PcboardDatPath(caller, found_path);
  auto dat_bytes = ReadWholeFile(dat_path);
  if (!dat_bytes) {
    if (errno == ENOENT) return;
    ThrowErrno(errno, place, "cannot read " + dat_path);
  }
  const PcboardDat dat = ParsePcboardDat(*dat_bytes);
  caller.UseRecordLocking = dat.UseRecordLocking;
  pf.CallerLogPath = dat.CallerLogPath;
  if (!pf.CallerLogPath.empty()) {
    const std::string log = CallerLogFile(caller);
    if (!Exists(log)) notices.push_back(MissingFileNotice("caller log", log, errno));
  }
  if (dat.UsersFilePath.empty()) return;
  const std::string users = FindFileAnyCase(dat.UsersFilePath);
  if (!Exists(users)) {
    notices.push_back(MissingFileNotice("user file", users, errno));
    return;
  }
  const std::string record = ReadUserRecord(users, caller.UserRecordNumber, place);
  ParseUserRecord(record, caller.DropFileType == kPcboardSys, caller);
  pf.UsersFilePath = users;
  pf.UserRecordRead = true;
}

}  // namespace

std::vector<std::string> ReadPcboardFiles(const std::string& found_path, CallerInfo& caller) {
  const int place = PlaceOf(caller);
  PcboardFiles& pf = caller.Extras.Pcboard;
  const bool users_sys = caller.DropFileType == kUsersSys;
  if (users_sys) {
    pf.PcboardSysPath = FindFileAnyCase(DirectoryOf(found_path) + "PCBOARD.SYS");
    auto bytes = ReadWholeFile(pf.PcboardSysPath);
    if (!bytes || bytes->size() < kPcboardSysSize) {
      throw PcboardNoSession(PcboardNoSession::kPcboardSysUnreadable,
                             bytes ? kErrInputPastEnd : ErrorNumberFromErrno(errno),
                             "no whole PCBOARD.SYS beside USERS.SYS");
    }
    pf.PcboardSys = std::move(*bytes);
  } else {
    pf.PcboardSysPath = found_path;
    pf.PcboardSys = ReadFileOrFail(found_path, place);
    if (pf.PcboardSys.size() < kPcboardSysSize) {
      throw DoorFailure(kErrInputPastEnd, place, "PCBOARD.SYS is shorter than its record");
    }
  }
  ParsePcboardSys(std::string_view(pf.PcboardSys).substr(0, kPcboardSysSize), !users_sys, caller);
  if (caller.ConnectSpeed.empty()) {
    throw PcboardNoSession(PcboardNoSession::kNoCaller, 0, "the node has no caller");
  }
  std::vector<std::string> notices;
  ReadCompanions(found_path, caller, place, notices);
  if (users_sys) {
    pf.UsersSys = ReadFileOrFail(found_path, place);
    ParseUsersSys(pf.UsersSys, caller);
  }
  return notices;
}

void WritePcboardFiles(const CallerInfo& caller, const LocalTime& now,
                       const WriteBackSession& session) {
  const int place = PlaceOf(caller);
  const PcboardFiles& pf = caller.Extras.Pcboard;
  const bool users_sys = caller.DropFileType == kUsersSys;
  // Every value is checked and every file's bytes made before the first file is written.
  if (pf.UserRecordRead) {
    CheckByteFields(caller, place);
  } else if (users_sys && (caller.PageLength < 0 || caller.PageLength > 255)) {
    throw DoorFailure(kErrIllegalFunctionCall, place, "page length does not fit USERS.SYS");
  }
  const std::string pcboard_sys = PcboardSysBytes(caller, session);
  const std::string users = users_sys ? UsersSysBytes(caller, now, session) : std::string();

  // The user file and the caller log are PCBoard's, shared with its nodes: a door told to stop
  // while one of them holds the lock leaves that file as it is and still gives the BBS its drop
  // file back.
  try {
    if (pf.UserRecordRead) PatchUserFile(caller, place);
  } catch (const LockWaitStopped&) {
  }
  ReplaceFile(pf.PcboardSysPath, pcboard_sys, place);
  const bool log =
      session.LogoffRequested && !pf.CallerLogPath.empty() && (!users_sys || !caller.IsLocal);
  try {
    if (log) AppendCallerLog(caller, now, session, place);
  } catch (const LockWaitStopped&) {
  }
  if (users_sys) ReplaceFile(caller.Extras.Path, users, place);
}

}  // namespace gramble
