// GRAMBLE: the door's entry. Builds the session's platform pieces, opens the session, runs
// the call and turns the way it ended into the exit code the BBS acts on.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doorkit/console/local_console.h"
#include "doorkit/console/sysop_terminal.h"
#include "doorkit/serial/serial_port.h"
#include "doorkit/session.h"
#include "doorkit/sysop_screen.h"
#include "game/game.h"
#include "game/setup_check.h"
#include "gramble_version.h"
#include "records/door_names.h"
#include "watch/watch_client.h"

namespace {

using namespace gramble;

// The caller's line, as the drop file or the command line puts it.
std::unique_ptr<serial::SerialPort> MakeCallerPort(const CallerLine& line, Clock& clock) {
  switch (line.Kind) {
    case CallerLine::kStandardIo:
      return serial::MakeStdioPort(clock);
    case CallerLine::kInheritedSocket:
      return serial::MakeSocketPort(clock, line.Descriptor);
    case CallerLine::kInheritedSerial:
      return serial::MakeUartPortOn(clock, line.Descriptor);
    case CallerLine::kSerialDevice:
      break;
  }
  return serial::MakeUartPort(clock);
}

// Whether standard error reaches the caller: it is then the connection itself (the BBS gave
// the door one descriptor for all three), and the sysop's lines must not go there.
bool StderrIsCallersLine(const CallerLine& line) {
  struct stat err {};
  if (fstat(STDERR_FILENO, &err) != 0) return true;
  auto same = [&err](int fd) {
    struct stat other {};
    return fd >= 0 && fstat(fd, &other) == 0 && other.st_dev == err.st_dev &&
           other.st_ino == err.st_ino;
  };
  switch (line.Kind) {
    case CallerLine::kStandardIo:
      return same(STDIN_FILENO) || same(STDOUT_FILENO);
    case CallerLine::kInheritedSocket:
    case CallerLine::kInheritedSerial:
      return same(line.Descriptor);
    case CallerLine::kSerialDevice:
      break;
  }
  return false;
}

// How a session went, for main to tell the sysop once the screens are given back.
struct DoorOutcome {
  int exit_code = 0;
  std::vector<std::string> sysop_lines;
};

DoorOutcome RunDoor(CommandLine command_line, Clock& clock) {
  InstallSessionSignals();
  if (!command_line.Connect.empty()) {
    command_line.Socket = serial::ConnectTo(command_line.Connect, command_line.ConnectError);
  }
  // First of all, so that a descriptor the drop file names is looked at before the door's
  // own terminal and files can take its number.
  const CallerLine line = PeekCallerLine(command_line);
  command_line.Peeked = line;
  // A DOOR.SYS that puts the caller on standard input and output means what "/FD" means.
  command_line.OnStandardIo = line.Kind == CallerLine::kStandardIo;

  // On the BBS's own connection standard input and output are the caller's, not the sysop's;
  // beside any other line they are the sysop's when they are a terminal.
  std::unique_ptr<Terminal> terminal =
      command_line.OnStandardIo ? nullptr : OpenSysopTerminal(clock);
  // Declared before the console, which draws on the watcher's terminal to its end.
  std::unique_ptr<TerminalSource> watch;
  LocalConsole console(terminal.get());
  std::unique_ptr<serial::SerialPort> port = MakeCallerPort(line, clock);
  CallerInfo caller;
  Kit kit(caller, *port, console, clock);
  kit.DoorName = kDoorName;
  kit.DoorVersion = kDoorVersion;

  DoorOutcome outcome;
  outcome.exit_code = RunSession(kit, [&] {
    OpenSession(kit, command_line);
    // The probe of the caller's terminal must know whether the sysop has already decided.
    kit.output.CallerCharsetSetting = ChooseCallerCharset(command_line, kit.ConfigLines);
    // No sysop's terminal, whatever the reason: the sysop may watch from one of their own.
    if (terminal == nullptr) watch = ListenForWatcher(kit);
    DetectTerminal(kit);
    Game game(kit);
    RunGame(game, command_line);
  });
  if (!StderrIsCallersLine(line)) {
    outcome.sysop_lines = command_line.Notes;
    outcome.sysop_lines.insert(outcome.sysop_lines.end(), kit.ConfigLines.Notes.begin(),
                               kit.ConfigLines.Notes.end());
    if (outcome.exit_code == kExitFailed && !kit.ending.FailureNote.empty()) {
      outcome.sysop_lines.push_back(kit.ending.FailureNote);
    }
  }
  return outcome;
}

// The command lines that parse but cannot make a session: LOCAL beside the BBS's connection,
// which would draw on neither side, and LOCAL with no terminal to play at (from cron, or with
// standard input from /dev/null), which would wait for keys nobody can type.
struct Refusal {
  std::string why;
  bool usage;  // the usage text follows: the words themselves are wrong
};
std::optional<Refusal> RefuseWhatCannotRun(const CommandLine& line, bool check) {
  const bool named = line.Socket || !line.Connect.empty();
  if (named && (line.Local || line.OnStandardIo)) {
    return Refusal{std::string(line.Socket ? "--socket" : "--connect") +
                       " names the caller's connection: it does not go with " +
                       (line.Local ? "LOCAL (--local)" : "/FD (--stdio)"),
                   true};
  }
  if (line.Local && line.OnStandardIo) {
    return Refusal{
        "LOCAL (--local) and /FD (--stdio) do not go together: LOCAL plays at this "
        "terminal, /FD on the BBS's connection",
        true};
  }
  if (line.Local && !check && (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0)) {
    return Refusal{
        "LOCAL plays at this terminal, and standard input and output are not one: "
        "run it from a terminal, not from cron or a script",
        false};
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  // The one real clock: every wait and every time-out below is counted on it.
  SystemClock clock;
  if (!words.empty() && words[0] == "--watch") {
    return RunWatchCommand(std::vector<std::string>(words.begin() + 1, words.end()), clock);
  }
  // --check, in any place, runs the readers of a session and nothing else.
  const auto check_word = std::find(words.begin(), words.end(), "--check");
  const bool check = check_word != words.end();
  if (check) words.erase(check_word);
  if (check && words.empty()) {
    std::fputs("gramble: --check wants the configuration file: gramble --check CONFIG [-D PATH]\n",
               stderr);
    return kExitUsage;
  }
  const DoorArguments arguments = ParseDoorArguments(words);
  switch (arguments.action) {
    case DoorArguments::kHelp:
      std::printf("%s\n%s\n", DoorUsage().c_str(), kGrambleBugReports);
      return 0;
    case DoorArguments::kVersion:
      std::printf("gramble %s\n%s\n", kGrambleVersion, kGrambleLicence);
      return 0;
    case DoorArguments::kWrongUsage:
      if (!arguments.error.empty()) std::fprintf(stderr, "gramble: %s\n", arguments.error.c_str());
      std::fputs(DoorUsage().c_str(), stderr);
      return kExitUsage;
    case DoorArguments::kRun:
      break;
  }
  if (const auto refusal = RefuseWhatCannotRun(arguments.line, check)) {
    std::fprintf(stderr, "gramble: %s\n", refusal->why.c_str());
    if (refusal->usage) std::fputs(DoorUsage().c_str(), stderr);
    return kExitUsage;
  }
  if (check) return RunSetupCheck(arguments.line, std::cout);
  // Told after the session has given the sysop's terminal back, so the lines stand below it.
  const DoorOutcome outcome = RunDoor(arguments.line, clock);
  for (const std::string& text : outcome.sysop_lines)
    std::fprintf(stderr, "gramble: %s\n", text.c_str());
  return outcome.exit_code;
}
