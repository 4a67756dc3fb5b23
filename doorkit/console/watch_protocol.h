// Watching a node from a terminal of the sysop's own: a door with no sysop's terminal listens
// on a Unix-domain socket in its working directory, GRAMBLE.N<node>.sock, for one watcher at a
// time, who is shown the local screen and types the sysop's keys. `gramble --watch` is the
// other end.
//
// The exchange on a connection: the watcher sends one request line, "LIST" or "WATCH UTF8" /
// "WATCH ASCII" (how its terminal shows code page 437), the latter optionally followed by its
// terminal's height in rows ("WATCH UTF8 24"). LIST gets the node's summary line and
// the end of the connection. WATCH gets "OK" and from then on the local screen as terminal
// output, while what the watcher sends is read as keys; or "BUSY" when another watcher has the
// node. A connection from another user gets "REFUSED".
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace gramble {

// What a listing shows of a running node.
struct NodeSummary {
  int Node = 0;
  std::string Caller;
  int MinutesLeft = 0;
  // When the session began in the door, HH:MM.
  std::string Since;
  bool Watched = false;
  // False for a node whose door did not answer in time (stuck in a wait, or stopped): only its
  // number is known.
  bool Answering = true;
};

// GRAMBLE.N<node>.sock.
std::string WatchSocketName(int node);
// The node of a watch socket's name; nullopt for any other name.
std::optional<int> NodeOfWatchSocket(std::string_view name);

// The protocol's lines, without their line end.
inline constexpr std::string_view kWatchList = "LIST";
inline constexpr std::string_view kWatchAttachUtf8 = "WATCH UTF8";
inline constexpr std::string_view kWatchAttachAscii = "WATCH ASCII";
inline constexpr std::string_view kWatchOk = "OK";
inline constexpr std::string_view kWatchBusy = "BUSY";
inline constexpr std::string_view kWatchRefused = "REFUSED";
inline constexpr std::string_view kWatchUnknown = "UNKNOWN REQUEST";

// A request to watch: how the watcher's terminal shows code page 437, and its height in rows
// (0: not known).
struct WatchRequest {
  bool Utf8 = false;
  int Rows = 0;
};
std::string WatchRequestLine(const WatchRequest& request);
// nullopt for a line that is no request to watch.
std::optional<WatchRequest> ParseWatchRequest(std::string_view line);

// A summary as its line (tab-separated; the caller's name is kept to printable bytes) and back.
std::string NodeSummaryLine(const NodeSummary& summary);
std::optional<NodeSummary> ParseNodeSummary(std::string_view line);

// Only the door's own user and root may watch it.
bool WatcherAllowed(uid_t peer, uid_t door);

}  // namespace gramble
