// Every way a session's body can end, turned into the exit status and the error log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <type_traits>

#include "base/door_error.h"
#include "dropfiles/drop_file.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

// No handler written for the door's failures can catch the end of a session.
static_assert(!std::is_base_of_v<std::exception, SessionEnd>);

class RunSessionTest : public testing::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  std::string Log() {
    std::ifstream in(dir.Path("VSTBAR.ERR"), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  testing::TempDir dir;
  std::filesystem::path previous_;
};

TEST_F(RunSessionTest, EachWayOutHasItsStatusAndOnlyFailuresAreLogged) {
  const struct {
    const char* name;
    std::function<void(Kit&)> body;
    int status;
    const char* logged;  // the start of the one log line; nullptr: nothing logged
  } cases[] = {
      {"quiet close", [](Kit& k) { CloseSession(k, "N"); }, 0, nullptr},
      {"log-off with hang-up", [](Kit& k) { CloseSession(k, "G"); }, 62, nullptr},
      {"an end inside a general handler still ends the session",
       [](Kit& k) {
         try {
           CloseSession(k, "N");
         } catch (const std::exception&) {
           ADD_FAILURE() << "the end of the session was caught as a failure";
         } catch (...) {
           throw;
         }
       },
       0, nullptr},
      {"door failure", [](Kit&) { throw DoorFailure(kErrFileNotFound, 20); }, kExitFailed,
       "Vestibar: ERROR #  53  in Line 20  ON "},
      {"errno failure", [](Kit&) { throw std::system_error(ENOSPC, std::generic_category()); },
       kExitFailed, "Vestibar: ERROR #  61  in Line 0  ON "},
      {"out of memory", [](Kit&) { throw std::bad_alloc(); }, kExitFailed,
       "Vestibar: ERROR #  7  in Line 0  ON "},
      {"any other exception", [](Kit&) { throw std::logic_error("bug"); }, kExitFailed,
       "Vestibar: ERROR #  5  in Line 0  ON "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.Path("VSTBAR.ERR"));
    kit.Ending = false;
    kit.LogoffRequested = false;
    kit.ExitCode = 0;
    EXPECT_EQ(RunSession(kit, [&] { c.body(kit); }), c.status);
    const std::string log = Log();
    if (c.logged == nullptr) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_EQ(log.rfind(c.logged, 0), 0u) << log;
      EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line";
    }
  }
}

// The session's end writes the caller back into the BBS's drop file, or says why it could not.
TEST_F(RunSessionTest, TheDropFileIsWrittenBackAtTheEnd) {
  const struct {
    const char* name;
    const char* drop_file;  // a golden drop file; nullptr: none was read
    const char* mode;
    bool remove_directory;  // the drop file's directory goes before the end
    int status;
    const char* logged;  // the start of the one log line; nullptr: nothing logged
    const char* shown;   // on the local screen at row 20; nullptr: not checked
  } cases[] = {
      {"farewell", "DOOR.SYS", "Y", false, 0, nullptr, nullptr},
      {"log-off from DOOR.SYS", "DOOR.SYS", "G", false, 62, nullptr, nullptr},
      {"log-off from CALLINFO.BBS", "CALLINFO.BBS", "G", false, 1, nullptr, nullptr},
      {"a drop file that cannot be written back", "DOOR.SYS", "N", true, kExitFailed,
       "Vestibar: ERROR #  53  AT LINE  30  ON ", nullptr},
      {"a format with no writer", nullptr, "N", false, 0, nullptr, "Error writing System File!!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.Path("VSTBAR.ERR"));
    std::filesystem::remove_all(dir.Path("node"));
    std::filesystem::create_directory(dir.Path("node"));
    kit.Ending = false;
    kit.LogoffRequested = false;
    kit.ExitCode = 0;
    CallerInfo read;
    std::string path;
    if (c.drop_file != nullptr) {
      path = dir.Path("node/") + c.drop_file;
      std::filesystem::copy_file(std::string(GRAMBLE_DROPFILES_DATA) + "/" + c.drop_file, path);
      ReadDropFile(path, clock.Now(), read);
    }
    read.ConnectSpeed = "38400";
    read.IsLocal = 0;
    read.LocalDisplay = -1;
    caller = read;
    std::int16_t status = 0;
    port.OpenPort(1, status, 0, serial::kFlowBoth);
    // Written back means replaced: a new file renamed over the one read.
    struct stat before {};
    if (c.drop_file != nullptr) stat(path.c_str(), &before);
    if (c.remove_directory) std::filesystem::remove_all(dir.Path("node"));
    EXPECT_EQ(RunSession(kit, [&] { CloseSession(kit, c.mode); }), c.status);
    const std::string log = Log();
    if (c.logged == nullptr) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_EQ(log.rfind(c.logged, 0), 0u) << log;
    }
    if (c.drop_file != nullptr && !c.remove_directory) {
      struct stat after {};
      ASSERT_EQ(stat(path.c_str(), &after), 0);
      EXPECT_NE(after.st_ino, before.st_ino) << "not written back";
    }
    if (c.shown != nullptr) {
      EXPECT_NE(Row(20).find(c.shown), std::string::npos) << Row(20);
    }
  }
}

}  // namespace
}  // namespace gramble
