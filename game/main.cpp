// GRAMBLE: the door's entry. Builds the session's platform pieces, opens the session, runs
// the call and turns the way it ended into the exit code the BBS acts on.
#include <memory>
#include <string>
#include <vector>

#include "doorkit/doorkit.h"
#include "dropfiles/door_error.h"
#include "game/game.h"

namespace {

using namespace gramble;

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
      Game game(kit);
      RunGame(game, command_line);
    } catch (const DoorFailure& failure) {
      FatalError(kit, failure.Place(), failure.Number());
    } catch (const std::system_error& failure) {
      FatalError(kit, 0, ErrorNumberFromErrno(failure.code().value()));
    } catch (const std::exception&) {
      // Anything else is the door's own fault; it still ends logged, with the screens restored.
      FatalError(kit, 0, 5);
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
