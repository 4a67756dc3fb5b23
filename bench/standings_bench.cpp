// Times the end of an inter-BBS session on a busy network, at 1,000, 20,000 and 100,000 entries in
// the exchange file: the BBS's local players (a twentieth of the entries, at most 1,000, nine in
// ten of them with an entry already, so a tenth are appended) merged into it, the standings
// loaded and shown (the caller answers E at the first page) and both standings bulletins written
// under their locks. Prints the median of several runs, each on the same starting file, beside
// its floor (the player and exchange files read once, the merged exchange file and the same
// bulletin bytes written once, and one sync), and at 20,000 entries the wall time of eight doors
// ending their sessions at once on the one folder beside that of one door alone, and beside eight
// doors each on a folder of its own: what eight processes cost this machine whatever they share.
// Targets: within 2x the floor; eight doors within 1.5x one.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "game/score_screens.h"
#include "records/exchange_file.h"
#include "records/standings.h"
#include "tests/support/fake_kit.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace gramble;
using namespace gramble::bench;

constexpr int kRuns = 11;
constexpr int kDoors = 8;
const char kBbs[] = "Bench BBS";

// The local players, player n scoring a little more than its entry holds.
void WriteLocalPlayers(const std::filesystem::path& dir, int players) {
  std::string bytes;
  for (int n = 1; n <= players; ++n) {
    PlayerRecord record = NewPlayerRecord(PlayerName(n), kToday);
    record.Score = n * 10 + 5;
    record.Plays = static_cast<std::int16_t>(n % 200 + 1);
    bytes += PackPlayerRecord(record);
  }
  std::ofstream(dir / kPlayerFileName, std::ios::binary) << bytes;
}

// The network's entries: this BBS's first ours players spread among the other BBSes' players.
std::string ExchangeBytes(int entries, int ours) {
  std::string bytes = PackExchangeHeader(NewExchangeHeader(" 1.5"));
  bytes.reserve(static_cast<std::size_t>(entries + ours + 1) * kExchangeRecordSize);
  const int every = entries / ours;
  for (int i = 0; i < entries; ++i) {
    ExchangeEntry e;
    const bool our_entry = i % every == 0 && i / every < ours;
    e.PlayerBbs = our_entry ? kBbs : "Other BBS " + std::to_string(i % 37);
    e.Name = our_entry ? PlayerName(i / every + 1) : "FAR PLAYER " + std::to_string(i);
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

std::string ReadAll(const std::filesystem::path& path) {
  std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
  ReadFileOnce(path, bytes);
  return bytes;
}

// One session's end for the player of number caller; false when the screen did not stop at its
// first page.
bool EndSession(testing::FakeKit& fake, const RankingSettings& settings, int caller) {
  fake.port.TakeSent();
  fake.terminal.output.clear();
  fake.port.Feed("E");  // the answer to the first page's prompt
  ShowAndWriteStandings(fake.kit, settings, PlayerName(caller));
  return fake.port.PendingInput() == 0;
}

}  // namespace

int main() {
  for (const int entries : {1000, 20000, 100000}) {
    const int players = std::min(1000, entries / 20);
    const int ours = players * 9 / 10;
    const gramble::testing::TempDir temp;  // removed with the files the benchmark leaves
    const std::filesystem::path dir = temp.Path();
    WriteLocalPlayers(dir, players);
    const std::string exchange = ExchangeBytes(entries, ours);

    testing::FakeKit fake({1995, 6, 15, 23, 0, 0});
    fake.Begin();
    RankingSettings settings;
    settings.Dir = dir;
    settings.BulletinPath = (dir / "STANDING.TXT").string();
    settings.AnsiBulletinPath = (dir / "STANDING.ANS").string();
    settings.BbsName = kBbs;

    std::vector<double> ends;
    for (int run = 0; run < kRuns; ++run) {
      WriteFile(dir / kExchangeFileName, exchange);
      bool paged = true;
      ends.push_back(Milliseconds([&] { paged = EndSession(fake, settings, players - run); }));
      if (!paged) {
        std::fprintf(stderr, "the standings screen did not ask for its page\n");
        return 1;
      }
    }
    const std::size_t merged =
        static_cast<std::size_t>(std::filesystem::file_size(dir / kExchangeFileName));
    if (merged != static_cast<std::size_t>(entries + 1 + players - ours) * kExchangeRecordSize) {
      std::fprintf(stderr, "the merge left %zu bytes\n", merged);
      return 1;
    }

    const std::string merged_bytes = ReadAll(dir / kExchangeFileName);
    const std::string plain = ReadAll(settings.BulletinPath);
    const std::string ansi = ReadAll(settings.AnsiBulletinPath);
    std::vector<double> floors;
    for (int run = 0; run < kRuns; ++run) {
      floors.push_back(Milliseconds([&] {
        ReadWriteAndSyncOnce({dir / kPlayerFileName, dir / kExchangeFileName},
                             {{dir / "ONCE.ISC", &merged_bytes},
                              {dir / "ONCE.TXT", &plain},
                              {dir / "ONCE.ANS", &ansi}});
      }));
    }
    const double end = Median(ends), floor = Median(floors);
    std::printf("%6d entries, %4d local players: session end %.2f ms, floor %.2f ms (%.2fx)\n",
                entries, players, end, floor, end / floor);

    if (entries == 20000) {
      // The same files in a folder of each door's own.
      std::vector<gramble::testing::TempDir> own_dirs(kDoors);
      std::vector<RankingSettings> own_settings(kDoors, settings);
      for (int door = 0; door < kDoors; ++door) {
        const std::filesystem::path own(own_dirs[door].Path());
        std::filesystem::copy_file(dir / kPlayerFileName, own / kPlayerFileName);
        own_settings[door].Dir = own;
        own_settings[door].BulletinPath = (own / "STANDING.TXT").string();
        own_settings[door].AnsiBulletinPath = (own / "STANDING.ANS").string();
      }
      std::vector<double> alone, together, apart;
      for (int run = 0; run < kRuns; ++run) {
        WriteFile(dir / kExchangeFileName, exchange);
        alone.push_back(AllAtOnceMilliseconds(1, [&](int) {
          if (!EndSession(fake, settings, players / 2)) _exit(1);
        }));
        WriteFile(dir / kExchangeFileName, exchange);
        together.push_back(AllAtOnceMilliseconds(kDoors, [&](int door) {
          if (!EndSession(fake, settings, players / 2 + door)) _exit(1);
        }));
        for (const RankingSettings& own : own_settings) {
          WriteFile(own.Dir / kExchangeFileName, exchange);
        }
        apart.push_back(AllAtOnceMilliseconds(kDoors, [&](int door) {
          if (!EndSession(fake, own_settings[door], players / 2 + door)) _exit(1);
        }));
      }
      if (*std::min_element(alone.begin(), alone.end()) < 0 ||
          *std::min_element(together.begin(), together.end()) < 0 ||
          *std::min_element(apart.begin(), apart.end()) < 0) {
        std::fprintf(stderr, "a door's session end failed\n");
        return 1;
      }
      const double one = Median(alone), eight = Median(together), eight_apart = Median(apart);
      std::printf("        %d doors at once %.2f ms, one alone %.2f ms (%.2fx)\n", kDoors, eight,
                  one, eight / one);
      std::printf(
          "        %d doors at once on folders of their own %.2f ms (%.2fx one alone): the one "
          "folder costs %.2fx that\n",
          kDoors, eight_apart, eight_apart / one, eight / eight_apart);
    }
    std::printf("        exchange file %zu bytes, bulletins %zu and %zu bytes, peak RSS %.1f MiB\n",
                merged, plain.size(), ansi.size(), PeakResidentMiB());
  }
  return 0;
}
