// What the drop-file tests share: golden files, files in a temporary directory, the caller
// record as name=value pairs and one read-and-write-back.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dropfiles/drop_file.h"
#include "tests/support/temp_dir.h"

namespace gramble::testing {

inline const LocalTime kNow{2026, 3, 4, 9, 7, 0};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A golden drop file of tests/dropfiles/data.
inline std::string Golden(const std::string& name) {
  return ReadBytes(std::string(GRAMBLE_DROPFILES_DATA) + "/" + name);
}

// The lines of a text file, ends removed (CR LF, LF or CR).
inline std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      lines.push_back(line);
      line.clear();
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += bytes[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

inline std::string JoinLines(const std::vector<std::string>& lines,
                             const std::string& end = "\r\n") {
  std::string bytes;
  for (const auto& line : lines) bytes += line + end;
  return bytes;
}

// Line n (from 1) replaced; the file grows with empty lines to reach it.
inline std::string WithLine(const std::string& bytes, std::size_t n, const std::string& text) {
  std::vector<std::string> lines = LinesOf(bytes);
  if (lines.size() < n) lines.resize(n);
  lines[n - 1] = text;
  return JoinLines(lines);
}

// Every field of the caller record as text, by its name.
inline std::map<std::string, std::string> Fields(const CallerInfo& c) {
  std::map<std::string, std::string> f;
  auto n = [](auto v) { return std::to_string(v); };
  auto yes = [](bool v) { return std::string(v ? "yes" : "no"); };
  f["DropFileType"] = n(c.DropFileType);
  f["FullName"] = c.FullName;
  f["FirstName"] = c.FirstName;
  f["LastName"] = c.LastName;
  f["Alias"] = c.Alias;
  f["City"] = c.City;
  f["Password"] = c.Password;
  f["HomePhone"] = c.HomePhone;
  f["DataPhone"] = c.DataPhone;
  f["BirthDate"] = c.BirthDate;
  f["UserRecordNumber"] = n(c.UserRecordNumber);
  f["IsSysop"] = yes(c.IsSysop);
  f["SecurityLevel"] = n(c.SecurityLevel);
  f["TimesOn"] = n(c.TimesOn);
  f["LastCallDate"] = c.LastCallDate;
  f["Uploads"] = n(c.Uploads);
  f["Downloads"] = n(c.Downloads);
  f["ExpertMode"] = c.ExpertMode;
  f["Protocol"] = c.Protocol;
  f["PageLength"] = n(c.PageLength);
  f["Comment"] = c.Comment;
  f["ExpirationDate"] = c.ExpirationDate;
  f["LastNewFilesDate"] = c.LastNewFilesDate;
  f["BbsName"] = c.BbsName;
  f["ConnectSpeed"] = c.ConnectSpeed;
  f["LockedSpeed"] = c.LockedSpeed;
  f["ComPortName"] = c.ComPortName;
  f["PortNumber"] = n(c.PortNumber);
  f["IsLocal"] = yes(c.IsLocal);
  f["UseStdio"] = yes(c.UseStdio);
  f["ConnectionType"] = n(c.ConnectionType);
  f["LineDescriptor"] = n(c.LineDescriptor);
  f["ErrorCorrected"] = yes(c.ErrorCorrected);
  f["NodeNumber"] = n(c.NodeNumber);
  f["TimeLeftAtEntry"] = n(c.TimeLeftAtEntry);
  f["MinutesUsed"] = n(c.MinutesUsed);
  f["LogonTimeText"] = c.LogonTimeText;
  f["LogonMinute"] = n(c.LogonMinute);
  f["GraphicsText"] = c.GraphicsText;
  f["ColorOn"] = yes(c.ColorOn);
  f["AnsiGraphics"] = yes(c.AnsiGraphics);
  f["LocalDisplay"] = yes(c.LocalDisplay);
  f["PrinterToggle"] = yes(c.PrinterToggle);
  f["PageBell"] = yes(c.PageBell);
  f["CallerAlarm"] = yes(c.CallerAlarm);
  f["UseRecordLocking"] = yes(c.UseRecordLocking);
  f["PcbSysopFlag"] = c.PcbSysopFlag;
  f["UsersSysVersion"] = n(c.UsersSysVersion);
  return f;
}

using FieldList = std::vector<std::pair<std::string, std::string>>;

inline void ExpectFields(const CallerInfo& caller, const FieldList& expected) {
  const auto fields = Fields(caller);
  for (const auto& [name, value] : expected) {
    ASSERT_TRUE(fields.count(name)) << "no field " << name;
    EXPECT_EQ(fields.at(name), value) << name;
  }
}

// The fields every other field of the record is compared against: all those not listed are
// empty, 0 or no.
inline void ExpectOthersEmpty(const CallerInfo& caller, const FieldList& listed) {
  for (const auto& [name, value] : Fields(caller)) {
    bool named = false;
    for (const auto& entry : listed) named = named || entry.first == name;
    if (!named) {
      EXPECT_TRUE(value.empty() || value == "0" || value == "no") << name << " is " << value;
    }
  }
}

// A drop file in a directory of its own, read and written back.
class DropFileDir {
 public:
  // Puts bytes in the directory under name and returns its path.
  std::string Put(const std::string& name, const std::string& bytes) {
    WriteBytes(dir_.Path(name), bytes);
    return dir_.Path(name);
  }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  std::string Bytes(const std::string& name) const { return ReadBytes(dir_.Path(name)); }
  const std::string& Root() const { return dir_.Path(); }

 private:
  TempDir dir_;
};

// The caller's full name without blanks around it (the formats that join two names give one).
inline std::string TrimmedName(const CallerInfo& caller) {
  const auto first = caller.FullName.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return caller.FullName.substr(first, caller.FullName.find_last_not_of(' ') - first + 1);
}

inline CallerInfo Read(const std::string& path, const LocalTime& now = kNow) {
  CallerInfo caller;
  ReadDropFile(path, now, caller);
  return caller;
}

// The caller written back as a session that changed nothing would: the time left is the time
// the caller came with.
inline void WriteUnchanged(CallerInfo caller, const WriteBackSession& session = {}) {
  caller.TimeLeft = caller.TimeLeftAtEntry;
  ASSERT_TRUE(WriteDropFile(caller, kNow, session));
}

}  // namespace gramble::testing
