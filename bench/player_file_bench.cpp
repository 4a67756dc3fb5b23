// Times a game start and a score save on a full month's player file: FindOrCreatePlayer plus
// SaveSessionScore on 10,000 players, for a player near the end and for a new player, with the
// locks every operation takes. Prints the slowest of several runs and the peak resident memory.
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "records/player_file.h"
#include "records/player_record.h"

namespace {

constexpr int kPlayers = 10000;
constexpr int kRuns = 5;
const gramble::PlayDay kToday{1995, 6, 15};

std::string PlayerName(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "PLAYER %05d", n);
  return name;
}

void WriteFullMonth(const std::filesystem::path& dir) {
  std::string bytes;
  bytes.reserve(kPlayers * gramble::kPlayerRecordSize);
  for (int n = 1; n <= kPlayers; ++n) {
    gramble::PlayerRecord record = gramble::NewPlayerRecord(PlayerName(n), kToday);
    record.Score = n * 10;
    bytes += gramble::PackPlayerRecord(record);
  }
  std::ofstream(dir / gramble::kPlayerFileName, std::ios::binary) << bytes;
}

double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The high-water mark of resident memory, in MiB.
double PeakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main() {
  std::string dir_name = (std::filesystem::temp_directory_path() / "player-bench-XXXXXX").string();
  if (mkdtemp(dir_name.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path dir = dir_name;
  WriteFullMonth(dir);
  const gramble::MonthChange month_change{true, [] {}};

  double existing = 0;
  double created = 0;
  for (int run = 0; run < kRuns; ++run) {
    const std::string old_name = PlayerName(kPlayers - 10 + run);
    existing = std::max(existing, Milliseconds([&] {
                          gramble::FindOrCreatePlayer(dir, old_name, kToday, month_change);
                          gramble::SaveSessionScore(dir, old_name, 12345);
                        }));
    const std::string new_name = "NEW PLAYER " + std::to_string(run);
    created = std::max(created, Milliseconds([&] {
                         gramble::FindOrCreatePlayer(dir, new_name, kToday, month_change);
                         gramble::SaveSessionScore(dir, new_name, 12345);
                       }));
  }
  std::filesystem::remove_all(dir);

  std::printf(
      "FindOrCreatePlayer+SaveSessionScore on %d players: %.1f ms (a player near the end), "
      "%.1f ms (a new player), slowest of %d runs; peak RSS %.1f MiB\n",
      kPlayers, existing, created, kRuns, PeakResidentMiB());
  return 0;
}
