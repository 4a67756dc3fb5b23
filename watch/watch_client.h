// `gramble --watch`, the watcher's end of the watch socket, run in the door's working directory:
// a listing of the nodes running there, or one node's screen shown and the sysop's keys sent.
#pragma once

#include <string>
#include <vector>

#include "base/clock.h"
#include "doorkit/console/watch_protocol.h"

namespace gramble {

// What a node's socket answered.
struct NodeAnswer {
  enum class Kind { kSummary, kRefused, kStale, kNoAccess, kNoAnswer } kind = Kind::kNoAnswer;
  NodeSummary summary{};
};
// Asks the node behind the socket at path for its summary. Nothing waits longer than a few
// seconds: a door that takes no connections, or does not answer, is kNoAnswer.
NodeAnswer QueryNode(const std::string& path, Clock& clock);
// Every node with a live socket in dir, by node number: those that answered with their summary,
// the others as not answering. And the lines of a listing.
std::vector<NodeSummary> ListNodes(const std::string& dir, Clock& clock);
std::string NodeListing(const std::vector<NodeSummary>& nodes);

// `gramble --watch [NODE]`: words are what follows --watch. The exit status: 0 after a listing
// or a detach, 1 when the node cannot be watched, 2 for a wrong command line or no terminal.
int RunWatchCommand(const std::vector<std::string>& words, Clock& clock);

}  // namespace gramble
