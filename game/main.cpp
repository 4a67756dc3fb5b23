// GRAMBLE: the door's entry. Builds the session's platform pieces, opens the session, runs
// the call and turns the way it ended into the exit code the BBS acts on.
#include <memory>
#include <string>
#include <vector>

#include "doorkit/console/watch.h"
#include "doorkit/doorkit.h"
#include "game/game.h"

namespace {

using namespace gramble;

int RunDoor(const std::vector<std::string>& words) {
  InstallSessionSignals();
  CommandLine command_line = ParseCommandLine(words);
  // A DOOR.SYS that puts the caller on standard input and output means what "/FD" means.
  command_line.UseFossil = CallerOnStandardIo(command_line);

  // On the BBS's own connection standard input and output are the caller's, not the sysop's.
  std::unique_ptr<Terminal> terminal = command_line.UseFossil ? nullptr : OpenSysopTerminal();
  // Declared before the console, which draws on the watcher's terminal to its end.
  std::unique_ptr<TerminalSource> watch;
  LocalConsole console(terminal.get());
  std::unique_ptr<serial::SerialPort> port =
      command_line.UseFossil ? serial::MakeStdioPort() : serial::MakeUartPort();
  SystemClock clock;
  CallerInfo caller;
  Kit kit(caller, *port, console, clock);
  kit.DoorName = "GRAMBLE";
  kit.DoorVersion = " 1.5";

  return RunSession(kit, [&] {
    OpenSession(kit, command_line);
    // No sysop's terminal, whatever the reason: the sysop may watch from one of their own.
    if (terminal == nullptr) watch = ListenForWatcher(kit);
    DetectTerminal(kit);
    Game game(kit);
    RunGame(game, command_line);
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (!words.empty() && words[0] == "--watch") {
    return RunWatchCommand(std::vector<std::string>(words.begin() + 1, words.end()));
  }
  return RunDoor(words);
}
