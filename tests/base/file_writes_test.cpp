// Files the door writes: opened without waiting and only when they are regular files, a write
// that meets the process's file-size limit reported as a full disk, and the temporary files a
// killed write-back leaves removed by the next session.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/door_error.h"
#include "base/file_locks.h"
#include "base/file_names.h"
#include "base/record_file.h"
#include "base/replace_file.h"
#include "tests/support/counting_sync.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A FIFO with no reader would hold a plain open() for ever; every other kind but a regular file
// is refused just the same, and the door's table calls each of them error 75.
TEST(OpenFileForWritingTest, OnlyARegularFileIsOpenedAndNothingWaits) {
  testing::TempDir dir;
  WriteBytes(dir.Path("FILE"), "old");
  ASSERT_EQ(mkfifo(dir.Path("FIFO").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.Path("READ.FIFO").c_str(), 0600), 0);
  const int reader = open(dir.Path("READ.FIFO").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::filesystem::create_directory(dir.Path("DIR"));
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, dir.Path("SOCKET").c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  const struct {
    const char* name;
    std::string path;
    int error;  // 0: opened
  } cases[] = {
      {"a regular file", dir.Path("FILE"), 0},
      {"a new file", dir.Path("NEW"), 0},
      {"a FIFO without a reader", dir.Path("FIFO"), ESPIPE},
      {"a FIFO with a reader", dir.Path("READ.FIFO"), ESPIPE},
      {"a directory", dir.Path("DIR"), EISDIR},
      {"a device", "/dev/null", ESPIPE},
      {"a socket", dir.Path("SOCKET"), ESPIPE},
  };
  for (const auto& c : cases) {
    for (const int flags : {O_WRONLY | O_CREAT | O_APPEND, O_RDWR | O_CREAT}) {
      SCOPED_TRACE(std::string(c.name) + (flags & O_APPEND ? ", appending" : ", read-write"));
      errno = 0;
      const int fd = OpenFileForWriting(c.path, flags);
      if (c.error == 0) {
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(write(fd, "new", 3), 3);
        close(fd);
      } else {
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(errno, c.error) << std::strerror(errno);
        EXPECT_EQ(ErrorNumberFromErrno(errno), kErrPathFileAccess);
      }
    }
  }
  // Appended to "old", then written over its start.
  EXPECT_EQ(ReadBytes(dir.Path("FILE")), "newnew");
  close(reader);
  close(listener);
}

// The shared files (player, exchange, message and lock files) refuse a FIFO the same way.
TEST(OpenFileForWritingTest, ASharedFileThatIsAFifoIsError75) {
  testing::TempDir dir;
  ASSERT_EQ(mkfifo(dir.Path("GRAMBLE.USR").c_str(), 0600), 0);
  try {
    OpenShared(dir.Path("GRAMBLE.USR"));
    ADD_FAILURE() << "opened";
  } catch (const DoorFailure& failure) {
    EXPECT_EQ(failure.Number(), kErrPathFileAccess);
    EXPECT_EQ(failure.Place(), kPlaceOpenShared);
  }
}

// Runs body with SIGXFSZ ignored (as the door has it) and the process's file-size limit at
// limit bytes, both put back afterwards.
template <typename Body>
void UnderFileSizeLimit(rlim_t limit, Body body) {
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  const sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &small);
  body();
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previous);
}

// A BBS that starts its doors under a file-size limit: each way the door writes fails with
// the full disk's number once the limit is reached.
TEST(FileSizeLimitTest, AWritePastTheLimitIsADiskFull) {
  testing::TempDir dir;
  const std::string big(4096, 'x');
  const struct {
    const char* name;
    std::function<void()> write;
    int place;
  } cases[] = {
      {"a record write",
       [&] {
         const UniqueFd fd = OpenShared(dir.Path("R.DAT"));
         WriteAllAt(fd.Get(), 0, big, 7, "R.DAT");
       },
       7},
      {"an append",
       [&] {
         const UniqueFd fd(OpenFileForWriting(dir.Path("A.TXT"), O_WRONLY | O_CREAT | O_APPEND));
         WriteAllBytes(fd.Get(), big, 8, "A.TXT");
       },
       8},
      {"a file replaced whole", [&] { ReplaceFile(dir.Path("DOOR.SYS"), big, 30); }, 30},
  };
  WriteBytes(dir.Path("DOOR.SYS"), "the BBS's own\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UnderFileSizeLimit(1024, [&] {
      try {
        c.write();
        ADD_FAILURE() << "written";
      } catch (const DoorFailure& failure) {
        EXPECT_EQ(failure.Number(), kErrDiskFull) << failure.what();
        EXPECT_EQ(failure.Place(), c.place);
      }
    });
  }
  // The replaced file is as it was, and no temporary file is left beside it.
  EXPECT_EQ(ReadBytes(dir.Path("DOOR.SYS")), "the BBS's own\r\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".DOOR.SYS.")) << entry.path();
  }
  // A file too large to read in stays what it was: out of string space, not a full disk.
  EXPECT_EQ(ErrorNumberFromErrno(EFBIG), kErrOutOfStringSpace);
}

// The new file reaches the disk before it takes the old one's name, and the rename with its
// folder; a flush that fails leaves the old file and no temporary beside it.
TEST(ReplaceFileTest, TheNewFileIsFlushedThenItsFolderAndAFailedFlushKeepsTheOld) {
  testing::TempDir dir;
  WriteBytes(dir.Path("DOOR.SYS"), "old");
  testing::CountingSync sync;
  ReplaceFile(dir.Path("DOOR.SYS"), "new", 30, sync);
  EXPECT_EQ(ReadBytes(dir.Path("DOOR.SYS")), "new");
  EXPECT_EQ(sync.whole, 1);
  EXPECT_EQ(sync.folders, 1);
  EXPECT_EQ(sync.data, 0);

  sync.refuse = EIO;
  try {
    ReplaceFile(dir.Path("DOOR.SYS"), "newer", 30, sync);
    ADD_FAILURE() << "a failed flush was taken for a replaced file";
  } catch (const DoorFailure& failure) {
    EXPECT_EQ(failure.Place(), 30);
  }
  EXPECT_EQ(ReadBytes(dir.Path("DOOR.SYS")), "new");
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".DOOR.SYS.")) << entry.path();
  }
}

// What a killed write-back leaves is ".NAME." and six letters or digits beside the file it
// replaces (through a symbolic link, the file it names); nothing else there is touched.
TEST(LeftoverTemporariesTest, OnlyTheTemporariesOfThatFileGo) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.Path("node"));
  WriteBytes(dir.Path("node/DOOR.SYS"), "drop file");
  std::filesystem::create_symlink(dir.Path("node/DOOR.SYS"), dir.Path("DOOR.SYS"));
  const struct {
    const char* name;
    bool removed;
  } files[] = {
      {".DOOR.SYS.aB3xY9", true},   {".DOOR.SYS.000000", true},  {".DOOR.SYS.aB3xY", false},
      {".DOOR.SYS.aB3xY9z", false}, {".DOOR.SYS.aB-xY9", false}, {".DORINFO1.DEF.aB3xY9", false},
      {"DOOR.SYS.aB3xY9", false},   {".door.sys.aB3xY9", false}, {".DOOR.SYS.aB3xY9.bak", false},
      {"DOOR.SYS", false},
  };
  for (const auto& f : files) {
    if (std::string(f.name) != "DOOR.SYS") WriteBytes(dir.Path("node/") + f.name, "x");
  }
  std::filesystem::create_directory(dir.Path("node/.DOOR.SYS.dirXYZ"));
  WriteBytes(dir.Path(".DOOR.SYS.aB3xY9"), "beside the link, not the file");

  RemoveLeftoverTemporaries(dir.Path("DOOR.SYS"));
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(std::filesystem::exists(dir.Path("node/") + f.name), !f.removed);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path("node/.DOOR.SYS.dirXYZ")));
  EXPECT_TRUE(std::filesystem::exists(dir.Path(".DOOR.SYS.aB3xY9")));
  EXPECT_EQ(ReadBytes(dir.Path("node/DOOR.SYS")), "drop file");
}

}  // namespace
}  // namespace gramble
