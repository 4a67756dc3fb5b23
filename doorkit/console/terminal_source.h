// Where a console without a terminal of its own finds one while the session runs.
#pragma once

#include "doorkit/console/terminal.h"

namespace gramble {

// Terminals that come and go while the session runs (a watcher over a socket), for a console
// with none of its own.
class TerminalSource {
 public:
  virtual ~TerminalSource() = default;
  // Polls readable whenever Poll has something to take in: a connection, a key, a hang-up.
  virtual int WaitHandle() const = 0;
  // Takes in what has come, never blocking; the terminal attached now, or nullptr.
  virtual Terminal* Poll() = 0;
};

}  // namespace gramble
