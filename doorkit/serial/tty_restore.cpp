#include "doorkit/serial/tty_restore.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace gramble::serial {
namespace {

struct Slot {
  std::atomic<int> fd{-1};
  termios settings{};
};

// Fixed storage: the fatal-signal handler may touch nothing that allocates.
std::array<Slot, 4> slots;
std::atomic<bool> handlers_installed{false};

constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

void RestoreAll() {
  for (auto& slot : slots) {
    const int fd = slot.fd.load();
    if (fd >= 0) tcsetattr(fd, TCSANOW, &slot.settings);
  }
}

void OnFatalSignal(int sig) {
  RestoreAll();
  // Default action again, then re-raise so the process still dies of the signal it got.
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallHandlersOnce() {
  if (handlers_installed.exchange(true)) return;
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int sig : kFatalSignals) sigaction(sig, &action, nullptr);
}

}  // namespace

void RememberTtySettings(int fd, const termios& original) {
  InstallHandlersOnce();
  for (auto& slot : slots) {
    if (slot.fd.load() == fd) {
      slot.settings = original;
      return;
    }
  }
  for (auto& slot : slots) {
    if (slot.fd.load() < 0) {
      slot.settings = original;
      slot.fd.store(fd);
      return;
    }
  }
}

void ForgetTtySettings(int fd) {
  for (auto& slot : slots) {
    int expected = fd;
    slot.fd.compare_exchange_strong(expected, -1);
  }
}

}  // namespace gramble::serial
