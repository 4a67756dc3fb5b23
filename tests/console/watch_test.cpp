// The door's end of the watch socket on a temporary directory: what it makes of what it finds
// at the socket's path, what each request gets, and the watcher coming and going.
#include "doorkit/console/watch_listener.h"
#include "watch/watch_client.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

// The system's clock: these tests run on real terminals and sockets.
SystemClock real_clock;

// A socket bound at path and closed at once, as a killed door leaves it.
void LeaveStaleSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

int Connect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What the door sent on fd, until it has sent nothing for a moment or closed.
std::string Answer(int fd) {
  std::string got;
  pollfd in{fd, POLLIN, 0};
  char buffer[4096];
  while (poll(&in, 1, 100) > 0) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

bool ClosedByTheDoor(int fd) {
  pollfd in{fd, POLLIN, 0};
  char byte;
  return poll(&in, 1, 100) > 0 && recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

NodeSummary Summary() {
  return {.Node = 3, .Caller = "Pat\tCaller", .MinutesLeft = 41, .Since = "09:58"};
}

class WatchListenerTest : public ::testing::Test {
 protected:
  std::unique_ptr<TerminalSource> Listen() {
    why.clear();
    return ListenForWatchers(path, Summary, why, real_clock);
  }

  // Connects, sends a request and lets the door take it in.
  int Request(TerminalSource& source, const std::string& line, Terminal** attached = nullptr) {
    const int fd = Connect(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(send(fd, line.data(), line.size(), 0), static_cast<ssize_t>(line.size()));
    Terminal* now = nullptr;
    for (int i = 0; i < 3; ++i) now = source.Poll();
    if (attached != nullptr) *attached = now;
    return fd;
  }

  testing::TempDir dir;
  std::string path = dir.Path("GRAMBLE.N3.sock");
  std::string why;
};

TEST_F(WatchListenerTest, WhatIsFoundAtTheSocketsPath) {
  const struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    bool listens;
    const char* why;
  } cases[] = {
      {"nothing", [](const std::string&) {}, true, ""},
      {"a socket a killed door left", LeaveStaleSocket, true, ""},
      {"a regular file",
       [](const std::string& path) { std::ofstream(path) << "the sysop's notes"; }, false,
       "GRAMBLE.N3.sock exists and is not a socket"},
      {"a symbolic link to a socket",
       [](const std::string& path) {
         LeaveStaleSocket(path + ".real");
         std::filesystem::create_symlink(path + ".real", path);
       },
       false, "GRAMBLE.N3.sock exists and is not a socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(path);
    const struct stat before = [&] {
      struct stat s {};
      lstat(path.c_str(), &s);
      return s;
    }();
    {
      const auto source = Listen();
      EXPECT_EQ(source != nullptr, c.listens) << why;
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      struct stat now {};
      ASSERT_EQ(lstat(path.c_str(), &now), 0);
      if (c.listens) {
        EXPECT_TRUE(S_ISSOCK(now.st_mode));
        EXPECT_EQ(now.st_mode & 0777, 0600u);
        const int fd = Connect(path);
        EXPECT_GE(fd, 0) << "a fresh socket, not the stale one";
        close(fd);
      } else {
        EXPECT_EQ(now.st_ino, before.st_ino) << "left as it was";
        EXPECT_EQ(now.st_mode, before.st_mode);
      }
    }
    // The listener removes its own socket, and only that.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path)), !c.listens);
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".real");
  }
}

TEST_F(WatchListenerTest, SocketsThatAreNotOursAreLeftAlone) {
  {
    const auto running = Listen();
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(Listen(), nullptr);
    EXPECT_NE(why.find("in use by another door"), std::string::npos) << why;
  }
  if (geteuid() == 0) {
    LeaveStaleSocket(path);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(Listen(), nullptr);
    EXPECT_NE(why.find("belongs to another user"), std::string::npos) << why;
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  path = dir.Path("no such directory/GRAMBLE.N3.sock");
  EXPECT_EQ(Listen(), nullptr);
  EXPECT_NE(why.find("cannot create"), std::string::npos) << why;
}

TEST_F(WatchListenerTest, EachRequestGetsItsAnswer) {
  const auto source = Listen();
  ASSERT_NE(source, nullptr);

  // A listing: the summary, its fields kept free of tabs, and the end of the connection.
  int fd = Request(*source, "LIST\n");
  EXPECT_EQ(Answer(fd), "NODE\t3\t0\t41\t09:58\tPat Caller\n");
  EXPECT_TRUE(ClosedByTheDoor(fd));
  close(fd);

  for (const std::string& garbage : {std::string("HELLO\n"), std::string(200, 'x')}) {
    fd = Request(*source, garbage);
    EXPECT_EQ(Answer(fd), "UNKNOWN REQUEST\n");
    close(fd);
  }
  EXPECT_EQ(source->Poll(), nullptr);

  // A watcher, with keys sent along with its request; a second is told the node is watched,
  // and the listing says so.
  Terminal* attached = nullptr;
  const int watcher = Request(*source, "WATCH ASCII\nab", &attached);
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(Answer(watcher), "OK\n");
  EXPECT_FALSE(attached->Utf8());
  char keys[8];
  EXPECT_EQ(std::string(keys, attached->Read(keys, sizeof keys)), "ab");
  fd = Request(*source, "WATCH UTF8\n");
  EXPECT_EQ(Answer(fd), "BUSY\n");
  close(fd);
  fd = Request(*source, "LIST\n");
  EXPECT_EQ(Answer(fd), "NODE\t3\t1\t41\t09:58\tPat Caller\n");
  close(fd);
  EXPECT_EQ(source->Poll(), attached);

  // The screen reaches it; its keys reach the door.
  EXPECT_TRUE(attached->Write("screen", 100));
  EXPECT_EQ(Answer(watcher), "screen");
  ASSERT_EQ(send(watcher, "\x1b[A", 3, 0), 3);
  ASSERT_GE(poll(std::array{pollfd{source->WaitHandle(), POLLIN, 0}}.data(), 1, 1000), 1);
  EXPECT_EQ(std::string(keys, attached->Read(keys, sizeof keys)), "\x1b[A");

  // It goes: the door notices once its last keys are read, and another may watch.
  close(watcher);
  source->Poll();
  EXPECT_EQ(attached->Read(keys, sizeof keys), 0u);
  EXPECT_EQ(source->Poll(), nullptr);
  fd = Request(*source, "WATCH UTF8 24\n", &attached);
  EXPECT_EQ(Answer(fd), "OK\n");
  ASSERT_NE(attached, nullptr);
  EXPECT_TRUE(attached->Utf8());
  EXPECT_EQ(attached->Rows(), 24) << "the watcher's height, for the mirror to fit";
  close(fd);
}

// A watcher that stops reading never holds the door: what it cannot take is dropped at once
// after the first wait, and the console is told so.
TEST_F(WatchListenerTest, AWatcherThatStopsReadingIsNotWaitedFor) {
  const auto source = Listen();
  ASSERT_NE(source, nullptr);
  Terminal* attached = nullptr;
  const int watcher = Request(*source, "WATCH UTF8\n", &attached);
  ASSERT_NE(attached, nullptr);
  const std::string frame(64 * 1024, 'x');
  bool dropped = false;
  for (int i = 0; i < 64 && !dropped; ++i) dropped = !attached->Write(frame, 50);
  EXPECT_TRUE(dropped);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(attached->Write(frame, 1000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  close(watcher);
}

// The listing asks every watch socket of the directory: running nodes by number, a socket a
// killed door left and files that are no node's skipped.
TEST_F(WatchListenerTest, TheListingHasTheRunningNodesInOrder) {
  std::string ignored;
  const auto ten = ListenForWatchers(dir.Path("GRAMBLE.N10.sock"), Summary, ignored, real_clock);
  const auto two = ListenForWatchers(dir.Path("GRAMBLE.N2.sock"), Summary, ignored, real_clock);
  ASSERT_TRUE(ten && two);
  LeaveStaleSocket(dir.Path("GRAMBLE.N5.sock"));
  std::ofstream(dir.Path("GRAMBLE.N7.sock")) << "not a socket";
  LeaveStaleSocket(dir.Path("OTHER.N1.sock"));
  std::atomic<bool> done = false;
  std::thread doors([&] {
    while (!done) {
      ten->Poll();
      two->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const std::vector<NodeSummary> nodes = ListNodes(dir.Path(), real_clock);
  done = true;
  doors.join();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].Node, 2);
  EXPECT_EQ(nodes[1].Node, 10);
  EXPECT_EQ(nodes[1].Caller, "Pat Caller");
  EXPECT_EQ(nodes[1].MinutesLeft, 41);
  EXPECT_EQ(NodeListing(nodes),
            "Node  Caller                          Left  Since\n"
            "   2  Pat Caller                        41  09:58\n"
            "  10  Pat Caller                        41  09:58\n");
  EXPECT_EQ(NodeListing({}), "No node is running in this directory.\n");
}

// A door that takes no connections (stuck in a wait, or stopped): its socket listens but nothing
// accepts. With full, every connection it could queue is already queued.
struct StuckDoor {
  StuckDoor(const std::string& path, bool full) {
    std::string ignored;
    listener = ListenForWatchers(path, Summary, ignored, real_clock);
    EXPECT_NE(listener, nullptr) << ignored;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    while (full && queued.size() < 256) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        break;
      }
      queued.push_back(fd);
    }
  }
  ~StuckDoor() {
    for (const int fd : queued) close(fd);
  }
  std::unique_ptr<TerminalSource> listener;
  std::vector<int> queued;
};

// What body returns, run in a child process so that a body that hangs is stopped: nullopt when
// it had not finished after 30 s.
std::optional<std::string> Bounded(const std::function<std::string()>& body) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    const std::string text = body();
    [[maybe_unused]] const ssize_t put = write(out[1], text.data(), text.size());
    _exit(0);
  }
  close(out[1]);
  std::string got;
  bool ended = false;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !ended && std::chrono::steady_clock::now() < until;) {
    pollfd in{out[0], POLLIN, 0};
    if (poll(&in, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) ended = true;
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  if (!ended) return std::nullopt;
  return got;
}

// Neither a listing, nor a query, nor a new door for the same node waits on a door that takes
// no connections: the listing shows it as not answering beside the nodes that answer.
TEST_F(WatchListenerTest, ADoorThatTakesNoConnectionsHoldsNoOne) {
  const StuckDoor full(dir.Path("GRAMBLE.N4.sock"), true);
  ASSERT_FALSE(full.queued.empty());
  const StuckDoor silent(dir.Path("GRAMBLE.N6.sock"), false);
  std::string ignored;
  const auto two = ListenForWatchers(dir.Path("GRAMBLE.N2.sock"), Summary, ignored, real_clock);
  ASSERT_NE(two, nullptr);
  std::atomic<bool> done = false;
  std::thread door([&] {
    while (!done) {
      two->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const std::optional<std::string> listing =
      Bounded([&] { return NodeListing(ListNodes(dir.Path(), real_clock)); });
  const auto kind_of = [&](const char* name) {
    return Bounded([&, name] {
      return std::to_string(static_cast<int>(QueryNode(dir.Path(name), real_clock).kind));
    });
  };
  const std::optional<std::string> full_kind = kind_of("GRAMBLE.N4.sock");
  const std::optional<std::string> silent_kind = kind_of("GRAMBLE.N6.sock");
  const std::optional<std::string> second_door = Bounded([&] {
    std::string why_not;
    return ListenForWatchers(dir.Path("GRAMBLE.N4.sock"), Summary, why_not, real_clock) ? "listens"
                                                                                        : why_not;
  });
  done = true;
  door.join();

  EXPECT_EQ(listing,
            "Node  Caller                          Left  Since\n"
            "   2  Pat Caller                        41  09:58\n"
            "   4  (not answering: its door is busy or stopped)\n"
            "   6  (not answering: its door is busy or stopped)\n");
  const std::string no_answer = std::to_string(static_cast<int>(NodeAnswer::Kind::kNoAnswer));
  EXPECT_EQ(full_kind, no_answer);
  EXPECT_EQ(silent_kind, no_answer);
  ASSERT_TRUE(second_door.has_value());
  EXPECT_NE(second_door->find("in use by another door"), std::string::npos) << *second_door;
  EXPECT_TRUE(std::filesystem::exists(dir.Path("GRAMBLE.N4.sock")));
}

TEST(WatchProtocolTest, NamesAndSummaries) {
  EXPECT_EQ(WatchSocketName(12), "GRAMBLE.N12.sock");
  const struct {
    const char* name;
    std::optional<int> node;
  } names[] = {{"GRAMBLE.N12.sock", 12}, {"GRAMBLE.N0.sock", 0},     {"GRAMBLE.N012.sock", {}},
               {"GRAMBLE.N.sock", {}},   {"GRAMBLE.N1x.sock", {}},   {"GRAMBLE.N-1.sock", {}},
               {"gramble.n1.sock", {}},  {"GRAMBLE.N1.sock.bak", {}}};
  for (const auto& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NodeOfWatchSocket(c.name), c.node);
  }
  const NodeSummary summary{
      .Node = 4, .Caller = "Ann\x82", .MinutesLeft = 7, .Since = "23:59", .Watched = true};
  const auto back = ParseNodeSummary(NodeSummaryLine(summary));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Node, 4);
  EXPECT_EQ(back->Caller, "Ann\x82");
  EXPECT_EQ(back->MinutesLeft, 7);
  EXPECT_EQ(back->Since, "23:59");
  EXPECT_TRUE(back->Watched);
  for (const char* bad : {"", "NODE\t1\t0\t5\t10:00", "NODE\tx\t0\t5\t10:00\tA",
                          "NODE\t1\t2\t5\t10:00\tA", "LIST\t1\t0\t5\t10:00\tA"}) {
    EXPECT_FALSE(ParseNodeSummary(bad)) << bad;
  }
  // A request to watch, with the watcher's height or without (a watcher of an older door).
  const struct {
    const char* line;
    std::optional<WatchRequest> request;
  } requests[] = {{"WATCH UTF8", WatchRequest{true, 0}},
                  {"WATCH ASCII", WatchRequest{false, 0}},
                  {"WATCH UTF8 24", WatchRequest{true, 24}},
                  {"WATCH ASCII 50", WatchRequest{false, 50}},
                  {"WATCH UTF8 0", {}},
                  {"WATCH UTF8 x", {}},
                  {"WATCH UTF8  24", {}},
                  {"WATCH UTF8 24 80", {}},
                  {"WATCH UTF80", {}},
                  {"WATCH", {}}};
  for (const auto& c : requests) {
    SCOPED_TRACE(c.line);
    const auto parsed = ParseWatchRequest(c.line);
    ASSERT_EQ(parsed.has_value(), c.request.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->Utf8, c.request->Utf8);
    EXPECT_EQ(parsed->Rows, c.request->Rows);
    EXPECT_EQ(WatchRequestLine(*parsed), c.line) << "the line the watcher sends";
  }
  EXPECT_TRUE(WatcherAllowed(1000, 1000));
  EXPECT_TRUE(WatcherAllowed(0, 1000));
  EXPECT_FALSE(WatcherAllowed(1001, 1000));
  EXPECT_FALSE(WatcherAllowed(1000, 0));
}

}  // namespace
}  // namespace gramble
