// Times a game start and a score save on a full month's player file: FindOrCreatePlayer plus
// AddGamePoints on 10,000 players, for a player near the end and for a new player, with the
// locks every operation takes. Prints the slowest of several runs and the peak resident memory.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "records/player_file.h"
#include "tests/support/temp_dir.h"

using namespace gramble::bench;

constexpr int kRuns = 5;

int main() {
  const gramble::testing::TempDir temp;  // removed with the files the benchmark leaves
  const std::filesystem::path dir = temp.Path();
  WriteFullMonth(dir, [](int n) { return n * 10.0; });

  double existing = 0;
  double created = 0;
  for (int run = 0; run < kRuns; ++run) {
    const std::string old_name = PlayerName(kPlayers - 10 + run);
    existing =
        std::max(existing, Milliseconds([&] {
                   gramble::FindOrCreatePlayer(dir, old_name, kToday, gramble::MonthRule::kClose);
                   gramble::AddGamePoints(dir, old_name, 123);
                 }));
    const std::string new_name = "NEW PLAYER " + std::to_string(run);
    created =
        std::max(created, Milliseconds([&] {
                   gramble::FindOrCreatePlayer(dir, new_name, kToday, gramble::MonthRule::kClose);
                   gramble::AddGamePoints(dir, new_name, 123);
                 }));
  }

  std::printf(
      "FindOrCreatePlayer+AddGamePoints on %d players: %.1f ms (a player near the end), "
      "%.1f ms (a new player), slowest of %d runs; peak RSS %.1f MiB\n",
      kPlayers, existing, created, kRuns, PeakResidentMiB());
  return 0;
}
