// Times the end of an inter-BBS session on a busy network: 1,000 local players merged into an
// exchange file of 20,000 entries (900 of them this BBS's, so 100 are appended), the standings
// loaded and shown (the caller answers E at the first page) and both standings bulletins
// written under their locks. Prints the slowest of several runs, each on the same starting
// file, beside the time to read the exchange file once and write it once, and the peak
// resident memory.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "game/score_screens.h"
#include "records/exchange_file.h"
#include "records/standings.h"
#include "tests/support/fake_kit.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace gramble;
using namespace gramble::bench;

constexpr int kRuns = 5;
constexpr int kLocalPlayers = 1000;
constexpr int kEntries = 20000;
constexpr int kOurEntries = 900;
const char kBbs[] = "Bench BBS";

// The local players, player n scoring a little more than its entry holds.
void WriteLocalPlayers(const std::filesystem::path& dir) {
  std::string bytes;
  for (int n = 1; n <= kLocalPlayers; ++n) {
    PlayerRecord record = NewPlayerRecord(PlayerName(n), kToday);
    record.Score = n * 10 + 5;
    record.Plays = static_cast<std::int16_t>(n % 200 + 1);
    bytes += PackPlayerRecord(record);
  }
  std::ofstream(dir / kPlayerFileName, std::ios::binary) << bytes;
}

// The network's entries: this BBS's first 900 players among the other BBSes' players.
std::string ExchangeBytes() {
  std::string bytes = PackExchangeHeader(NewExchangeHeader(" 1.5"));
  bytes.reserve(static_cast<std::size_t>(kEntries + kLocalPlayers + 1) * kExchangeRecordSize);
  for (int i = 0; i < kEntries; ++i) {
    ExchangeEntry e;
    const bool ours =
        i % (kEntries / kOurEntries) == 0 && i / (kEntries / kOurEntries) < kOurEntries;
    e.PlayerBbs = ours ? kBbs : "Other BBS " + std::to_string(i % 37);
    e.Name =
        ours ? PlayerName(i / (kEntries / kOurEntries) + 1) : "FAR PLAYER " + std::to_string(i);
    e.Score = (i * 7919) % 30000;
    e.GameTag = "GRAMBLE0";
    e.ScoreDate = "06-01";
    e.Spare = " ";
    e.Location = "XX ";
    e.Plays = "   12";
    bytes += PackExchangeEntry(e);
  }
  return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The floor: the exchange file read once and written once.
void ReadAndWriteOnce(const std::filesystem::path& dir, std::size_t size) {
  std::string bytes(size, '\0');
  const int in = open((dir / kExchangeFileName).c_str(), O_RDONLY);
  std::size_t done = 0;
  for (ssize_t got; (got = read(in, bytes.data() + done, bytes.size() - done)) > 0;) done += got;
  close(in);
  const int out = open((dir / "ONCE.ISC").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (write(out, bytes.data(), done) != static_cast<ssize_t>(done)) std::perror("write");
  close(out);
}

}  // namespace

int main() {
  const gramble::testing::TempDir temp;  // removed with the files the benchmark leaves
  const std::filesystem::path dir = temp.Path();
  WriteLocalPlayers(dir);
  const std::string exchange = ExchangeBytes();

  testing::FakeKit fake({1995, 6, 15, 23, 0, 0});
  fake.Begin();
  Kit& kit = fake.kit;
  serial::FakePort& port = fake.port;
  FakeTerminal& terminal = fake.terminal;

  RankingSettings settings;
  settings.Dir = dir;
  settings.BulletinPath = (dir / "STANDING.TXT").string();
  settings.AnsiBulletinPath = (dir / "STANDING.ANS").string();
  settings.BbsName = kBbs;

  double slowest = 0;
  for (int run = 0; run < kRuns; ++run) {
    WriteFile(dir / kExchangeFileName, exchange);
    port.TakeSent();
    terminal.output.clear();
    port.Feed("E");  // the answer to the first page's prompt
    slowest = std::max(slowest, Milliseconds([&] {
                         ShowAndWriteStandings(kit, settings, PlayerName(kLocalPlayers - run));
                       }));
    if (port.PendingInput() != 0) {
      std::fprintf(stderr, "the standings screen did not ask for its page\n");
      return 1;
    }
  }
  const std::size_t merged =
      static_cast<std::size_t>(std::filesystem::file_size(dir / kExchangeFileName));
  if (merged != (kEntries + 1 + kLocalPlayers - kOurEntries) * kExchangeRecordSize) {
    std::fprintf(stderr, "the merge left %zu bytes\n", merged);
    return 1;
  }

  double once = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    once = std::min(once, Milliseconds([&] { ReadAndWriteOnce(dir, merged); }));
  }

  std::printf(
      "Inter-BBS session end, %d local players into %d entries: %.1f ms (reading and writing "
      "the exchange file once: %.1f ms), peak RSS %.1f MiB\n",
      kLocalPlayers, kEntries, slowest, once, PeakResidentMiB());
  std::printf("exchange file %zu bytes, bulletins %ju and %ju bytes\n", merged,
              static_cast<std::uintmax_t>(std::filesystem::file_size(settings.BulletinPath)),
              static_cast<std::uintmax_t>(std::filesystem::file_size(settings.AnsiBulletinPath)));
  return 0;
}
