// Times the end of a session on a month's player file of 10,000 and of 100,000 players: the
// score saved through the ranking, the top-player screen (the caller answers E at the first
// page), both bulletins written under their locks, with the screen cleared before and after as
// the game does. Prints the median of several runs beside its floor (the player file read once,
// the same bulletin bytes written once and one sync), and the wall time of eight doors ending
// their sessions at once on the one folder beside that of one door alone. Targets: within 2x
// the floor; eight doors within 1.5x one.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

constexpr int kRuns = 11;
constexpr int kDoors = 8;

// One session's end, for the player of number caller; false when the screen did not stop at
// its first page.
bool EndSession(testing::FakeKit& fake, const RankingSettings& settings, int caller) {
  fake.port.TakeSent();
  fake.terminal.output.clear();
  fake.port.Feed("E");  // the answer to the first page's prompt
  ClearScreen(fake.kit, 0);
  ShowAndWriteRankings(fake.kit, settings, PlayerName(caller), 12345);
  ClearScreen(fake.kit, 0);
  return fake.port.PendingInput() == 0;
}

}  // namespace

int main() {
  for (const int players : {10000, 100000}) {
    const gramble::testing::TempDir temp;  // removed with the files the benchmark leaves
    const std::filesystem::path dir = temp.Path();
    // Many ties, as a month of similar games gives.
    WriteMonth(dir, players, [](int n) { return static_cast<double>((n * 7919) % 3000) * 10; });

    testing::FakeKit fake({1995, 6, 15, 23, 0, 0});
    fake.Begin();
    RankingSettings settings;
    settings.Dir = dir;
    settings.BulletinPath = (dir / "TOPPLAY.TXT").string();
    settings.AnsiBulletinPath = (dir / "TOPPLAY.ANS").string();
    settings.BbsName = "Bench BBS";

    std::vector<double> ends;
    for (int run = 0; run < kRuns; ++run) {
      bool paged = true;
      ends.push_back(Milliseconds([&] { paged = EndSession(fake, settings, players - run); }));
      if (!paged) {
        std::fprintf(stderr, "the top-player screen did not ask for its page\n");
        return 1;
      }
    }

    const Ranking ranking = BuildRanking(dir);
    const std::string plain = PlainBulletin(ranking);
    const std::string ansi = AnsiBulletin(ranking);
    const std::string record(kPlayerRecordSize, ' ');
    std::vector<double> floors;
    for (int run = 0; run < kRuns; ++run) {
      floors.push_back(Milliseconds([&] {
        ReadWriteAndSyncOnce(
            {dir / kPlayerFileName},
            {{dir / "ONCE.REC", &record}, {dir / "ONCE.TXT", &plain}, {dir / "ONCE.ANS", &ansi}});
      }));
    }

    // The same month in a folder of each door's own.
    std::vector<gramble::testing::TempDir> own_dirs(kDoors);
    std::vector<RankingSettings> own_settings(kDoors, settings);
    for (int door = 0; door < kDoors; ++door) {
      for (const char* name : {kPlayerFileName, "TOPPLAY.TXT", "TOPPLAY.ANS"}) {
        std::filesystem::copy_file(dir / name, std::filesystem::path(own_dirs[door].Path()) / name);
      }
      own_settings[door].Dir = own_dirs[door].Path();
      own_settings[door].BulletinPath =
          (std::filesystem::path(own_dirs[door].Path()) / "TOPPLAY.TXT").string();
      own_settings[door].AnsiBulletinPath =
          (std::filesystem::path(own_dirs[door].Path()) / "TOPPLAY.ANS").string();
    }

    std::vector<double> alone, together, apart;
    for (int run = 0; run < kRuns; ++run) {
      alone.push_back(AllAtOnceMilliseconds(1, [&](int) {
        if (!EndSession(fake, settings, players / 2)) _exit(1);
      }));
      together.push_back(AllAtOnceMilliseconds(kDoors, [&](int door) {
        if (!EndSession(fake, settings, players / 2 + door)) _exit(1);
      }));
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

    const double end = Median(ends), floor = Median(floors);
    const double one = Median(alone), eight = Median(together), eight_apart = Median(apart);
    std::printf(
        "%6d players: session end %.2f ms, floor %.2f ms (%.2fx); %d doors at once %.2f ms, one "
        "alone %.2f ms (%.2fx)\n",
        players, end, floor, end / floor, kDoors, eight, one, eight / one);
    std::printf(
        "        %d doors at once on folders of their own %.2f ms (%.2fx one alone): the one "
        "folder costs %.2fx that\n",
        kDoors, eight_apart, eight_apart / one, eight / eight_apart);
    std::printf("        bulletins %zu and %zu bytes, peak RSS %.1f MiB\n", plain.size(),
                ansi.size(), PeakResidentMiB());
  }
  return 0;
}
