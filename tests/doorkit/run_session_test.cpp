// Every way a session's body can end, turned into the exit status and the error log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <type_traits>

#include "base/door_error.h"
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
      {"errno failure",
       [](Kit&) { throw std::system_error(ENOSPC, std::generic_category()); }, kExitFailed,
       "Vestibar: ERROR #  61  in Line 0  ON "},
      {"out of memory", [](Kit&) { throw std::bad_alloc(); }, kExitFailed,
       "Vestibar: ERROR #  7  in Line 0  ON "},
      {"any other exception", [](Kit&) { throw std::logic_error("bug"); }, kExitFailed,
       "Vestibar: ERROR #  5  in Line 0  ON "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.Path("VSTBAR.ERR"));
    kit.ending = false;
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

}  // namespace
}  // namespace gramble
