// What watching a node costs: the real door on the BBS's own connection (a pseudo-terminal),
// left at its board's prompt with `gramble --watch` attached on a pseudo-terminal of its own.
// Prints the door's share of one core over twenty seconds, and how long a change of the screen
// (the caller's key echoed) takes to reach the watcher's terminal. Targets: under 0.1% of a
// core, and within 50 ms.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/process_usage.h"
#include "tests/e2e/door_process.h"

using gramble::bench::CpuTicks;
using gramble::testing::DoorProcess;

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : GRAMBLE_BINARY;
  const std::string dir = std::filesystem::temp_directory_path() / "gramble-watch-bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  gramble::testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir, dir + "/DOOR.SYS", "Bench BBS");
  {
    std::ofstream doorsys(dir + "/DOOR.SYS");
    const char* lines[] = {"COM1:", "38400", "", "1", "",   "Y", "", "", "",   "Watched Caller",
                           "",      "",      "", "",  "20", "1", "", "", "60", "GR"};
    for (const char* line : lines) doorsys << line << "\r\n";
  }

  DoorProcess door(binary, {"GRAMBLE.CFG", "/FD"}, dir, DoorProcess::Line::kConsole);
  door.ReadUntil("\x1b[6n");
  door.Type("\x1b[1;1R");
  if (!door.Answer("Want Instructions?", "n\r") || !door.ReadPrompt("Option:")) {
    std::fprintf(stderr, "the door did not reach its board\n");
    return 1;
  }
  DoorProcess watcher(binary, {"--watch", "1"}, dir, DoorProcess::Line::kTerminal,
                      {"LANG=C.UTF-8"});
  if (!watcher.ReadUntil("HOME=Help", 5000)) {
    std::fprintf(stderr, "the watcher did not get the screen\n");
    return 1;
  }
  watcher.ReadUntil("no text the door sends", 500, watcher.Received().size());

  const long long before = CpuTicks(door.Pid());
  constexpr int kIdleSeconds = 20;
  sleep(kIdleSeconds);
  const long long ticks = CpuTicks(door.Pid()) - before;
  const double tick_share = 100.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) / kIdleSeconds;
  const double share = tick_share * static_cast<double>(ticks);

  // A letter typed and rubbed out again, each change timed until its first byte reaches the
  // watcher's terminal.
  std::vector<double> delays;
  for (int i = 0; i < 40; ++i) {
    const std::size_t seen = watcher.Received().size();
    const auto start = std::chrono::steady_clock::now();
    door.Type(i % 2 == 0 ? "a" : "\b");
    if (!watcher.ReadUntil(std::string(), 1000, seen + 1)) {
      std::fprintf(stderr, "change %d did not reach the watcher within a second\n", i);
      return 1;
    }
    delays.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    watcher.ReadUntil("no text the door sends", 50, watcher.Received().size());
  }
  std::sort(delays.begin(), delays.end());
  std::printf(
      "watched, waiting %d s at a prompt: %.3f%% of one core, counted in clock ticks of "
      "%.3f%% (target < 0.1%%)\n",
      kIdleSeconds, share, tick_share);
  std::printf(
      "a screen change reaches the watcher in %.1f ms median, %.1f ms at most over %zu "
      "changes (target 50 ms)\n",
      delays[delays.size() / 2], delays.back(), delays.size());

  watcher.Type("\x1d");
  watcher.Wait();
  door.HangUp();
  door.Wait();
  std::filesystem::remove_all(dir);
  return 0;
}
