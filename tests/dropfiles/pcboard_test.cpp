// PCBoard's node record, USERS.SYS and the files PCBOARD.DAT leads to, as a PCBoard node has
// them: what the door reads, and what goes back where at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/door_error.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/pcboard.h"
#include "tests/dropfiles/drop_file_support.h"

namespace gramble {
namespace {

using testing::ExpectFields;
using testing::FieldList;

void Put(std::string& r, std::size_t offset, std::string_view text) {
  r.replace(offset, text.size(), text);
}
void Put16(std::string& r, std::size_t offset, int value) {
  r[offset] = static_cast<char>(value & 0xFF);
  r[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}
int Get16(const std::string& r, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<unsigned char>(r[offset]) |
                                   static_cast<unsigned char>(r[offset + 1]) << 8);
}

// A PCBOARD.SYS as a later PCBoard writes it: the record and 16 bytes more.
std::string NodeRecord() {
  std::string r(144, ' ');
  Put(r, 0, "-1 0-1 0");  // screen on, printer off, page bell on, alarm off
  Put(r, 9, "-1Y");       // error-corrected, graphics
  Put(r, 12, "U38400");   // node chat, port speed
  Put(r, 18, "14400");
  Put16(r, 23, 2);
  Put(r, 25, "ANN");
  Put(r, 40, "SECRET");
  Put16(r, 52, 845);
  Put16(r, 54, 12);
  Put(r, 56, "14:05");
  Put16(r, 61, 60);  // time allowed, not read
  Put(r, 80, "ENG");
  Put(r, 84, "ANN SMITH");
  Put16(r, 109, 45);
  r[111] = 3;
  r[125] = '2';
  Put(r, 128, "LATER VERSIONS");
  return r;
}

// A record of PCBoard's user file.
std::string UserRecord(std::string_view name, int security) {
  std::string r(kUserRecordSize, ' ');
  Put(r, 0, name);
  Put(r, 25, "SPRINGFIELD, IL");
  Put(r, 61, "217 555-0102");
  Put(r, 74, "217 555-0101");
  Put(r, 87, "941224");
  Put(r, 93, "10:00");
  Put(r, 98, "NZ");
  Put(r, 101, "941220");
  r[107] = static_cast<char>(security);
  Put16(r, 108, 12);
  r[110] = 24;
  Put16(r, 111, 3);
  Put16(r, 113, 7);
  Put(r, 123, "A PCBOARD COMMENT");
  Put16(r, 183, 100);
  Put(r, 185, "991231");
  Put(r, 300, "NOT THE DOOR'S");
  return r;
}

// USERS.SYS of a version and length; layout B's alias flag and alias when it is long enough.
std::string UsersSys(int version, std::size_t length, char alias_flag = '1') {
  std::string r(length, '\0');
  Put16(r, 0, version);
  Put(r, 40, "ANN SMITH");
  Put(r, 66, "SPRINGFIELD, IL");
  Put(r, 91, "SECRET");
  Put(r, 104, "217 555-0102");
  Put(r, 118, "217 555-0101  ");
  r[140] = 1;
  r[141] = 'Z';
  Put16(r, 145, 50);
  Put16(r, 147, 12);
  r[149] = 24;
  Put16(r, 150, 3);
  Put16(r, 152, 7);
  Put(r, 154, "KEPT");
  Put(r, 158, "A USERS.SYS COMMENT");
  Put16(r, 220, 100);
  Put(r, 226, "ALSO KEPT");
  if (length >= kUsersSysSizeB) {
    r[258] = alias_flag;
    Put(r, 259, "Annie");
  }
  return r;
}

// A PCBoard node directory: PCBOARD.SYS, PCBOARD.DAT naming the user file and the caller log
// with DOS separators, a user file of three callers (the caller is the second) and a caller log.
class PcboardNode : public ::testing::Test {
 public:
  void SetUp() override {
    unsetenv("PCBDAT");
    node_record_ = NodeRecord();
    users_ = UserRecord("SYSOP", 110) + UserRecord("ANN SMITH", 50) + UserRecord("BOB", 20);
    std::vector<std::string> dat(119, "");
    dat[28] = DosPath(dir_.Path("USERS"));
    dat[29] = DosPath(dir_.Path("CALLER"));
    dat[77] = "-1";
    dat[89] = "-1";
    pcboard_dat_ = testing::JoinLines(dat);
    caller_log_ = std::string(62, '=') + "\r\n";
  }
  void TearDown() override { unsetenv("PCBDAT"); }

  static std::string DosPath(std::string path) {
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return path;
  }

  // Writes the node's files; a file whose text is empty is left out.
  void Lay() {
    if (!node_record_.empty()) dir_.Put("PCBOARD.SYS", node_record_);
    if (!pcboard_dat_.empty()) dir_.Put("PCBOARD.DAT", pcboard_dat_);
    dir_.Put("USERS", users_);
    dir_.Put("CALLER3", caller_log_);
    if (!users_sys_.empty()) dir_.Put("USERS.SYS", users_sys_);
  }
  CallerInfo ReadNode(const char* name = "PCBOARD.SYS") {
    Lay();
    return testing::Read(dir_.Path(name));
  }
  // The failure reading the node gives.
  DoorFailure ReadFailure(const char* name = "PCBOARD.SYS") {
    try {
      ReadNode(name);
    } catch (const DoorFailure& failure) {
      return failure;
    }
    ADD_FAILURE() << "read without a failure";
    return DoorFailure(0, 0);
  }
  std::string UserOnDisk(int n) const {
    return dir_.Bytes("USERS").substr((n - 1) * kUserRecordSize, kUserRecordSize);
  }

  testing::DropFileDir dir_;
  std::string node_record_;
  std::string users_;
  std::string pcboard_dat_;
  std::string caller_log_;
  std::string users_sys_;
};

TEST_F(PcboardNode, ReadsTheNodeRecordTheUserRecordAndPcboardDat) {
  const FieldList fields = {
      {"DropFileType", "1"},
      {"LocalDisplay", "yes"},
      {"PageBell", "yes"},
      {"ErrorCorrected", "yes"},
      {"GraphicsText", "Y"},
      {"ColorOn", "yes"},
      {"LockedSpeed", "38400"},
      {"ConnectSpeed", "14400"},
      {"UserRecordNumber", "2"},
      {"FirstName", "ANN"},
      {"Password", "SECRET"},
      {"LogonMinute", "845"},
      {"MinutesUsed", "12"},
      {"LogonTimeText", "14:05"},
      {"FullName", "ANN SMITH"},
      {"TimeLeftAtEntry", "45"},
      {"NodeNumber", "3"},
      {"PortNumber", "2"},
      {"City", "SPRINGFIELD, IL"},
      {"DataPhone", "217 555-0102"},
      {"HomePhone", "217 555-0101"},
      {"LastCallDate", "12-24-94"},
      {"ExpertMode", "N"},
      {"Protocol", "Z"},
      {"LastNewFilesDate", "941220"},
      {"SecurityLevel", "50"},
      {"TimesOn", "12"},
      {"PageLength", "24"},
      {"Uploads", "3"},
      {"Downloads", "7"},
      {"Comment", "A PCBOARD COMMENT"},
      {"ExpirationDate", "991231"},
      {"UseRecordLocking", "yes"},
  };
  const CallerInfo caller = ReadNode();
  ExpectFields(caller, fields);
  testing::ExpectOthersEmpty(caller, fields);
}

TEST_F(PcboardNode, TheNodeRecordsOwnCases) {
  struct Case {
    const char* label;
    std::size_t offset;
    std::string bytes;
    FieldList fields;
  } cases[] = {
      {"a local caller in small letters",
       18,
       "local",
       {{"ConnectSpeed", "LOCAL"}, {"IsLocal", "yes"}}},
      {"NULs in text fields", 25, std::string("ANN\0\0\0", 6), {{"FirstName", "ANN"}}},
      {"the sysop's record",
       23,
       std::string("\1\0", 2),
       {{"IsSysop", "yes"}, {"SecurityLevel", "110"}}},
      {"a sysop flag", 8, "X", {{"PcbSysopFlag", "X"}}},
      {"no port digit", 125, std::string(1, '\0'), {{"PortNumber", "0"}, {"IsLocal", "yes"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    Put(node_record_, c.offset, c.bytes);
    ExpectFields(ReadNode(), c.fields);
  }
}

TEST_F(PcboardNode, AnUnchangedSessionWritesBackTheSameBytes) {
  testing::WriteUnchanged(ReadNode());
  EXPECT_EQ(dir_.Bytes("PCBOARD.SYS"), node_record_);
  EXPECT_EQ(dir_.Bytes("USERS"), users_);
  EXPECT_EQ(dir_.Bytes("CALLER3"), caller_log_);
}

TEST_F(PcboardNode, OnlyTheWritersFieldsChangeAndOnlyInTheCallersRecord) {
  CallerInfo caller = ReadNode();
  caller.TimeLeft = 30;
  caller.MinutesUsed = 20;
  caller.LocalDisplay = false;
  caller.PcbSysopFlag = "X";
  caller.SecurityLevel = 60;
  caller.TimesOn = 13;
  caller.City = "NEW CITY";
  caller.LastCallDate = "03-04-26";
  // Another node changes the file meanwhile: the caller's record and the next one.
  std::string users = dir_.Bytes("USERS");
  Put(users, kUserRecordSize + 300, "ANOTHER NODE'S");
  Put(users, 2 * kUserRecordSize + 300, "A THIRD NODE'S");
  dir_.Put("USERS", users);
  ASSERT_TRUE(WriteDropFile(caller, testing::kNow, {}));

  std::string node = node_record_;
  Put(node, 0, " 0");
  Put(node, 8, "X");
  Put16(node, 54, 20);
  Put16(node, 109, 30);
  EXPECT_EQ(dir_.Bytes("PCBOARD.SYS"), node);

  std::string record = users.substr(kUserRecordSize, kUserRecordSize);
  Put(record, 25, "NEW CITY                ");
  Put(record, 87, "260304");
  record[107] = 60;
  Put16(record, 108, 13);
  EXPECT_EQ(UserOnDisk(2), record);
  EXPECT_EQ(UserOnDisk(3), users.substr(2 * kUserRecordSize));
  EXPECT_EQ(dir_.Bytes("CALLER3"), caller_log_);
}

TEST_F(PcboardNode, AGoodbyeLeavesNoCallerInTheRecordAndLogsTheCall) {
  struct Case {
    int node;
    const char* speed;
    std::string log_before;
    const char* log_name;
  } cases[] = {
      {3, "14400", std::string(62, '=') + "\r\n", "CALLER3"},
      {12, "LOCAL", std::string(62, '=') + "\r\n", "CALLER12"},  // local: logged all the same
      {3, "14400", std::string(100, '='), "CALLER3"},            // a partial record is written over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log_name + std::string(" after ") + std::to_string(c.log_before.size()));
    SetUp();
    node_record_[111] = static_cast<char>(c.node);
    Put(node_record_, 18, c.speed);
    CallerInfo caller = ReadNode();
    dir_.Put(c.log_name, c.log_before);
    caller.MinutesUsed = 23;
    ASSERT_TRUE(
        WriteDropFile(caller, testing::kNow, {.LogoffRequested = true, .DoorName = "GRAMBLE"}));

    const std::string node = dir_.Bytes("PCBOARD.SYS");
    EXPECT_EQ(node.substr(0, 128), "-1 0-1 0 " + std::string(119, ' '));
    EXPECT_EQ(node.substr(128), "LATER VERSIONS  ");
    auto padded = [](std::string s) { return s + std::string(62 - s.size(), ' ') + "\r\n"; };
    const std::string appended =
        padded("      Logged off from (GRAMBLE)") + padded("      Minutes Used: 23") +
        padded("03-04-26 (09:07) (" + std::to_string(c.node) + ") ANN SMITH Off Normally") +
        std::string(62, '*') + "\r\n";
    const std::size_t kept = c.log_before.size() / 64 * 64;
    EXPECT_EQ(dir_.Bytes(c.log_name), c.log_before.substr(0, kept) + appended);
  }
}

TEST_F(PcboardNode, FilesItCannotRead) {
  struct Case {
    const char* label;
    std::function<void(PcboardNode&)> change;
    int number;
    int place;
  } cases[] = {
      {"a PCBOARD.SYS of 127 bytes", [](PcboardNode& n) { n.node_record_.resize(127); },
       kErrInputPastEnd, 50},
      {"user record 0", [](PcboardNode& n) { Put16(n.node_record_, 23, 0); }, kErrBadRecordNumber,
       50},
      {"a user record past the end of the user file",
       [](PcboardNode& n) { Put16(n.node_record_, 23, 4); }, kErrBadRecordNumber, 50},
      {"a user record cut short", [](PcboardNode& n) { n.users_.resize(2 * kUserRecordSize - 1); },
       kErrBadRecordNumber, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    c.change(*this);
    const DoorFailure failure = ReadFailure();
    EXPECT_EQ(failure.Number(), c.number);
    EXPECT_EQ(failure.Place(), c.place);
    EXPECT_EQ(dir_.Bytes("PCBOARD.SYS"), node_record_);
  }
}

TEST_F(PcboardNode, ANodeWithoutACallerStartsNoSession) {
  Put(node_record_, 18, "     ");
  Lay();
  try {
    testing::Read(dir_.Path("PCBOARD.SYS"));
    FAIL() << "a node without a caller was read";
  } catch (const PcboardNoSession& stop) {
    EXPECT_EQ(stop.Why(), PcboardNoSession::kNoCaller);
  }
}

TEST_F(PcboardNode, WithoutPcboardDatTheUserFileAndLogAreLeftAlone) {
  pcboard_dat_.clear();
  CallerInfo caller = ReadNode();
  ExpectFields(caller, {{"FullName", "ANN SMITH"},
                        {"City", ""},
                        {"SecurityLevel", "0"},
                        {"UseRecordLocking", "no"}});
  caller.TimeLeft = 10;
  ASSERT_TRUE(WriteDropFile(caller, testing::kNow, {.LogoffRequested = true}));
  EXPECT_EQ(dir_.Bytes("USERS"), users_);
  EXPECT_EQ(dir_.Bytes("CALLER3"), caller_log_);
  EXPECT_NE(dir_.Bytes("PCBOARD.SYS"), node_record_);
}

// A user file or caller log that PCBOARD.DAT names but that is not there: the session goes on
// without it, and the reader says which path it could not open, for the sysop's error log.
TEST_F(PcboardNode, AFilePcboardDatNamesThatIsNotThereIsReported) {
  const std::string missing = ": No such file or directory";
  struct Case {
    const char* label;
    int dat_line;          // 29 the user file, 30 the caller log; 0: PCBOARD.DAT as laid
    std::string path;      // the line's new text
    const char* notice;    // the one line reported, the path after the kind of file; nullptr: none
    const char* security;  // as read
  } cases[] = {
      {"a DOS path for the user file", 29, "C:\\PCB\\USERS", "user file C:/PCB/USERS", "0"},
      {"a caller log not there", 30, DosPath(dir_.Path("NOLOG")), "caller log ", "50"},
      {"both there", 0, "", nullptr, "50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    std::vector<std::string> dat = testing::LinesOf(pcboard_dat_);
    if (c.dat_line != 0) dat[c.dat_line - 1] = c.path;
    pcboard_dat_ = testing::JoinLines(dat);
    Lay();
    CallerInfo caller;
    const std::vector<std::string> notices =
        ReadDropFile(dir_.Path("PCBOARD.SYS"), testing::kNow, caller);
    ExpectFields(caller, {{"SecurityLevel", c.security}});
    if (c.notice == nullptr) {
      EXPECT_TRUE(notices.empty()) << notices.front();
      continue;
    }
    ASSERT_EQ(notices.size(), 1u);
    std::string expected = std::string("PCBOARD.DAT's ") + c.notice;
    if (c.dat_line == 30) expected += dir_.Path("NOLOG3");
    EXPECT_EQ(notices[0], expected + " cannot be opened" + missing);
    // Nothing is made where the missing file should be.
    caller.TimeLeft = 10;
    ASSERT_TRUE(WriteDropFile(caller, testing::kNow, {.LogoffRequested = true}));
    EXPECT_EQ(dir_.Bytes("USERS"), users_);
    EXPECT_FALSE(std::filesystem::exists(dir_.Path("NOLOG3")));
  }
}

TEST_F(PcboardNode, PcbdatNamesPcboardDat) {
  std::vector<std::string> dat(119, "");
  dat[28] = dir_.Path("USERS");
  dir_.Put("ELSEWHERE.DAT", testing::JoinLines(dat));
  pcboard_dat_.clear();
  setenv("PCBDAT", DosPath(dir_.Path("ELSEWHERE.DAT")).c_str(), 1);
  ExpectFields(ReadNode(), {{"City", "SPRINGFIELD, IL"}, {"UseRecordLocking", "no"}});
}

TEST_F(PcboardNode, AValueThatDoesNotFitItsByteWritesNothing) {
  struct Case {
    const char* label;
    std::int64_t security;
    std::int32_t page_length;
  } cases[] = {{"security 256", 256, 24}, {"page length -1", 50, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    CallerInfo caller = ReadNode();
    caller.SecurityLevel = c.security;
    caller.PageLength = c.page_length;
    caller.TimeLeft = 1;
    try {
      WriteDropFile(caller, testing::kNow, {.LogoffRequested = true});
      ADD_FAILURE() << "wrote a value that does not fit";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(failure.Number(), kErrIllegalFunctionCall);
      EXPECT_EQ(failure.Place(), 50);
    }
    EXPECT_EQ(dir_.Bytes("PCBOARD.SYS"), node_record_);
    EXPECT_EQ(dir_.Bytes("USERS"), users_);
    EXPECT_EQ(dir_.Bytes("CALLER3"), caller_log_);
  }
}

TEST_F(PcboardNode, UsersSysLayoutFollowsItsLengthThenItsVersion) {
  struct Case {
    int version;
    std::size_t length;
    char alias_flag;
    const char* alias;
  } cases[] = {
      {1499, kUsersSysSizeA, '1', ""},
      {1500, kUsersSysSizeB, '1', "Annie"},
      {1500, kUsersSysSizeA, '1', ""},
      {1499, kUsersSysSizeB, '1', "Annie"},
      {-1, kUsersSysSizeA, '1', ""},
      {1500, kUsersSysSizeB, '0', ""},
      {1600, kUsersSysSizeB + 15, '1', "Annie"},
      {1499, kUsersSysSizeA + 40, '1', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + ", " + std::to_string(c.length) + " bytes");
    SetUp();
    users_sys_ = UsersSys(c.version, c.length, c.alias_flag);
    const FieldList fields = {
        {"DropFileType", "2"},
        {"UsersSysVersion", std::to_string(c.version)},
        {"FullName", "ANN SMITH"},
        {"City", "SPRINGFIELD, IL"},
        {"Password", "SECRET"},
        {"DataPhone", "217 555-0102"},  // its NUL padding read as blanks
        {"HomePhone", "217 555-0101"},
        {"ExpertMode", "Y"},
        {"Protocol", "Z"},
        {"SecurityLevel", "50"},
        {"TimesOn", "12"},
        {"PageLength", "24"},
        {"Uploads", "3"},
        {"Downloads", "7"},
        {"Comment", "A USERS.SYS COMMENT"},
        {"Alias", c.alias},
        // From PCBOARD.SYS, but for the caller's own fields, and the user record's dates.
        {"FirstName", "ANN"},
        {"MinutesUsed", "0"},
        {"LastCallDate", "12-24-94"},
        {"ExpirationDate", "991231"},
    };
    CallerInfo caller = ReadNode("USERS.SYS");
    ExpectFields(caller, fields);
    testing::WriteUnchanged(caller);
    const std::string written = dir_.Bytes("USERS.SYS");
    ASSERT_EQ(written.size(), c.length);
    // An alias flag "0" gives no alias, written back as blanks.
    if (c.alias_flag == '0') {
      EXPECT_EQ(written.substr(259, 26), std::string(26, ' '));
    }
    EXPECT_EQ(written.substr(154, 4), "KEPT");
    EXPECT_EQ(written.substr(226, 9), "ALSO KEPT");
    if (c.length > kUsersSysSizeB) {
      EXPECT_EQ(written.substr(kUsersSysSizeB), users_sys_.substr(kUsersSysSizeB));
    }
  }
}

TEST_F(PcboardNode, UsersSysAtTheEndOfTheSession) {
  struct Case {
    bool goodbye;
    int elapsed;  // at 220 after the session
    int last_call_day;
    bool logged;
    const char* expiration;  // YYMMDD in the user record
    int expiration_day;      // at 222 after the session
  } cases[] = {
      {true, 118, PcbDayNumber(2026, 3, 4), true, "991231", PcbDayNumber(1999, 12, 31)},
      {false, 95, 0, false, "991231", PcbDayNumber(1999, 12, 31)},
      // No expiry is no day, not the day before 1 January 2000.
      {false, 95, 0, false, "000000", 0},
      {true, 118, PcbDayNumber(2026, 3, 4), true, "      ", 0},
      {false, 95, 0, false, "270615", PcbDayNumber(2027, 6, 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.goodbye ? "Goodbye" : "no Goodbye") + ", expiry '" + c.expiration +
                 "'");
    SetUp();
    Put(users_, kUserRecordSize + 185, c.expiration);
    users_sys_ = UsersSys(1500, kUsersSysSizeB);
    // A NUL inside a phone number as well as after it.
    users_sys_[107] = '\0';
    CallerInfo caller = ReadNode("USERS.SYS");
    caller.MinutesUsed = 23;
    caller.SecurityLevel = 60;
    caller.Alias = "Ann the Great";
    ASSERT_TRUE(WriteDropFile(caller, testing::kNow,
                              {.LogoffRequested = c.goodbye, .SysopTimeAdjustment = -5}));
    const std::string written = dir_.Bytes("USERS.SYS");
    EXPECT_EQ(written[39], 1);
    EXPECT_EQ(Get16(written, 220), c.elapsed);
    EXPECT_EQ(Get16(written, 145), 60);
    EXPECT_EQ(static_cast<std::uint16_t>(Get16(written, 132)), c.last_call_day);
    EXPECT_EQ(written.substr(134, 6), "09:07 ");
    EXPECT_EQ(static_cast<std::uint16_t>(Get16(written, 222)), c.expiration_day);
    EXPECT_EQ(written.substr(259, 26), "Ann the Great" + std::string(13, ' '));
    EXPECT_EQ(dir_.Bytes("CALLER3") != caller_log_, c.logged);
    // The user record takes USERS.SYS's expert flag and comment and the session's level; no
    // other byte of it changes, and no NUL of USERS.SYS's padding goes into its blank-padded
    // phone fields.
    std::string record = users_.substr(kUserRecordSize, kUserRecordSize);
    record[98] = 'Y';
    record[107] = 60;
    Put(record, 123, "A USERS.SYS COMMENT" + std::string(11, ' '));
    EXPECT_EQ(UserOnDisk(2), record);
  }
}

TEST_F(PcboardNode, UsersSysWithoutAWholePcboardSysStartsNoSession) {
  struct Case {
    const char* label;
    std::size_t length;  // 0: no PCBOARD.SYS at all
  } cases[] = {{"127 bytes", 127}, {"missing", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    users_sys_ = UsersSys(1499, kUsersSysSizeA);
    node_record_.resize(c.length);
    try {
      ReadNode("USERS.SYS");
      ADD_FAILURE() << "read USERS.SYS without its PCBOARD.SYS";
    } catch (const PcboardNoSession& stop) {
      EXPECT_EQ(stop.Why(), PcboardNoSession::kPcboardSysUnreadable);
    }
  }
}

TEST(PcbDayNumber, CountsDaysFrom1900) {
  struct Case {
    int year, month, day;
    int number;
  } cases[] = {{1900, 1, 1, 1}, {1994, 12, 24, 34691}, {2000, 3, 1, 36585}, {2025, 1, 1, 45657}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
    EXPECT_EQ(PcbDayNumber(c.year, c.month, c.day), c.number);
  }
  const struct {
    std::string yymmdd;
    int number;
  } texts[] = {
      {"941224", 34691},
      {"250101", 45657},  // two-digit years below 80 are 20YY
      {"000101", PcbDayNumber(2000, 1, 1)},
      {"", 0},
      {"      ", 0},
      {"000000", 0},  // no date, not 36525
      {std::string(6, '\0'), 0},
      {"0000  ", 0},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE("'" + t.yymmdd + "'");
    EXPECT_EQ(PcbDayNumber(t.yymmdd), t.number);
  }
}

}  // namespace
}  // namespace gramble
