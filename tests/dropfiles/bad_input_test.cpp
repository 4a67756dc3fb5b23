// Files no BBS should write: every reader reads what its tables make of them or fails with
// the door's error number, never crashes or hangs, and leaves the file as it was.
#include <gtest/gtest.h>

#include <random>

#include "base/door_error.h"
#include "dropfiles/drop_file.h"
#include "tests/dropfiles/drop_file_support.h"

namespace gramble {
namespace {

using testing::DropFileDir;
using testing::Golden;

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

struct Input {
  const char* label;
  std::string bytes;
};

std::vector<Input> BadInputs(const std::string& golden) {
  std::string long_lines;
  for (int n = 0; n < 40; ++n)
    long_lines += std::string(100000, static_cast<char>('A' + n % 26)) + "\r\n";
  return {
      {"empty", ""},
      {"cut in the middle of a line", golden.substr(0, golden.size() / 2 + 1)},
      {"binary", RandomBytes(4096, 7)},
      {"NUL bytes", std::string(4096, '\0')},
      {"lines of 100,000 characters", long_lines},
      {"digits without end", std::string(5000, '9') + "\r\n" + std::string(5000, '9')},
  };
}

const char* const kTextFormats[] = {"DOOR.SYS",     "CALLINFO.BBS", "DORINFO1.DEF", "SFDOORS.DAT",
                                    "USERINFO.DAT", "GTUSER.BBS",   "TRIBBS.SYS"};

std::string GoldenFor(const std::string& name) {
  return Golden(name == "USERINFO.DAT" ? "userinfo/USERINFO.DAT" : name);
}

TEST(BadInput, TextReadersReadWhatTheyCanOrOverflowAndLeaveTheFile) {
  for (const char* name : kTextFormats) {
    for (const Input& input : BadInputs(GoldenFor(name))) {
      SCOPED_TRACE(std::string(name) + ": " + input.label);
      DropFileDir dir;
      if (std::string(name) == "USERINFO.DAT") dir.Put("DOOR.SYS", Golden("userinfo/DOOR.SYS"));
      const std::string path = dir.Put(name, input.bytes);
      try {
        const CallerInfo caller = testing::Read(path);
        // Whatever was read goes back, and what went back reads again.
        testing::WriteUnchanged(caller, {.SysopName = "John Sysop"});
        EXPECT_NO_THROW(testing::Read(path));
      } catch (const DoorFailure& failure) {
        // The only failures a file's content can cause: a number too large to hold, or a file
        // larger than any drop file (1 MiB).
        EXPECT_EQ(failure.Number(),
                  input.bytes.size() > (1u << 20) ? kErrOutOfStringSpace : kErrOverflow);
        EXPECT_EQ(dir.Bytes(name), input.bytes);
      }
    }
  }
}

TEST(BadInput, AnEmptyFileReadsAsEmptyLines) {
  for (const char* name : kTextFormats) {
    SCOPED_TRACE(name);
    DropFileDir dir;
    dir.Put("DOOR.SYS", "");
    const CallerInfo caller = testing::Read(dir.Put(name, ""));
    EXPECT_EQ(testing::TrimmedName(caller), "");
    // No port: a local session.
    EXPECT_EQ(caller.ConnectSpeed, "LOCAL");
    EXPECT_TRUE(caller.IsLocal);
    EXPECT_EQ(caller.SecurityLevel, std::string(name) == "GTUSER.BBS" ? 63 : 0);
  }
}

TEST(BadInput, ATenMegabyteDoorSysReadsItsLinesOrIsRefused) {
  std::string bytes = Golden("DOOR.SYS");
  const std::string filler = std::string(1000, 'X') + "\r\n";
  while (bytes.size() < 10 * 1024 * 1024) bytes += filler;
  DropFileDir dir;
  const std::string path = dir.Put("DOOR.SYS", bytes);
  try {
    const CallerInfo caller = testing::Read(path);
    EXPECT_EQ(caller.FullName, "Ann Smith");
    testing::WriteUnchanged(caller);
    const std::size_t date = bytes.find("12/24/94");
    EXPECT_EQ(dir.Bytes("DOOR.SYS"), bytes.replace(date, 8, "12-24-94"));
  } catch (const DoorFailure& failure) {
    // A reader that refuses files this large must say so with a number of the table.
    EXPECT_NE(failure.Number(), 0);
    EXPECT_EQ(dir.Bytes("DOOR.SYS"), bytes);
  }
}

TEST(BadInput, PcboardFilesOfAnyBytes) {
  for (const Input& input : BadInputs(std::string(128, ' '))) {
    for (const char* name : {"PCBOARD.SYS", "USERS.SYS"}) {
      SCOPED_TRACE(std::string(name) + ": " + input.label);
      DropFileDir dir;
      dir.Put("PCBOARD.SYS", input.bytes);
      dir.Put("USERS.SYS", input.bytes);
      dir.Put("PCBOARD.DAT", input.bytes);
      try {
        testing::WriteUnchanged(testing::Read(dir.Path(name)));
      } catch (const PcboardNoSession&) {
        // A node without a caller, or USERS.SYS without a whole PCBOARD.SYS: nothing written.
        EXPECT_EQ(dir.Bytes("PCBOARD.SYS"), input.bytes);
        EXPECT_EQ(dir.Bytes("USERS.SYS"), input.bytes);
      } catch (const DoorFailure& failure) {
        EXPECT_NE(failure.Number(), 0) << failure.what();
        EXPECT_EQ(dir.Bytes("PCBOARD.SYS"), input.bytes);
        EXPECT_EQ(dir.Bytes("USERS.SYS"), input.bytes);
      }
      EXPECT_EQ(dir.Bytes("PCBOARD.DAT"), input.bytes);
    }
  }
}

}  // namespace
}  // namespace gramble
