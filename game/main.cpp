// GRAMBLE: the door's entry. Builds the session's platform pieces, opens the session, runs
// the call and turns the way it ended into the exit code the BBS acts on.
#include <memory>
#include <string>
#include <vector>

#include "doorkit/doorkit.h"
#include "dropfiles/door_error.h"

namespace {

using namespace gramble;

// Until the game's own flow is in place: a screen drawn with the kit that waits for ENTER.
void RunCall(Kit& kit) {
  ClearScreen(kit, 0);
  DrawBox(kit, {.top = 5, .left = 26, .bottom = 9, .right = 52, .style = 2, .frame_fg = 11});
  DisplayText(kit, "G R A M B L E", {.fg = 10, .row = 7, .center = true});
  DisplayText(kit, " %{Inter-BBS{   Capable ",
              {.fg = 15, .bg = 1, .row = 11, .center = true, .codes = true});
  DisplayText(kit, "Version:", {.fg = 2, .row = 16, .col = 24});
  DisplayText(kit, kit.DoorVersion, {.fg = 15, .row = 16, .col = 32});
  PressEnter(kit);
  CloseSession(kit, "Y");
}

int RunDoor(const std::vector<std::string>& words) {
  InstallSessionSignals();
  const CommandLine command_line = ParseCommandLine(words);

  // On the BBS's own connection standard input and output are the caller's, not the sysop's.
  std::unique_ptr<Terminal> terminal = command_line.UseFossil ? nullptr : OpenSysopTerminal();
  LocalConsole console(terminal.get());
  std::unique_ptr<serial::SerialPort> port =
      command_line.UseFossil ? serial::MakeStdioPort() : serial::MakeUartPort();
  SystemClock clock;
  CallerInfo caller;
  Kit kit(caller, *port, console, clock);
  kit.DoorName = "GRAMBLE";
  kit.DoorVersion = " 1.5";

  try {
    try {
      OpenSession(kit, command_line);
      DetectTerminal(kit);
      RunCall(kit);
    } catch (const DoorFailure& failure) {
      FatalError(kit, failure.Place(), failure.Number());
    } catch (const std::system_error& failure) {
      FatalError(kit, 0, ErrorNumberFromErrno(failure.code().value()));
    }
  } catch (const SessionEnd& end) {
    return end.ExitCode();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return RunDoor(std::vector<std::string>(argv + 1, argv + argc));
}
