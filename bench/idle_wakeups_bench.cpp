// How often a door idle at a prompt wakes: the real binary at its first prompt on each kind of
// line (a pseudo-terminal, a telnet socket it inherits, its standard input and output), left
// there for a minute beside a peer blocked in a read. Prints each one's wake-ups (voluntary
// context switches: each return from a sleep is one) and, when strace is installed, the system
// calls of a traced door on a pseudo-terminal. Goal: at most one wake-up a minute beyond the
// status lines' one (their clock and minutes left change once a minute). The idle window's
// port reset (at 50 and at 110 seconds without a key) adds its deadline and its own two-second
// pause in the minute it falls in.
//   idle_wakeups_bench [GRAMBLE_BINARY] [SECONDS]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/door_process.h"

namespace {

using gramble::testing::DoorProcess;

constexpr double kGoalBeyondStatus = 1.0;

// voluntary_ctxt_switches of a process.
long long Wakeups(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atoll(line.c_str() + 24);
  }
  return -1;
}

struct Door {
  const char* line = "";
  std::string dir;
  std::unique_ptr<DoorProcess> process;
  long long start = 0;
};

// The door's directory with the caller's drop file for the line.
void Prepare(const std::string& dir, DoorProcess::Line line) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const bool socket = line == DoorProcess::Line::kSocket;
  const std::string drop = dir + (socket ? "/DOOR32.SYS" : "/DOOR.SYS");
  gramble::testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir, drop, "Bench BBS");
  if (socket) {
    std::ofstream(drop, std::ios::binary)
        << "2\r\n"
        << DoorProcess::kSocketDescriptor
        << "\r\n38400\r\nBench BBS Software\r\n7\r\nPat Caller\r\nPat\r\n20\r\n45\r\n1\r\n2\r\n";
  } else {
    gramble::testing::WriteCallerDoorSys(
        drop, line == DoorProcess::Line::kConsole ? "COM0:STDIO" : "COM1:", "N");
  }
}

// Starts the door and brings it to its first prompt, answering the two questions as an 8-bit
// terminal does; nullptr when the prompt did not come.
std::unique_ptr<DoorProcess> AtItsPrompt(const std::string& binary, const std::string& dir,
                                         DoorProcess::Line line) {
  Prepare(dir, line);
  auto door =
      std::make_unique<DoorProcess>(binary, std::vector<std::string>{"GRAMBLE.CFG"}, dir, line);
  door->ReadUntil("\x1b[6n");
  door->Type("\x1b[1;1R");
  door->ReadUntil("\x1b[6n");
  door->Type("\x1b[1;4R");
  if (!door->ReadPrompt("Want Instructions?")) return nullptr;
  return door;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : GRAMBLE_BINARY;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  const std::string base = std::filesystem::temp_directory_path() / "gramble-wakeups-bench";

  std::vector<Door> doors(3);
  doors[0].line = "pseudo-terminal";
  doors[1].line = "telnet socket";
  doors[2].line = "standard input and output";
  for (std::size_t i = 0; i < doors.size(); ++i) doors[i].dir = base + "/" + std::to_string(i);
  const DoorProcess::Line lines[] = {DoorProcess::Line::kSerial, DoorProcess::Line::kSocket,
                                     DoorProcess::Line::kConsole};
  for (std::size_t i = 0; i < doors.size(); ++i) {
    doors[i].process = AtItsPrompt(binary, doors[i].dir, lines[i]);
    if (!doors[i].process) {
      std::fprintf(stderr, "idle_wakeups_bench: the door on a %s did not reach its prompt\n",
                   doors[i].line);
      return 1;
    }
  }
  // The peer: a process blocked in a read of a pipe nobody writes.
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 1;
  const pid_t peer = fork();
  if (peer == 0) {
    close(pipe_fds[1]);
    char c;
    while (read(pipe_fds[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(pipe_fds[0]);
  // A door of its own under strace, for its system calls.
  const bool traced = std::system("command -v strace >/dev/null 2>&1") == 0;
  std::unique_ptr<DoorProcess> traced_door;
  const std::string trace = base + "/strace.txt";
  if (traced) traced_door = AtItsPrompt(binary, base + "/traced", DoorProcess::Line::kSerial);

  usleep(200000);  // the peer blocks
  for (Door& door : doors) door.start = Wakeups(door.process->Pid());
  const long long peer_start = Wakeups(peer);
  if (traced_door) {
    const std::string command = "timeout -s INT " + std::to_string(seconds) + " strace -c -f -p " +
                                std::to_string(traced_door->Pid()) + " -o " + trace +
                                " 2>/dev/null &";
    if (std::system(command.c_str()) != 0) std::printf("strace could not be started\n");
  }
  sleep(static_cast<unsigned>(seconds));
  const double minutes = seconds / 60.0;
  std::printf(
      "idle at the first prompt for %d s (goal: at most %.0f wake-up a minute beyond "
      "the status lines' one)\n",
      seconds, kGoalBeyondStatus);
  for (Door& door : doors) {
    const long long woke = Wakeups(door.process->Pid()) - door.start;
    std::printf("  door on a %-26s %5lld wake-ups, %.1f a minute\n", door.line, woke,
                woke / minutes);
  }
  const long long peer_woke = Wakeups(peer) - peer_start;
  std::printf("  peer blocked in a read            %5lld wake-ups, %.1f a minute\n", peer_woke,
              peer_woke / minutes);
  if (traced_door) {
    sleep(1);  // strace writes its summary
    std::ifstream summary(trace);
    std::string line, total;
    while (std::getline(summary, line)) {
      if (line.find("total") != std::string::npos) total = line;
    }
    // strace -c's total line: % time, seconds, usecs/call, calls, errors.
    std::printf(
        "  traced door on a pseudo-terminal, system calls (strace -c %%time seconds "
        "usecs/call calls errors): %s\n",
        total.empty() ? "no summary" : total.c_str());
  }
  kill(peer, SIGTERM);
  close(pipe_fds[1]);
  waitpid(peer, nullptr, 0);
  for (Door& door : doors) {
    door.process->HangUp();
    door.process->Wait();
  }
  if (traced_door) {
    traced_door->HangUp();
    traced_door->Wait();
  }
  std::filesystem::remove_all(base);
  return 0;
}
