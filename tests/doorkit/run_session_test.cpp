// Every way a session's body can end, turned into the exit status and the error log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <type_traits>

#include "base/door_error.h"
#include "base/file_locks.h"
#include "doorkit/serial/serial_port.h"
#include "doorkit/session.h"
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
    kit.ending.Begun = false;
    kit.ending.LogoffRequested = false;
    kit.ending.ExitCode = 0;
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
    kit.ending.Begun = false;
    kit.ending.LogoffRequested = false;
    kit.ending.ExitCode = 0;
    CallerInfo read;
    std::string path;
    if (c.drop_file != nullptr) {
      path = dir.Path("node/") + c.drop_file;
      std::filesystem::copy_file(std::string(GRAMBLE_DROPFILES_DATA) + "/" + c.drop_file, path);
      ReadDropFile(path, clock.Now(), read);
    }
    read.ConnectSpeed = "38400";
    read.IsLocal = false;
    read.LocalDisplay = true;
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

// A DOOR32.SYS caller is on a descriptor the BBS handed over: before a byte is sent it must be
// open and of the connection's kind, or the session ends logged with a number of its own.
TEST_F(RunSessionTest, TheInheritedDescriptorIsCheckedAtTheStart) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  int master = -1, terminal_fd = -1;
  ASSERT_EQ(openpty(&master, &terminal_fd, nullptr, nullptr, nullptr), 0);
  const int file = open(dir.Path("GRAMBLE.CFG").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  const int closed = dup(file);
  close(closed);
  const auto text = [](int fd) { return std::to_string(fd); };
  // What the door found before it opened anything of its own, as the door's start peeks.
  const auto peeked = [](int fd, serial::DescriptorKind kind) {
    return CallerLine{CallerLine::kInheritedSocket, fd, kind};
  };
  using serial::DescriptorKind;
  const struct {
    const char* name;
    const char* type;
    std::string descriptor;
    const char* logged;  // the start of the one log line; nullptr: the session opens
    std::optional<CallerLine> peek = std::nullopt;
  } cases[] = {
      {"a telnet socket", "2", text(sockets[0]), nullptr},
      {"a serial device", "1", text(terminal_fd), nullptr},
      {"local: no descriptor", "0", "x", nullptr},
      {"not a number", "2", "five", "Vestibar: ERROR #  52  in Line 32  ON "},
      {"negative", "2", "-4", "Vestibar: ERROR #  52  in Line 32  ON "},
      {"not open", "2", text(closed), "Vestibar: ERROR #  52  in Line 32  ON "},
      {"a regular file", "2", text(file), "Vestibar: ERROR #  54  in Line 32  ON "},
      {"a pipe", "2", text(pipe_ends[0]), "Vestibar: ERROR #  54  in Line 32  ON "},
      {"a socket for a serial line", "1", text(sockets[0]),
       "Vestibar: ERROR #  54  in Line 32  ON "},
      {"a terminal for a telnet line", "2", text(terminal_fd),
       "Vestibar: ERROR #  54  in Line 32  ON "},
      {"handed over", "2", text(sockets[0]), nullptr, peeked(sockets[0], DescriptorKind::kSocket)},
      // The number is open now, but it was not when the door started: the door's own.
      {"opened by the door itself", "1", text(terminal_fd),
       "Vestibar: ERROR #  52  in Line 32  ON ", peeked(terminal_fd, DescriptorKind::kNotOpen)},
      {"a descriptor the peek did not see", "2", text(sockets[0]),
       "Vestibar: ERROR #  52  in Line 32  ON ", peeked(97, DescriptorKind::kSocket)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.Path("VSTBAR.ERR"));
    caller = CallerInfo{};
    kit.ending.Begun = false;
    port.ClosePort();
    std::ofstream(dir.Path("node.cfg"), std::ios::binary)
        << dir.Path("DOOR32.SYS") << "\r\nBBS\r\nSam\r\nSysop\r\n";
    std::ofstream(dir.Path("DOOR32.SYS"), std::ios::binary)
        << c.type << "\r\n"
        << c.descriptor << "\r\n38400\r\nBBS\r\n7\r\nPat\r\n\r\n"
        << "20\r\n45\r\n1\r\n1\r\n";
    CommandLine command_line = ParseCommandLine({dir.Path("node.cfg")});
    command_line.Peeked = c.peek;
    EXPECT_EQ(RunSession(kit, [&] { OpenSession(kit, command_line); }),
              c.logged != nullptr ? kExitFailed : 0);
    const std::string log = Log();
    if (c.logged == nullptr) {
      EXPECT_EQ(log, "");
      EXPECT_EQ(port.IsOpen(), std::string(c.type) != "0");
    } else {
      EXPECT_EQ(log.rfind(c.logged, 0), 0u) << log;
      EXPECT_FALSE(port.IsOpen()) << "a line was opened on a descriptor that failed the check";
    }
  }
  for (const int fd :
       {sockets[0], sockets[1], pipe_ends[0], pipe_ends[1], master, terminal_fd, file}) {
    close(fd);
  }
}

// A PCBoard node whose PCBOARD.DAT names a user file that is not there (a DOS path): the
// session opens, and the error log names the path so that the sysop can mend PCBOARD.DAT.
TEST_F(RunSessionTest, AMissingUserFileIsLoggedAndTheSessionGoesOn) {
  std::filesystem::create_directory(dir.Path("node"));
  std::string node(128, ' ');
  node.replace(18, 5, "14400");
  node[23] = 2;  // user record 2
  node[24] = 0;
  node[111] = 1;  // node 1
  node[125] = '1';
  std::ofstream(dir.Path("node/PCBOARD.SYS"), std::ios::binary) << node;
  std::string dat;
  for (int line = 1; line <= 119; ++line)
    dat += (line == 29 ? "C:\\PCB\\USERS" : "") + std::string("\r\n");
  std::ofstream(dir.Path("node/PCBOARD.DAT"), std::ios::binary) << dat;
  std::ofstream(dir.Path("node.cfg"), std::ios::binary)
      << dir.Path("node/PCBOARD.SYS") << "\r\nBBS\r\nSam\r\nSysop\r\n";
  const CommandLine command_line = ParseCommandLine({dir.Path("node.cfg")});
  EXPECT_EQ(RunSession(kit, [&] { OpenSession(kit, command_line); }), 0);
  const std::string log = Log();
  EXPECT_EQ(log.rfind("Vestibar: PCBOARD.DAT's user file C:/PCB/USERS cannot be opened: No such "
                      "file or directory ON ",
                      0),
            0u)
      << log;
  EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line";
  EXPECT_TRUE(port.IsOpen());
}

// A telnet caller's Goodbye: nothing written back, nothing logged, and no modem to hang up,
// so the connection is ended at once without a modem command.
// A wait for a lock that another process holds ends once the caller's time is used up, and the
// session then ends as at a lost carrier; with time left, the wait gets the lock once it is free.
// The holder lets go after a while, so that a wait that never gives up shows as a lock taken.
TEST_F(RunSessionTest, ALockWaitEndsWhenTheCallersTimeIsUsedUp) {
  const struct {
    const char* name;
    std::int64_t played_ms;
    bool gets_lock;
  } cases[] = {
      // In this order: the clock does not go back.
      {"time left", 0, true},
      {"time used up", 59 * 60 * 1000LL, false},
  };
  const std::string path = dir.Path("GRAMBLE.LCK");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit.ending.Begun = false;
    kit.ending.ExitCode = 0;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
      const UniqueFd fd = OpenShared(path);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      if (fcntl(fd.Get(), F_OFD_SETLK, &lock) != 0) _exit(1);
      [[maybe_unused]] const ssize_t told = write(ready[1], "x", 1);
      usleep(1500 * 1000);
      _exit(0);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    bool got_lock = false;
    const int status = RunSession(kit, [&] {
      clock.Advance(c.played_ms);
      const LockFileGuard guard(path, LockFileGuard::Mode::kShared);
      got_lock = true;
      CloseSession(kit, "N");
    });
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(got_lock, c.gets_lock);
    EXPECT_EQ(Log(), "");
  }
}

TEST_F(RunSessionTest, AGoodbyeOnATelnetSocketEndsTheConnection) {
  for (const std::int16_t type : {kConnectionTelnet, kConnectionSerial}) {
    SCOPED_TRACE(type);
    std::filesystem::remove(dir.Path("VSTBAR.ERR"));
    kit.ending.Begun = false;
    kit.ending.LogoffRequested = false;
    caller.DropFileType = kDoor32Sys;
    caller.ConnectionType = type;
    // The line the door opens for that connection type: a socket has no modem.
    port.has_modem = type == kConnectionSerial;
    caller.ConnectSpeed = "38400";
    caller.IsLocal = false;
    caller.LocalDisplay = true;
    std::int16_t status = 0;
    port.OpenPort(1, status, 0, serial::kFlowBoth);
    port.SetDtr(1);
    TakeSent();
    const std::int64_t start = clock.MonotonicMs();
    EXPECT_EQ(RunSession(kit, [&] { CloseSession(kit, "G"); }), 62);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Row(20).find("Error writing System File!!"), std::string::npos);
    const bool modem_command = port.Sent().find("ATH") != std::string::npos;
    EXPECT_EQ(modem_command, type == kConnectionSerial);
    if (type == kConnectionTelnet) {
      EXPECT_FALSE(port.Dtr());
      EXPECT_LT(clock.MonotonicMs() - start, 1000) << "waited for a modem";
    }
  }
}

}  // namespace
}  // namespace gramble
