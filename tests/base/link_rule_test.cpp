// Symbolic links where the door writes: followed only when their owner is the writer, root or
// the folder's owner; a refused link is a file that may not be opened (EACCES, error 70), its
// target is never touched, and the installed notice hears of it once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/link_rule.h"
#include "base/replace_file.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

constexpr uid_t kOtherUser = 65534;
constexpr uid_t kDoorUser = 65533;  // the writer, in a child that takes this user

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A link at path to target, owned by owner.
void PlantLink(const std::string& target, const std::string& path, uid_t owner) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << std::strerror(errno);
  ASSERT_EQ(lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0) << std::strerror(errno);
}

struct Told {
  std::vector<RefusedLink> links;
  RefusedLinkNotice notice{[this](const RefusedLink& link) { links.push_back(link); }};
};

bool IsRoot() { return geteuid() == 0; }

TEST(LinkRuleTest, WhoseLinksAreFollowed) {
  const uid_t me = geteuid();
  const struct {
    const char* name;
    uid_t link_owner;
    uid_t folder_owner;
    bool followed;
  } cases[] = {
      {"the writer's own", me, kOtherUser, true},
      {"root's", 0, kOtherUser, true},
      {"the folder owner's", kOtherUser, kOtherUser, true},
      {"another user's", kOtherUser, me == 0 ? 0 : me, false},
      {"another user's in a third user's folder", kOtherUser, kOtherUser + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MayFollowLink(c.link_owner, c.folder_owner), c.followed);
  }
}

// Each way a link stands at a file being written: the write reaches the target, or nothing is
// written anywhere and the refused link is told by its path.
TEST(LinkRuleTest, AWriteGoesThroughTrustedLinksOnly) {
  if (!IsRoot()) GTEST_SKIP() << "links of other users are made as root";
  const struct {
    const char* name;
    // Links from FILE on, each to the next (the last to the target), with their owners.
    std::vector<uid_t> chain;
    uid_t folder_owner;
    bool relative;
    bool target_exists;
    int refused_at;  // index in the chain of the refused link; -1: followed
  } cases[] = {
      {"another user's link", {kOtherUser}, 0, false, true, 0},
      {"root's link", {0}, 0, false, true, -1},
      {"root's link, relative", {0}, 0, true, true, -1},
      {"root's link to a file not made yet", {0}, 0, false, false, -1},
      {"another user's link to a file not made yet", {kOtherUser}, 0, false, false, 0},
      {"the folder owner's link", {kOtherUser}, kOtherUser, false, true, -1},
      {"root's link to another user's link", {0, kOtherUser}, 0, true, true, 1},
      {"root's link to root's link", {0, 0}, 0, true, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string door = dir.Path("door");
    std::filesystem::create_directory(door);
    std::filesystem::create_directory(dir.Path("elsewhere"));
    const std::string target = dir.Path("elsewhere/TARGET");
    if (c.target_exists) WriteBytes(target, "someone else's");
    std::vector<std::string> links;
    for (std::size_t i = 0; i < c.chain.size(); ++i) {
      links.push_back(door + (i == 0 ? "/FILE" : "/LINK" + std::to_string(i)));
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
      const bool last = i + 1 == links.size();
      const std::string next = last ? (c.relative ? "../elsewhere/TARGET" : target)
                                    : std::filesystem::path(links[i + 1]).filename().string();
      PlantLink(next, links[i], c.chain[i]);
    }
    ASSERT_EQ(chown(door.c_str(), c.folder_owner, static_cast<gid_t>(-1)), 0);

    for (const int flags : {O_WRONLY | O_CREAT | O_APPEND, O_RDWR | O_CREAT}) {
      SCOPED_TRACE(flags & O_APPEND ? "appending" : "read-write");
      Told told;
      errno = 0;
      const int fd = OpenFileForWriting(links[0], flags);
      if (c.refused_at < 0) {
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(write(fd, "ours", 4), 4);
        close(fd);
        EXPECT_TRUE(told.links.empty());
        EXPECT_EQ(RefusedLinkAt(links[0]), std::nullopt);
      } else {
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(errno, EACCES);
        ASSERT_EQ(told.links.size(), 1u);
        EXPECT_EQ(told.links[0].path, links[static_cast<std::size_t>(c.refused_at)]);
        EXPECT_EQ(told.links[0].owner, kOtherUser);
        ASSERT_TRUE(RefusedLinkAt(links[0]));
      }
    }
    if (c.refused_at < 0) {
      // Appended, then written over its start.
      EXPECT_EQ(ReadBytes(target), c.target_exists ? "oursone else'sours" : "ours");
    } else if (c.target_exists) {
      EXPECT_EQ(ReadBytes(target), "someone else's");
    } else {
      EXPECT_FALSE(std::filesystem::exists(target));
    }
    // The links themselves stay as they were.
    for (const std::string& link : links) EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
}

// A file replaced whole (the drop file, a hall of fame trimmed) follows the same rule: through
// a refused link nothing is written, and the link is not replaced either.
TEST(LinkRuleTest, AFileReplacedWholeGoesThroughTrustedLinksOnly) {
  if (!IsRoot()) GTEST_SKIP() << "links of other users are made as root";
  for (const uid_t owner : {static_cast<uid_t>(0), kOtherUser}) {
    SCOPED_TRACE("a link of user " + std::to_string(owner));
    testing::TempDir dir;
    WriteBytes(dir.Path("TARGET"), "someone else's");
    PlantLink(dir.Path("TARGET"), dir.Path("DOOR.SYS"), owner);
    Told told;
    if (owner == 0) {
      ReplaceFile(dir.Path("DOOR.SYS"), "ours", 30);
      EXPECT_EQ(ReadBytes(dir.Path("TARGET")), "ours");
      EXPECT_TRUE(told.links.empty());
    } else {
      try {
        ReplaceFile(dir.Path("DOOR.SYS"), "ours", 30);
        ADD_FAILURE() << "replaced";
      } catch (const DoorFailure& failure) {
        EXPECT_EQ(failure.Number(), kErrPermissionDenied);
        EXPECT_EQ(failure.Place(), 30);
      }
      EXPECT_EQ(ReadBytes(dir.Path("TARGET")), "someone else's");
      ASSERT_EQ(told.links.size(), 1u);
      EXPECT_EQ(RefusedLinkText(told.links[0]),
                dir.Path("DOOR.SYS") + " is a symbolic link of user 65534, not followed");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("DOOR.SYS")));
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
  }
}

// The writer that is the door's user and not root: its own links are followed, another user's
// are not, and root's still are. Run in a child that takes that user.
TEST(LinkRuleTest, TheDoorUsersOwnLinksAreFollowed) {
  if (!IsRoot()) GTEST_SKIP() << "the child takes another user, which root may";
  testing::TempDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  const struct {
    const char* link;
    uid_t owner;
    bool followed;
  } cases[] = {{"MINE", kDoorUser, true}, {"ROOTS", 0, true}, {"OTHERS", kOtherUser, false}};
  for (const auto& c : cases) {
    const std::string target = dir.Path(std::string(c.link) + ".TARGET");
    WriteBytes(target, "");
    ASSERT_EQ(chown(target.c_str(), kDoorUser, static_cast<gid_t>(-1)), 0);
    PlantLink(target, dir.Path(c.link), c.owner);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (seteuid(kDoorUser) != 0) _exit(2);
      const int fd = OpenFileForWriting(dir.Path(c.link), O_WRONLY | O_APPEND);
      if (fd < 0) _exit(errno == EACCES ? 1 : 3);
      _exit(write(fd, "x", 1) == 1 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.followed ? 0 : 1);
    EXPECT_EQ(ReadBytes(dir.Path(std::string(c.link) + ".TARGET")), c.followed ? "x" : "");
  }
}

// The notice's own log may be such a link: the refusal met while telling is not told again.
TEST(LinkRuleTest, ARefusalWhileTellingIsNotToldAgain) {
  if (!IsRoot()) GTEST_SKIP() << "links of other users are made as root";
  testing::TempDir dir;
  WriteBytes(dir.Path("TARGET"), "");
  PlantLink(dir.Path("TARGET"), dir.Path("LOG"), kOtherUser);
  PlantLink(dir.Path("TARGET"), dir.Path("FILE"), kOtherUser);
  std::vector<std::string> told;
  const RefusedLinkNotice notice([&](const RefusedLink& link) {
    told.push_back(link.path);
    EXPECT_EQ(OpenFileForWriting(dir.Path("LOG"), O_WRONLY | O_APPEND), -1);
  });
  EXPECT_EQ(OpenFileForWriting(dir.Path("FILE"), O_WRONLY), -1);
  EXPECT_EQ(told, std::vector<std::string>{dir.Path("FILE")});
  EXPECT_EQ(ReadBytes(dir.Path("TARGET")), "");
}

}  // namespace
}  // namespace gramble
