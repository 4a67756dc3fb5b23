// The launch styles of hosts that give the door its caller's connection otherwise than in a
// drop file: the connection's descriptor number as --socket's argument, and a port on
// 127.0.0.1 the host listens on for the door to connect to (--connect). Each plays a word
// over a DOOR.SYS whose own port (COM1:) the option overrides.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "doorkit/console/virtual_screen.h"
#include "doorkit/session.h"
#include "records/player_record.h"
#include "tests/e2e/dealt_words.h"
#include "tests/e2e/door_process.h"
#include "tests/e2e/shown_text.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

using testing::DoorProcess;
using testing::ScreenText;

constexpr char kFaketime[] = "/usr/bin/faketime";
constexpr char kStart[] = "@2026-06-15 12:00:30";

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The caller's end of a connection the door made to a port of ours: the door started with its
// standard input and output on /dev/null, as a host's background door is.
class ConnectedCaller {
 public:
  explicit ConnectedCaller(const std::string& dir) : dir_(dir) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
    }
    port_ = ntohs(address.sin_port);
  }
  ~ConnectedCaller() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (connection_ >= 0) close(connection_);
    close(listener_);
  }

  int Port() const { return port_; }

  void Start(const std::vector<std::string>& args) {
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }

  // Accepts the door's connection within the deadline.
  bool Accept(int timeout_ms = 10000) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return connection_ >= 0;
  }

  // Reads until needle has come since the last Type, or timeout_ms pass.
  bool ReadUntil(const std::string& needle, int timeout_ms = 10000) {
    const long long deadline = NowMs() + timeout_ms;
    while (received_.find(needle, typed_at_) == std::string::npos) {
      const long long left = deadline - NowMs();
      if (left <= 0 || !Drain(static_cast<int>(left))) return false;
    }
    return true;
  }
  // ReadUntil, then on until nothing comes for kSettleMs: the door waits at its prompt.
  bool Answer(const std::string& prompt, const std::string& keys) {
    if (!ReadUntil(prompt)) return false;
    while (Drain(DoorProcess::kSettleMs)) {
    }
    Type(keys);
    return true;
  }
  void Type(const std::string& keys) {
    typed_at_ = received_.size();
    [[maybe_unused]] const ssize_t sent = write(connection_, keys.data(), keys.size());
  }
  const std::string& Received() const { return received_; }
  int Wait(int timeout_ms = 10000) {
    const long long deadline = NowMs() + timeout_ms;
    while (NowMs() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      Drain(50);
    }
    return -1;
  }

 private:
  // One read within timeout_ms; false when nothing came.
  bool Drain(int timeout_ms) {
    pollfd p{connection_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(connection_, buffer, sizeof buffer);
    if (n <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  std::string dir_;
  int listener_ = -1;
  int connection_ = -1;
  int port_ = 0;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string received_;
  std::size_t typed_at_ = 0;
};

class LaunchStyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kFaketime, X_OK) != 0) GTEST_SKIP() << "faketime is not installed";
    testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir.Path(), dir.Path("DOOR.SYS"), "Launch BBS");
    // COM1: would be /dev/ttyS0: the option must win over the drop file's port.
    testing::WriteCallerDoorSys(dir.Path("DOOR.SYS"), "COM1:", "Y");
  }

  // The caller's part: the terminal's answers, the instructions declined, one word of the
  // letters dealt in the door's first second (or the next), and the way out.
  template <typename Caller>
  void PlayAWord(Caller& caller) {
    ASSERT_TRUE(caller.Answer("\x1b[6n", "\x1b[1;1R"));
    ASSERT_TRUE(caller.Answer("\x1b[6n", "\x1b[1;3R"));
    ASSERT_TRUE(caller.Answer("Want Instructions?", "\r")) << ScreenText(caller.Received());
    ASSERT_TRUE(caller.Answer("Option:", "")) << ScreenText(caller.Received());
    VirtualScreen board;
    board.Write(caller.Received());
    for (const int second : {30, 31}) {
      const DealtLetters letters = testing::LettersOfSecond(second);
      if (board.RowText(21).find(testing::Spaced(letters)) != std::string::npos) {
        word = testing::WordsFor(letters).at(0);
      }
    }
    ASSERT_FALSE(word.empty()) << ScreenText(caller.Received());
    caller.Type(word + "\r");
    ASSERT_TRUE(caller.Answer(word, "q\r")) << ScreenText(caller.Received());
    ASSERT_TRUE(caller.Answer("Another", "n\r")) << ScreenText(caller.Received());
    ASSERT_TRUE(caller.Answer("Continue", "\r")) << ScreenText(caller.Received());
  }

  // The word is in the player file, and the door logged nothing.
  void ExpectTheWordScored() {
    std::ifstream log(dir.Path("VSTBAR.ERR"), std::ios::binary);
    EXPECT_FALSE(log.is_open()) << std::string((std::istreambuf_iterator<char>(log)), {});
    std::ifstream in(dir.Path("GRAMBLE.USR"), std::ios::binary);
    const std::string players((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(players.size(), kPlayerRecordSize);
    const PlayerRecord record = UnpackPlayerRecord(players);
    EXPECT_EQ(record.Name.substr(0, 10), "PAT CALLER");
    EXPECT_DOUBLE_EQ(record.Score, testing::Score(word));
  }

  testing::TempDir dir;
  std::string word;
};

TEST_F(LaunchStyleTest, SocketNamesTheCallersDescriptor) {
  DoorProcess door(kFaketime,
                   {"-f", kStart, GRAMBLE_BINARY, "GRAMBLE.CFG", "--socket",
                    std::to_string(DoorProcess::kSocketDescriptor)},
                   dir.Path(), DoorProcess::Line::kSocket);
  PlayAWord(door);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(testing::LastText(door.Received()), "Please wait while Launch BBS reloads.")
      << ScreenText(door.Received());
  // Handed back to the host, which keeps the caller.
  EXPECT_TRUE(door.ConnectionOpen());
  ExpectTheWordScored();
}

// A door that cannot start after its title (no dictionary where --data says) tells the caller
// on the socket in one line, the last the caller sees, and hands the connection back.
TEST_F(LaunchStyleTest, ASocketCallerIsToldWhenTheDoorCannotStart) {
  DoorProcess door(GRAMBLE_BINARY,
                   {"GRAMBLE.CFG", "--socket", std::to_string(DoorProcess::kSocketDescriptor),
                    "--data", dir.Path("nowhere")},
                   dir.Path(), DoorProcess::Line::kSocket);
  ASSERT_TRUE(door.Answer("\x1b[6n", "\x1b[1;1R"));
  ASSERT_TRUE(door.Answer("\x1b[6n", "\x1b[1;3R"));
  EXPECT_EQ(door.Wait(), kExitFailed);
  EXPECT_EQ(testing::LastText(door.Received()),
            "GRAMBLE could not start (or go on); please tell the sysop.")
      << ScreenText(door.Received());
  EXPECT_TRUE(door.ConnectionOpen());
}

TEST_F(LaunchStyleTest, ConnectReachesThePortTheHostListensOn) {
  ConnectedCaller caller(dir.Path());
  caller.Start({kFaketime, "-f", kStart, GRAMBLE_BINARY, "GRAMBLE.CFG", "--connect",
                "127.0.0.1:" + std::to_string(caller.Port())});
  ASSERT_TRUE(caller.Accept()) << "the door did not connect";
  PlayAWord(caller);
  EXPECT_EQ(caller.Wait(), 0);
  EXPECT_EQ(testing::LastText(caller.Received()), "Please wait while Launch BBS reloads.")
      << ScreenText(caller.Received());
  ExpectTheWordScored();
}

}  // namespace
}  // namespace gramble
