// The league program's commands: send, receive, run (receive then send) and status, for the hub
// and for a node, as the node file makes this BBS one or the other.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "base/clock.h"
#include "base/file_sync.h"
#include "base/local_time.h"

namespace league {

inline constexpr int kExitDone = 0;
// A file that could not be read or written part-way, or the league's state or table damaged.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitSetUp = 2;  // the configuration, the node file or a folder

struct RunOptions {
  gramble::LocalTime now;
  // What the run's waits (for a mailer's busy file) go through; the system's when not given.
  gramble::Clock* clock = nullptr;
  // What the run's files are flushed through; the disk's when not given.
  gramble::FileSync* sync = nullptr;
  // Called at each step of receive and send with its name, so that a test can stop the run
  // there.
  std::function<void(const std::string&)> step;
};

// command is "send", "receive", "run" or "status"; out gets the status, err the one line of a
// failure (also logged).
int RunLeagueCommand(const std::string& config_path, const std::string& command,
                     const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace league
