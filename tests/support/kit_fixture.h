// A kit on fake platform pieces: an in-memory line, a fake sysop terminal and a clock that
// moves only when the code waits. Tests type as the caller with port.Feed and as the sysop
// with terminal.input, and read what the caller got with port.Sent().
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "doorkit/doorkit.h"
#include "doorkit/session_internal.h"
#include "doorkit/serial/fake_port.h"

namespace gramble::testing {

class KitTest : public ::testing::Test {
 protected:
  explicit KitTest(LocalTime start = {2026, 6, 15, 12, 0, 0}) : clock(start) {}

  // A remote ANSI caller with colour, the local display on, an hour left.
  void SetUp() override {
    caller.ConnectSpeed = "38400";
    caller.PortNumber = 1;
    caller.AnsiGraphics = -1;
    caller.ColorOn = -1;
    caller.LocalDisplay = -1;
    caller.TimeLeftAtEntry = 60;
    caller.FullName = "Test Caller";
    caller.FirstName = "Test";
    caller.NodeNumber = 1;
    kit.DoorName = "GRAMBLE";
    kit.DoorVersion = " 1.5";
    kit.config.ConfigBbsName = "Test BBS";
    port.on_wait = [this](int seconds) { clock.Advance(seconds * 1000LL); };
    BeginSession(kit, CommandLine{});
    port.TakeSent();
  }

  // Runs f, which must end the session; returns the exit code.
  template <typename F>
  int EndsSession(F&& f) {
    try {
      f();
    } catch (const SessionEnd& end) {
      return end.ExitCode();
    }
    ADD_FAILURE() << "the session did not end";
    return -1;
  }

  std::string Row(int row) const { return console.Screen().RowText(row); }
  const Cell& At(int row, int col) const { return console.Screen().At(row, col); }

  CallerInfo caller;
  serial::FakePort port;
  FakeTerminal terminal;
  LocalConsole console{&terminal};
  FakeClock clock;
  Kit kit{caller, port, console, clock};
};

// Counts the occurrences of needle in haystack.
inline int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

}  // namespace gramble::testing
