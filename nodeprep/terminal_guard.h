// Puts the sysop's terminal back to its plain colours on every way out of the utility: the
// guard's end, or a signal that ends the program while a question waits.
#pragma once

#include <cstddef>

#include "nodeprep/screen.h"

namespace nodeprep {

class TerminalGuard {
 public:
  explicit TerminalGuard(Screen& screen);
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

 private:
  using Handler = void (*)(int);
  static constexpr std::size_t kSignalCount = 4;  // SIGINT, SIGQUIT, SIGTERM, SIGHUP

  Screen& screen_;
  Handler previous_[kSignalCount];
};

}  // namespace nodeprep
