// The door's end of the watch socket: a door with no sysop's terminal listens for a watcher
// and hands its console the watcher's terminal while one is attached.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "doorkit/console/terminal_source.h"
#include "doorkit/console/watch_protocol.h"

namespace gramble {

// The door's end: listens at path for a watcher and hands the console the watcher's terminal
// while one is attached. describe answers a listing. nullptr, with why set to one line, when
// the socket cannot be made: path is something else than a stale socket of this user (a file,
// a socket of another user or of a running door), or the directory cannot be written. The
// listener counts a connection's time to send its request, and waits for a watcher that reads
// slowly, on the clock.
std::unique_ptr<TerminalSource> ListenForWatchers(const std::string& path,
                                                  std::function<NodeSummary()> describe,
                                                  std::string& why, Clock& clock);

}  // namespace gramble
