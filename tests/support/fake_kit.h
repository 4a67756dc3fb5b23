// A session's kit on fake platform pieces: an in-memory line, a fake sysop terminal and a
// clock that moves only when the code waits. The caller is a remote ANSI caller with colour,
// the local display on and an hour left, from a drop file that is not written back. No test
// framework here, so benchmarks build on it too.
#pragma once

#include "doorkit/console/local_console.h"
#include "doorkit/output.h"
#include "doorkit/serial/serial_port.h"
#include "doorkit/session.h"
#include "doorkit/session_internal.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_port.h"
#include "tests/support/fake_terminal.h"

namespace gramble::testing {

struct FakeKit {
  explicit FakeKit(LocalTime start) : clock(start) {
    clock.readable = [this] { return port.Readable() || !terminal.input.empty(); };
  }
  FakeKit(const FakeKit&) = delete;
  FakeKit& operator=(const FakeKit&) = delete;

  // Opens the session as the kit does once the caller record is filled.
  void Begin() {
    // A format the door writes nothing back to, so ending a session touches no file.
    caller.DropFileType = kGtuserBbs;
    caller.ConnectSpeed = "38400";
    caller.PortNumber = 1;
    caller.AnsiGraphics = true;
    caller.ColorOn = true;
    caller.LocalDisplay = true;
    caller.TimeLeftAtEntry = 60;
    caller.FullName = "Test Caller";
    caller.FirstName = "Test";
    caller.NodeNumber = 1;
    kit.DoorName = "GRAMBLE";
    kit.DoorVersion = " 1.5";
    kit.config.ConfigBbsName = "Test BBS";
    port.on_wait = [this](int seconds) { clock.Advance(seconds * 1000LL); };
    BeginSession(kit, CommandLine{});
    Present(kit);
    port.TakeSent();
  }

  CallerInfo caller;
  serial::FakePort port;
  FakeTerminal terminal;
  LocalConsole console{&terminal};
  FakeClock clock;
  Kit kit{caller, port, console, clock};
};

}  // namespace gramble::testing
