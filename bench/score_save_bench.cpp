// The score saved at the end of an inter-BBS session, where the standings take the place of the
// local lists: the caller's records found and written (AddGamePoints) beside the whole month
// ranked and sorted to save it (BuildRanking with the points), and one read of the player file,
// at 1,000 to 100,000 players. Prints the medians.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "records/player_file.h"
#include "records/ranking.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace gramble;
using namespace gramble::bench;

// count players of this month, the caller in the middle.
void WritePlayers(const std::filesystem::path& dir, int count) {
  std::ofstream out(dir / kPlayerFileName, std::ios::binary);
  for (int n = 1; n <= count; ++n) {
    PlayerRecord record = NewPlayerRecord(PlayerName(n), kToday);
    record.Score = static_cast<double>((n * 7919) % 3000) * 10;
    out << PackPlayerRecord(record);
  }
}

}  // namespace

int main() {
  constexpr int kRuns = 21;
  for (const int count : {1000, 10000, 100000}) {
    const gramble::testing::TempDir temp;
    const std::filesystem::path dir = temp.Path();
    WritePlayers(dir, count);
    const std::string caller = PlayerName(count / 2);
    std::string buffer(static_cast<std::size_t>(count) * kPlayerRecordSize, '\0');
    std::vector<double> saved, ranked, once;
    for (int run = 0; run < kRuns; ++run) {
      saved.push_back(Milliseconds([&] { AddGamePoints(dir, caller, 0); }));
      ranked.push_back(Milliseconds([&] { BuildRanking(dir, PointsToSave{caller, 0}); }));
      once.push_back(Milliseconds([&] { ReadFileOnce(dir / kPlayerFileName, buffer); }));
    }
    std::printf(
        "%6d players: the score saved %.2f ms, through the whole ranking %.2f ms, one read of "
        "the player file %.2f ms\n",
        count, Median(saved), Median(ranked), Median(once));
  }
  return 0;
}
