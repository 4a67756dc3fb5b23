// The record file on real files: counting whole records, reading and writing them, and the
// errors a read past the end and a full disk give.
#include "base/record_file.h"

#include <fcntl.h>

#include <fstream>

#include "base/door_error.h"
#include "tests/support/counting_sync.h"
#include "tests/support/door_failure.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

constexpr RecordPlaces kPlaces{.read = 1, .write = 2, .sync = 3};

class RecordFileTest : public ::testing::Test {
 protected:
  RecordFile Open(const std::string& bytes) {
    std::ofstream(dir.Path("R.DAT"), std::ios::binary) << bytes;
    return RecordFile(OpenShared(dir.Path("R.DAT")), 4, kPlaces, "R.DAT");
  }
  std::string Bytes() {
    std::ifstream in(dir.Path("R.DAT"), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  testing::TempDir dir;
};

TEST_F(RecordFileTest, WholeRecordsAreCountedReadAndWritten) {
  RecordFile file = Open("AAAABBBBCC");  // two records and a partial one
  EXPECT_EQ(file.Count(), 2);
  EXPECT_EQ(file.Read(2), "BBBB");
  EXPECT_EQ(file.ReadAll(), "AAAABBBB");
  file.Write(1, "aaaa");
  file.Append("DDDD");  // over the partial record
  testing::CountingSync sync;
  file.Sync(sync);
  EXPECT_EQ(sync.data, 1);
  file.Close();
  EXPECT_EQ(Bytes(), "aaaaBBBBDDDD");
}

TEST_F(RecordFileTest, FailuresCarryTheirNumberAndPlace) {
  const RecordFile file = Open("AAAABB");
  EXPECT_TRUE(testing::EndsWithDoorError([&] { file.Read(2); }, kErrInputPastEnd, 1));
  EXPECT_TRUE(testing::EndsWithDoorError([&] { file.Read(1, 2); }, kErrInputPastEnd, 1));
  const RecordFile full(UniqueFd(open("/dev/full", O_WRONLY | O_CLOEXEC)), 4, kPlaces, "full");
  EXPECT_TRUE(testing::EndsWithDoorError([&] { full.Write(1, "XXXX"); }, kErrDiskFull, 2));
}

}  // namespace
}  // namespace gramble
