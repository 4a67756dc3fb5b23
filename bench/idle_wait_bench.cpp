// How much a door waiting for its caller costs: the real binary on a pseudo-terminal line,
// left at its first prompt for ten seconds. Prints the share of one core and the resident
// memory. Target: under 1% of a core and under 8 MiB.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/process_usage.h"
#include "tests/e2e/door_process.h"

using gramble::bench::CpuTicks;
using gramble::bench::ResidentKiB;

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : GRAMBLE_BINARY;
  const std::string dir = std::filesystem::temp_directory_path() / "gramble-idle-bench";
  std::filesystem::create_directories(dir);
  gramble::testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir, dir + "/DOOR.SYS", "Bench BBS");
  {
    std::ofstream doorsys(dir + "/DOOR.SYS");
    const char* lines[] = {"COM1:", "38400", "", "1", "",   "",  "", "", "",   "Idle Caller",
                           "",      "",      "", "",  "20", "1", "", "", "60", "GR"};
    for (const char* line : lines) doorsys << line << "\r\n";
  }

  gramble::testing::DoorProcess door(binary, {"GRAMBLE.CFG"}, dir,
                                     gramble::testing::DoorProcess::Line::kSerial);
  // The cursor query, then the character-set probe answered as an 8-bit terminal does.
  door.ReadUntil("\x1b[6n");
  door.Type("\x1b[1;1R");
  door.ReadUntil("\x1b[6n");
  door.Type("\x1b[1;4R");
  if (!door.ReadUntil("Want Instructions?")) {
    std::fprintf(stderr, "the door did not reach its prompt\n");
    return 1;
  }
  const long long before = CpuTicks(door.Pid());
  sleep(10);
  const long long ticks = CpuTicks(door.Pid()) - before;
  const long rss = ResidentKiB(door.Pid());
  const double share = 100.0 * static_cast<double>(ticks) / sysconf(_SC_CLK_TCK) / 10.0;
  std::printf("waiting 10 s at a prompt: %.2f%% of one core, peak resident %.1f MiB\n", share,
              rss / 1024.0);
  door.HangUp();
  door.Wait();
  std::filesystem::remove_all(dir);
  return 0;
}
