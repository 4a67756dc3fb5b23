// `gramble --watch`: the watcher's end of the watch socket. Without a node it asks every
// socket in the working directory for its node's summary; with one it puts this terminal in raw
// mode, shows what the door sends and sends the keys typed, until Ctrl-] or the session's end.
#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "doorkit/console/sysop_terminal.h"
#include "watch/watch_client.h"

namespace gramble {
namespace {

// Ctrl-]: detaches here and is never sent, as telnet's escape character.
constexpr char kDetachKey = 0x1d;
// How long a node may take to answer its request.
constexpr int kAnswerWaitMs = 3000;
// Keys typed while the door does not take them wait here up to this much; the terminal is not
// read meanwhile.
constexpr std::size_t kMostKeysHeld = 64 * 1024;
// A watch with nothing happening waits this long at a time: any key, output or signal ends the
// wait sooner, so the length only bounds how long the loop sleeps.
constexpr int kIdleWaitMs = 60 * 1000;
// Keys held while the door's socket has no room are offered again this often.
constexpr int kHeldKeysRetryMs = 20;

volatile sig_atomic_t stop_signalled = 0;
void OnStopSignal(int) { stop_signalled = 1; }

// The time limit of one exchange with the nodes, counted on the watch's clock.
struct Deadline {
  Clock& clock;
  std::int64_t until;
  std::int64_t Left() const { return until - clock.MonotonicMs(); }
};

Deadline AnswerDeadline(Clock& clock) { return {clock, clock.MonotonicMs() + kAnswerWaitMs}; }

struct Connection {
  int fd = -1;
  int error = 0;
};

// A connection to the door at path, made without waiting: a door that takes no connections now
// (stuck in a wait, or stopped) leaves its backlog full, and connect() then fails with EAGAIN
// instead of waiting for ever. The descriptor stays non-blocking; every exchange on it has a
// time limit.
Connection Connect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return {-1, ENAMETOOLONG};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return {-1, errno};
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(fd);
    // A Unix socket connects at once or not at all; a connect still under way is no answer.
    return {-1, error == EINPROGRESS ? EAGAIN : error};
  }
  return {fd, 0};
}

// Sends the bytes by until; false when they could not all go by then.
bool SendAll(int fd, std::string_view bytes, const Deadline& deadline) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    const std::int64_t left = deadline.Left();
    if (left <= 0) return false;
    deadline.clock.WaitWritable(fd, static_cast<int>(left));
  }
  return true;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR && !stop_signalled) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// What a node sent so far; its first line once it has come.
struct Reply {
  std::string got;
  bool ended = false;  // the node closed the connection or it failed
  std::optional<std::string> Line(std::string* rest = nullptr) const {
    const auto end = got.find('\n');
    if (end == std::string::npos) return std::nullopt;
    if (rest != nullptr) *rest = got.substr(end + 1);
    return got.substr(0, end);
  }
  // Nothing more to wait for: a line, the end, or more than any answer holds.
  bool Done() const { return ended || Line() || got.size() > 4096; }
};

// Takes in what the node sent, without waiting.
void Receive(int fd, Reply& reply) {
  char buffer[512];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      reply.got.append(buffer, static_cast<std::size_t>(n));
      if (reply.Done()) return;
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) reply.ended = true;
    return;
  }
}

// The node's first line; what came after it stays in rest. nullopt when none came by until.
std::optional<std::string> ReadLine(int fd, std::string& rest, const Deadline& deadline) {
  Reply reply;
  for (;;) {
    Receive(fd, reply);
    if (reply.Done()) return reply.Line(&rest);
    const std::int64_t left = deadline.Left();
    if (left <= 0) return std::nullopt;
    const int fds[] = {fd};
    deadline.clock.WaitReadable(fds, static_cast<int>(left));
  }
}

std::optional<int> NodeNumber(std::string_view word) {
  int n = 0;
  const auto [at, error] = std::from_chars(word.data(), word.data() + word.size(), n);
  if (word.empty() || error != std::errc() || at != word.data() + word.size() || n < 0) {
    return std::nullopt;
  }
  return n;
}

// A code page 437 text for this terminal.
std::string ForTerminal(std::string_view text, bool utf8) {
  if (utf8) return Cp437TextToUtf8(text);
  std::string out(text);
  for (char& ch : out) {
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte >= 128) ch = Cp437ToAscii(byte);
  }
  return out;
}

std::string NotAnswering(int node) {
  return "Node " + std::to_string(node) + " is not answering (its door is busy or stopped).";
}

// Why a node's socket cannot be reached, as a sentence.
std::string Unreachable(int node, int error) {
  const std::string name = WatchSocketName(node);
  switch (error) {
    case ENOENT:
      return "Node " + std::to_string(node) + " is not running here (no " + name +
             " in this directory).";
    case ECONNREFUSED:
      if (struct stat there{}; lstat(name.c_str(), &there) == 0 && !S_ISSOCK(there.st_mode)) {
        return "Node " + std::to_string(node) + " cannot be watched: " + name + " is not a socket.";
      }
      return "Node " + std::to_string(node) + " is not running (" + name +
             " was left by a door that ended).";
    case EACCES:
    case EPERM:
      return "Node " + std::to_string(node) + " cannot be watched by this user (" + name +
             ": permission denied).";
    case EAGAIN:
      return NotAnswering(node);
    default:
      return "Node " + std::to_string(node) + " cannot be reached (" + name +
             "): " + std::strerror(error) + ".";
  }
}

// Signals that end a watch leave the terminal restored on the way out.
void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGHUP, SIGTERM, SIGINT}) sigaction(signal, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

enum class WatchEnd { kDetached, kSessionEnded, kTerminalGone };

// Shows the door's output and sends the keys typed until one side ends. The waits are the
// clock's: a key, the door's output or a signal ends one at once; keys the door has no room for
// are offered again every kHeldKeysRetryMs.
WatchEnd Relay(int fd, Terminal& terminal, std::string_view first_output, Clock& clock) {
  WriteAll(STDOUT_FILENO, first_output);
  std::string keys;
  for (;;) {
    if (stop_signalled) return WatchEnd::kTerminalGone;
    const int key_fd = terminal.WaitHandle();
    if (key_fd < 0) return WatchEnd::kTerminalGone;
    const bool room_for_keys = keys.size() < kMostKeysHeld;
    const int waited[] = {room_for_keys ? key_fd : -1, fd};
    clock.WaitReadable(waited, keys.empty() ? kIdleWaitMs : kHeldKeysRetryMs);
    if (stop_signalled) return WatchEnd::kTerminalGone;

    // The door's output; its end (a hang-up or an error) is the session's.
    char buffer[8192];
    const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return WatchEnd::kSessionEnded;
    }
    if (got > 0) WriteAll(STDOUT_FILENO, std::string_view(buffer, static_cast<std::size_t>(got)));

    if (room_for_keys) {
      char typed_buffer[4096];
      const std::size_t n = terminal.Read(typed_buffer, sizeof typed_buffer);
      const std::string_view typed(typed_buffer, n);
      const auto detach = typed.find(kDetachKey);
      keys.append(typed.substr(0, detach));
      if (detach != std::string_view::npos) {
        // What was typed before Ctrl-] still goes, if the door takes it at once.
        [[maybe_unused]] const ssize_t sent =
            send(fd, keys.data(), keys.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return WatchEnd::kDetached;
      }
    }
    if (!keys.empty()) {
      const ssize_t n = send(fd, keys.data(), keys.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) keys.erase(0, static_cast<std::size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return WatchEnd::kSessionEnded;
      }
    }
  }
}

int Attach(int node, Clock& clock) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fprintf(stderr, "gramble --watch %d: standard input and output must be a terminal\n",
                 node);
    return 2;
  }
  const Connection connection = Connect(WatchSocketName(node));
  if (connection.fd < 0) {
    std::fprintf(stderr, "%s\n", Unreachable(node, connection.error).c_str());
    return 1;
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{connection.fd};
  CatchStopSignals();

  std::string answer;
  std::optional<std::string> answered;
  WatchEnd end;
  {
    const std::unique_ptr<Terminal> terminal = OpenSysopTerminal(clock);
    if (!terminal) {
      std::fprintf(stderr, "gramble --watch %d: no terminal\n", node);
      return 2;
    }
    const std::string request =
        WatchRequestLine({.Utf8 = terminal->Utf8(), .Rows = terminal->Rows()});
    std::string first_output;
    // A door that refuses may have answered and closed before the request went: its answer
    // still waits to be read.
    const Deadline deadline = AnswerDeadline(clock);
    SendAll(connection.fd, std::string(request) + "\n", deadline);
    answered = ReadLine(connection.fd, first_output, deadline);
    answer = answered.value_or("");
    if (answer != kWatchOk) {
      end = WatchEnd::kSessionEnded;
    } else {
      end = Relay(connection.fd, *terminal, first_output, clock);
      // Plain colours, the cursor shown, and the shell's prompt below the node's screen.
      WriteAll(STDOUT_FILENO, "\x1b[0m\x1b[?25h\x1b[25;1H\r\n");
    }
  }  // the terminal's own settings are back from here

  const std::string who = "node " + std::to_string(node);
  if (answer == kWatchBusy) {
    std::fprintf(stderr, "Node %d is already watched.\n", node);
    return 1;
  }
  if (answer == kWatchRefused) {
    std::fprintf(stderr, "Node %d refused: only the door's own user and root may watch it.\n",
                 node);
    return 1;
  }
  if (!answered) {
    std::fprintf(stderr, "%s\n", NotAnswering(node).c_str());
    return 1;
  }
  if (answer != kWatchOk) {
    std::fprintf(stderr, "Node %d did not answer as a door.\n", node);
    return 1;
  }
  switch (end) {
    case WatchEnd::kDetached:
      std::printf("Detached from %s; its session goes on.\n", who.c_str());
      break;
    case WatchEnd::kSessionEnded:
      std::printf("The session on %s has ended.\n", who.c_str());
      break;
    case WatchEnd::kTerminalGone:
      break;
  }
  return 0;
}

}  // namespace

namespace {

// One node's listing request under way.
struct Query {
  int fd = -1;
  Reply reply;
};

// Starts a listing request: the connection and the request line. An answer that fails at once
// leaves fd -1 and the error.
Query StartQuery(const std::string& path, const Deadline& deadline, int& error) {
  const Connection connection = Connect(path);
  error = connection.error;
  if (connection.fd < 0) return {};
  // As for an attach: a refusal may have come before the request could go.
  SendAll(connection.fd, std::string(kWatchList) + "\n", deadline);
  return {connection.fd, {}};
}

// Waits until every query is done or until has come, all at once.
void AwaitQueries(std::vector<Query*>& queries, const Deadline& deadline) {
  for (;;) {
    std::vector<int> waiting;
    for (Query* q : queries) {
      Receive(q->fd, q->reply);
      if (!q->reply.Done()) waiting.push_back(q->fd);
    }
    const std::int64_t left = deadline.Left();
    if (waiting.empty() || left <= 0) return;
    deadline.clock.WaitReadable(waiting, static_cast<int>(left));
  }
}

NodeAnswer AnswerOf(const Query& query) {
  const std::optional<std::string> line = query.reply.Line();
  if (line == kWatchRefused) return {NodeAnswer::Kind::kRefused};
  if (line) {
    if (auto summary = ParseNodeSummary(*line)) return {NodeAnswer::Kind::kSummary, *summary};
  }
  return {NodeAnswer::Kind::kNoAnswer};
}

NodeAnswer AnswerOfConnectError(int error) {
  if (error == ECONNREFUSED) return {NodeAnswer::Kind::kStale};
  if (error == EACCES || error == EPERM) return {NodeAnswer::Kind::kNoAccess};
  return {NodeAnswer::Kind::kNoAnswer};
}

NodeSummary NotAnsweringNode(int node) {
  NodeSummary summary;
  summary.Node = node;
  summary.Answering = false;
  return summary;
}

}  // namespace

NodeAnswer QueryNode(const std::string& path, Clock& clock) {
  const Deadline deadline = AnswerDeadline(clock);
  int error = 0;
  Query query = StartQuery(path, deadline, error);
  if (query.fd < 0) return AnswerOfConnectError(error);
  std::vector<Query*> queries{&query};
  AwaitQueries(queries, deadline);
  close(query.fd);
  return AnswerOf(query);
}

std::vector<NodeSummary> ListNodes(const std::string& dir, Clock& clock) {
  // Every node is asked at once, so a listing takes one time limit however many do not answer.
  const Deadline deadline = AnswerDeadline(clock);
  std::vector<std::pair<int, Query>> queries;
  std::vector<NodeSummary> nodes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    const std::optional<int> node = NodeOfWatchSocket(name);
    if (!node) continue;
    int connect_error = 0;
    Query query = StartQuery((std::filesystem::path(dir) / name).string(), deadline, connect_error);
    if (query.fd >= 0) {
      queries.emplace_back(*node, std::move(query));
    } else if (AnswerOfConnectError(connect_error).kind == NodeAnswer::Kind::kNoAnswer) {
      nodes.push_back(NotAnsweringNode(*node));
    }
  }
  std::vector<Query*> pending;
  for (auto& [node, query] : queries) pending.push_back(&query);
  AwaitQueries(pending, deadline);
  for (auto& [node, query] : queries) {
    close(query.fd);
    NodeAnswer answer = AnswerOf(query);
    // The socket's name says which node it is; a door that says otherwise is shown as named.
    if (answer.kind == NodeAnswer::Kind::kSummary) {
      answer.summary.Node = node;
      nodes.push_back(answer.summary);
    } else if (answer.kind == NodeAnswer::Kind::kNoAnswer) {
      nodes.push_back(NotAnsweringNode(node));
    }
  }
  std::sort(nodes.begin(), nodes.end(),
            [](const NodeSummary& a, const NodeSummary& b) { return a.Node < b.Node; });
  return nodes;
}

std::string NodeListing(const std::vector<NodeSummary>& nodes) {
  if (nodes.empty()) return "No node is running in this directory.\n";
  std::string out = "Node  Caller                          Left  Since\n";
  for (const NodeSummary& n : nodes) {
    char line[128];
    if (n.Answering) {
      std::snprintf(line, sizeof line, "%4d  %-30.30s %5d  %-5.5s%s\n", n.Node, n.Caller.c_str(),
                    n.MinutesLeft, n.Since.c_str(), n.Watched ? "  watched" : "");
    } else {
      std::snprintf(line, sizeof line, "%4d  (not answering: its door is busy or stopped)\n",
                    n.Node);
    }
    out += line;
  }
  return out;
}

int RunWatchCommand(const std::vector<std::string>& words, Clock& clock) {
  if (words.empty()) {
    const std::string listing = NodeListing(ListNodes(".", clock));
    // The caller's name is in code page 437, as the door keeps it.
    const bool utf8 = LocaleIsUtf8();
    std::fputs(ForTerminal(listing, utf8).c_str(), stdout);
    return 0;
  }
  const std::optional<int> node = words.size() == 1 ? NodeNumber(words[0]) : std::nullopt;
  if (!node) {
    std::fprintf(stderr, "usage: gramble --watch [NODE]\n");
    return 2;
  }
  return Attach(*node, clock);
}

}  // namespace gramble
