#include "nodeprep/hub_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "temp_directory.h"

namespace nodeprep {
namespace {

using HubFileTest = gramble::testing::TempDirectoryTest;

HubEntry EntryNamed(const std::string& name) {
  HubEntry entry;
  entry.Set(Field::kBbsName, name);
  return entry;
}

TEST_F(HubFileTest, WritesEachEntryWithCrLfAndReplacesAnEarlierFile) {
  const std::string path = Path("IBBSNODE.HUB");
  WriteFile(path, std::string(5000, 'x'));  // longer than the new file, so a leftover tail shows
  const std::vector<HubEntry> entries = {EntryNamed("FIRST"), EntryNamed("SECOND")};

  EXPECT_EQ(WriteHubFile(path, entries), std::nullopt);

  EXPECT_EQ(ReadFile(path), entries[0].Text() + "\r\n" + entries[1].Text() + "\r\n");
  EXPECT_EQ(Names(dir_.string()), std::set<std::string>{"IBBSNODE.HUB"});
}

TEST_F(HubFileTest, NewFileIsReadableByOthersAndAnEarlierFileKeepsItsMode) {
  const mode_t old_mask = umask(022);
  const std::string fresh = Path("IBBSNODE.HUB");
  ASSERT_EQ(WriteHubFile(fresh, {EntryNamed("A")}), std::nullopt);
  std::filesystem::create_directory(Path("kept"));
  const std::string kept = Path("kept/IBBSNODE.HUB");
  WriteFile(kept, "old");
  chmod(kept.c_str(), 0640);
  ASSERT_EQ(WriteHubFile(kept, {EntryNamed("B")}), std::nullopt);
  umask(old_mask);

  struct stat fresh_stat, kept_stat;
  ASSERT_EQ(stat(fresh.c_str(), &fresh_stat), 0);
  ASSERT_EQ(stat(kept.c_str(), &kept_stat), 0);
  EXPECT_EQ(fresh_stat.st_mode & 07777, 0644u);
  EXPECT_EQ(kept_stat.st_mode & 07777, 0640u);
}

TEST_F(HubFileTest, AFailedWriteLeavesNothingBehind) {
  // A directory in the file's place: the scratch file is written, the rename over it fails.
  const std::string path = Path("IBBSNODE.HUB");
  std::filesystem::create_directory(path);

  const std::optional<FileError> error = WriteHubFile(path, {EntryNamed("A")});

  ASSERT_NE(error, std::nullopt);
  EXPECT_EQ(error->path, path);
  EXPECT_EQ(error->error_number, EISDIR);
  EXPECT_EQ(Names(dir_.string()), std::set<std::string>{"IBBSNODE.HUB"});
  EXPECT_TRUE(std::filesystem::is_empty(path));
}

TEST_F(HubFileTest, ProbeFindsUnusableDirectoriesAndLeavesNothing) {
  WriteFile(Path("plain"), "a file, not a directory");
  std::filesystem::create_directory(Path("IBBSNODE.HUB"));
  const struct {
    const char* name;
    std::string path;
    int error_number;  // 0: usable
  } cases[] = {
      {"usable", Path("IBBSNODE.HUB.new"), 0},
      {"missing directory", Path("missing/IBBSNODE.HUB"), ENOENT},
      {"file as directory", Path("plain/IBBSNODE.HUB"), ENOTDIR},
      {"directory as file", Path("IBBSNODE.HUB"), EISDIR},
      {"name too long", Path(std::string(300, 'd') + "/IBBSNODE.HUB"), ENAMETOOLONG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<FileError> error = ProbeHubFile(c.path);
    EXPECT_EQ(error ? error->error_number : 0, c.error_number);
    if (error) {
      EXPECT_FALSE(error->Reason().empty());
    }
  }
  EXPECT_EQ(Names(dir_.string()), (std::set<std::string>{"IBBSNODE.HUB", "plain"}));
}

TEST_F(HubFileTest, ProbeRefusesADirectoryWithoutWritePermission) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  chmod(dir_.c_str(), 0555);
  const std::optional<FileError> error = ProbeHubFile(Path("IBBSNODE.HUB"));
  ASSERT_NE(error, std::nullopt);
  EXPECT_EQ(error->error_number, EACCES);
}

}  // namespace
}  // namespace nodeprep
