// Times the end of a session on a full month's player file: the score saved through the ranking,
// the top-player screen (the caller answers E at the first page), both bulletins written under
// their locks, with the screen cleared before and after as the game does. Prints the slowest of
// several runs beside the time to read the same player file and write the same bulletin bytes
// once (each synced, as the bulletins are), and the peak resident memory.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/bench_support.h"
#include "doorkit/output.h"
#include "game/score_screens.h"
#include "records/bulletins.h"
#include "records/player_file.h"
#include "records/player_record.h"
#include "records/ranking.h"
#include "tests/support/fake_kit.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace gramble;
using namespace gramble::bench;

constexpr int kRuns = 5;

// The floor: one read of the player file, one plain write and sync of each bulletin's bytes.
void ReadAndWriteOnce(const std::filesystem::path& dir, const std::string& plain,
                      const std::string& ansi) {
  const std::string player_file = (dir / kPlayerFileName).string();
  std::string bytes(kPlayers * kPlayerRecordSize + 1, '\0');
  const int in = open(player_file.c_str(), O_RDONLY);
  std::size_t done = 0;
  for (ssize_t got; (got = read(in, bytes.data() + done, bytes.size() - done)) > 0;) done += got;
  close(in);
  for (const auto& [name, text] : {std::pair{"ONCE.TXT", &plain}, std::pair{"ONCE.ANS", &ansi}}) {
    const int out = open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (write(out, text->data(), text->size()) != static_cast<ssize_t>(text->size())) {
      std::perror("write");
    }
    fdatasync(out);
    close(out);
  }
}

}  // namespace

int main() {
  const gramble::testing::TempDir temp;  // removed with the files the benchmark leaves
  const std::filesystem::path dir = temp.Path();
  // Many ties, as a month of similar games gives.
  WriteFullMonth(dir, [](int n) { return static_cast<double>((n * 7919) % 3000) * 10; });

  testing::FakeKit fake({1995, 6, 15, 23, 0, 0});
  fake.Begin();
  Kit& kit = fake.kit;
  serial::FakePort& port = fake.port;
  FakeTerminal& terminal = fake.terminal;

  RankingSettings settings;
  settings.Dir = dir;
  settings.BulletinPath = (dir / "TOPPLAY.TXT").string();
  settings.AnsiBulletinPath = (dir / "TOPPLAY.ANS").string();
  settings.BbsName = "Bench BBS";

  double slowest = 0;
  for (int run = 0; run < kRuns; ++run) {
    port.TakeSent();
    terminal.output.clear();
    port.Feed("E");  // the answer to the first page's prompt
    slowest =
        std::max(slowest, Milliseconds([&] {
                   ClearScreen(kit, 0);
                   ShowAndWriteRankings(kit, settings, PlayerName(kPlayers - run), 12345 + run);
                   ClearScreen(kit, 0);
                 }));
    if (port.PendingInput() != 0) {
      std::fprintf(stderr, "the top-player screen did not ask for its page\n");
      return 1;
    }
  }

  const Ranking ranking = BuildRanking(dir);
  const std::string plain = PlainBulletin(ranking);
  const std::string ansi = AnsiBulletin(ranking);
  double once = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    once = std::min(once, Milliseconds([&] { ReadAndWriteOnce(dir, plain, ansi); }));
  }

  std::printf(
      "EndSessionRankings on %d players: %.1f ms (reading and writing the same files once: "
      "%.1f ms), peak RSS %.1f MiB\n",
      kPlayers, slowest, once, PeakResidentMiB());
  std::printf("bulletins: %zu and %zu bytes\n", plain.size(), ansi.size());
  return 0;
}
