// The signal side writes straight to standard output, as only write() is safe in a handler.
#include "nodeprep/terminal_guard.h"

#include <signal.h>
#include <unistd.h>

#include <iterator>

namespace nodeprep {

namespace {

// Plain attributes, then a fresh line so the shell's prompt does not land inside a field.
constexpr char kRestore[] = "\x1b[0m\n";

constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

extern "C" void RestoreAndEnd(int signal_number) {
  [[maybe_unused]] const ssize_t ignored = write(STDOUT_FILENO, kRestore, sizeof kRestore - 1);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

TerminalGuard::TerminalGuard(Screen& screen) : screen_(screen) {
  static_assert(std::size(kEndingSignals) == kSignalCount);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    previous_[i] = signal(kEndingSignals[i], RestoreAndEnd);
    // A signal the sysop's shell ignores (a run under nohup) stays ignored.
    if (previous_[i] == SIG_IGN) signal(kEndingSignals[i], SIG_IGN);
  }
}

TerminalGuard::~TerminalGuard() {
  for (std::size_t i = 0; i < kSignalCount; ++i) signal(kEndingSignals[i], previous_[i]);
  screen_.Write(kRestore);
  screen_.Flush();
}

}  // namespace nodeprep
