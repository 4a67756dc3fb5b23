// What both real backends' tests need: the far end of the line, a clock and a stopwatch.
#pragma once

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "doorkit/serial/serial_port.h"

namespace gramble::serial::testing {

// The system's clock, for the tests that run on real time.
inline SystemClock& RealClock() {
  static SystemClock clock;
  return clock;
}

// Every byte value once, in order.
inline std::string AllByteValues() {
  std::string bytes(256, '\0');
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
  return bytes;
}

// Reads from the far end until n bytes came or nothing came for timeout_ms.
inline std::string ReadFrom(int fd, std::size_t n, int timeout_ms = 1000) {
  std::string got;
  char chunk[4096];
  while (got.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) break;
    const ssize_t r = read(fd, chunk, std::min(sizeof chunk, n - got.size()));
    if (r <= 0) break;
    got.append(chunk, static_cast<std::size_t>(r));
  }
  return got;
}

// What the port receives: n bytes, or fewer when nothing more arrives within timeout_ms.
// DataWaiting comes first so that a received NUL is told from "nothing". A port that keeps its
// descriptor readable without handing over a byte ends the wait too, after timeout_ms.
inline std::string Receive(SerialPort& port, std::size_t n, int timeout_ms = 1000) {
  std::string got;
  auto last_byte = std::chrono::steady_clock::now();
  while (got.size() < n) {
    if (port.DataWaiting() == 1) {
      got.push_back(static_cast<char>(port.ReadChar()));
      last_byte = std::chrono::steady_clock::now();
      continue;
    }
    if (std::chrono::steady_clock::now() - last_byte > std::chrono::milliseconds(timeout_ms)) {
      break;
    }
    pollfd p{port.WaitHandle(), POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0 || port.CarrierLossRaised()) break;
  }
  return got;
}

// Whether the port's descriptor polls readable now: after everything was taken it must not,
// or a wait on it returns at once and the door spins.
inline bool Readable(const SerialPort& port) {
  pollfd p{port.WaitHandle(), POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

// A burst longer than any one read of a backend takes: 600 bytes of every value but NUL and
// the flow-control characters, which a line with XON/XOFF would consume.
inline std::string Burst() {
  std::string bytes;
  for (int i = 0; bytes.size() < 600; ++i) {
    const char c = static_cast<char>(1 + i % 255);
    if (c != 17 && c != 19) bytes.push_back(c);
  }
  return bytes;
}

inline bool WriteAll(int fd, const std::string& bytes) {
  return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// SIGTERM as a BBS sends it to stop a node, caught as the kit catches it: a flag, and no
// SA_RESTART, so a wait in poll() is cut short. The old handling comes back at destruction.
class TerminateSignal {
 public:
  TerminateSignal() {
    raised_ = 0;
    struct sigaction action {};
    action.sa_handler = [](int) { raised_ = 1; };
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &old_);
  }
  ~TerminateSignal() { sigaction(SIGTERM, &old_, nullptr); }
  TerminateSignal(const TerminateSignal&) = delete;
  TerminateSignal& operator=(const TerminateSignal&) = delete;

  static bool Raised() { return raised_ != 0; }
  // Sends SIGTERM to the calling thread after delay_ms; join the thread afterwards.
  static std::thread SendAfter(int delay_ms) {
    const pthread_t target = pthread_self();
    return std::thread([target, delay_ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      pthread_kill(target, SIGTERM);
    });
  }

 private:
  static inline volatile sig_atomic_t raised_ = 0;
  struct sigaction old_ {};
};

// Wall time and this thread's CPU time since construction: a wait that spins shows as CPU.
class Stopwatch {
 public:
  Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(CpuNow()) {}
  long WallMs() const {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - wall_)
                                 .count());
  }
  long CpuMs() const { return static_cast<long>((CpuNow() - cpu_) / 1000000); }

 private:
  static long long CpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
  }
  std::chrono::steady_clock::time_point wall_;
  long long cpu_;
};

}  // namespace gramble::serial::testing
