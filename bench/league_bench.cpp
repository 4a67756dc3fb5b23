// Times the league hub's run on a busy league: 50 nodes each send a packet of their 200 players
// (written by the nodes' own send, from exchange files their doors merged), and the hub takes
// them into its league of 10,000 entries and writes the 50 answers, each the whole table. The
// league is filled by one round before the timed ones, so the table holds every entry already,
// as it does from the second exchange on. Prints the middle of several runs beside the floor:
// every file the run touches (the packets in and out, the flow files, the exchange file, the
// league's state and table, the top-ten screen) read once and written once and flushed, as the
// run must flush them. The same at 2,500, 5,000 and 20,000 entries (50 nodes with fewer or more
// players each) shows how the run grows with the league.
//
// Then the answers of changes: a settled league of 10 and of 100 nodes × 200 players where one
// node's players all score more, the hub's round timed with real flushes and the bytes of all its
// answers printed beside their floor (the changed entries × the nodes + a header each); a round
// with no change (no packet at a node, headers only at the hub); and 50 hub rounds with a node
// that never calls (one answer waits for it).
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_names.h"
#include "base/text.h"
#include "bench/bench_support.h"
#include "league/league_run.h"
#include "league/league_state.h"
#include "league/packet.h"
#include "nodeprep/door_titles.h"
#include "nodeprep/hub_entry.h"
#include "nodeprep/hub_file.h"
#include "records/exchange_file.h"
#include "records/player_file.h"
#include "records/player_record.h"
#include "tests/support/counting_sync.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using gramble::bench::Milliseconds;

constexpr int kNodes = 50;
constexpr int kTimedRuns = 3;
constexpr int kGrambleDoor = 21;  // GRAMBLE's activity flag in a node file line
const gramble::LocalTime kNow{2026, 6, 10, 12, 0, 0};
const gramble::PlayDay kToday{2026, 6, 10};
const int kLeagueSizes[] = {2500, 5000, 10000, 20000};

struct Bbs {
  std::string ibbs;
  std::string name;  // as its sysop typed it into the door's configuration
  std::string root;
  std::string door() const { return root + "/door"; }
  std::string in() const { return root + "/in"; }
  std::string out() const { return root + "/out"; }
  std::string config() const { return root + "/league.cfg"; }
};

std::string ReadFile(const std::string& path) {
  auto bytes = gramble::ReadWholeFile(path, std::size_t(1) << 30);
  if (!bytes) {
    std::fprintf(stderr, "league_bench: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return std::move(*bytes);
}

// The processor time this process has used, in milliseconds.
double CpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void Fail(const std::string& why) {
  std::fprintf(stderr, "league_bench: %s\n", why.c_str());
  std::exit(1);
}

// The hub "001" at 1:100/1 and nodes "002".. at 1:100/2.., each with a door directory, the
// mailer's inbound and outbound, the node file as NODEPREP writes it and a configuration.
std::vector<Bbs> MakeLeague(const std::string& root, int nodes = kNodes) {
  std::vector<Bbs> bbses;
  std::vector<nodeprep::HubEntry> lines;
  for (int i = 0; i <= nodes; ++i) {
    char ibbs[16];
    std::snprintf(ibbs, sizeof ibbs, "%03d", i + 1);
    const std::string name = i == 0 ? "Hub BBS" : "Node " + std::string(ibbs);
    bbses.push_back({ibbs, name, root + "/bbs" + ibbs});
    nodeprep::HubEntry line;
    line.Set(nodeprep::Field::kIbbsNumber, ibbs);
    line.Set(nodeprep::Field::kState, i % 2 == 0 ? "NY" : "CA");
    line.Set(nodeprep::Field::kBbsName, gramble::UpperAscii(name));
    line.Set(nodeprep::Field::kFrontEndMailer, "Y");
    line.Set(nodeprep::Field::kHold, "N");
    line.Set(nodeprep::Field::kCrash, "N");
    line.Set(nodeprep::Field::kDestinationAddress, "1:100/" + std::to_string(i + 1));
    line.Set(nodeprep::Field::kHubAddress, "1:100/1");
    for (std::size_t door = 1; door <= nodeprep::kDoorCount; ++door) {
      line.SetDoorActive(door, door == kGrambleDoor);
    }
    lines.push_back(line);
  }
  for (const Bbs& b : bbses) {
    fs::create_directories(b.door());
    fs::create_directories(b.in());
    fs::create_directories(b.out());
    if (const auto error = nodeprep::WriteHubFile(b.door() + "/IBBSNODE.HUB", lines))
      Fail("cannot write the node file: " + error->Reason());
    std::ofstream(b.config()) << "door_dir = door\nnode = " << b.ibbs
                              << "\noutbound = out\ninbound = in\n";
  }
  return bbses;
}

// A node's door after its callers of the month have played: its player file of players, each
// scoring a little more every round, merged into its exchange file as a session's end does.
void Play(const Bbs& node, int node_number, int players, int round) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(players) * gramble::kPlayerRecordSize);
  for (int n = 1; n <= players; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "PLAYER %03d-%04d", node_number, n);
    gramble::PlayerRecord r = gramble::NewPlayerRecord(name, kToday);
    r.Score = (n * 7919 + node_number * 104729) % 50000 + round * 10;
    r.Plays = static_cast<std::int16_t>(round + 1);
    bytes += gramble::PackPlayerRecord(r);
  }
  std::ofstream(node.door() + "/" + gramble::kPlayerFileName, std::ios::binary) << bytes;
  gramble::MergeLocalPlayers(node.door(), {.BbsName = node.name});
}

int Run(const Bbs& bbs, const std::string& command, gramble::FileSync* sync = nullptr) {
  std::ostringstream out, err;
  const int status = league::RunLeagueCommand(bbs.config(), command,
                                              {.now = kNow, .sync = sync, .step = {}}, out, err);
  if (status != league::kExitDone) Fail(bbs.ibbs + " " + command + ": " + err.str());
  return status;
}

// What the flow files of an outbound named, and the flow files' bytes.
struct Flowed {
  std::vector<std::string> packets;  // by path
  std::vector<std::string> flow_files;
};

// Takes what the flow files of from's outbound name; the flow files are done with.
Flowed TakeFlowed(const Bbs& from) {
  Flowed flowed;
  for (const auto& f : fs::directory_iterator(from.out())) {
    if (f.path().extension() != ".flo") continue;
    flowed.flow_files.push_back(ReadFile(f.path()));
    for (const std::string& line : gramble::SplitTextLines(flowed.flow_files.back())) {
      if (!line.empty() && line[0] == '^') flowed.packets.push_back(line.substr(1));
    }
    fs::remove(f.path());
  }
  return flowed;
}

// The mailer: every node's packet goes to the hub's inbound; returns their paths there.
std::vector<std::string> CarryToHub(const std::vector<Bbs>& bbses) {
  std::vector<std::string> carried;
  for (std::size_t i = 1; i < bbses.size(); ++i) {
    for (const std::string& path : TakeFlowed(bbses[i]).packets) {
      const std::string to = bbses[0].in() + "/" + fs::path(path).filename().string();
      fs::rename(path, to);
      carried.push_back(to);
    }
  }
  if (carried.size() != kNodes) Fail("the nodes sent " + std::to_string(carried.size()));
  return carried;
}

// The hub's answers, checked to hold the whole league; the mailer takes them away.
Flowed TakeAnswers(const Bbs& hub, std::size_t entries) {
  Flowed answers = TakeFlowed(hub);
  if (answers.packets.size() != kNodes)
    Fail("the hub answered " + std::to_string(answers.packets.size()));
  if (answers.flow_files.size() != kNodes)
    Fail("the hub made " + std::to_string(answers.flow_files.size()) + " flow files");
  for (const std::string& path : answers.packets) {
    const league::PacketRead read = league::ReadPacket(ReadFile(path));
    if (!read.packet || read.packet->entries.size() != entries) {
      Fail(path + " does not hold the league: " + read.problem);
    }
  }
  return answers;
}

// The floor: each file read once, and each file written once and flushed (to a scratch name).
double Floor(const std::vector<std::string>& read_paths, const std::vector<std::string>& written,
             const std::string& scratch) {
  return Milliseconds([&] {
    for (const std::string& path : read_paths) {
      const auto bytes = gramble::ReadWholeFile(path, std::size_t(1) << 30);
      if (!bytes) Fail("cannot read " + path);
    }
    int n = 0;
    for (const std::string& bytes : written) {
      const std::string path = scratch + "/" + std::to_string(n++);
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
          fsync(fd) != 0) {
        Fail("cannot write " + path);
      }
      close(fd);
    }
  });
}

struct Figures {
  int entries = 0;
  double run_ms = 0;
  double floor_ms = 0;
  double run_cpu_ms = 0;  // of which the processor's: the rest is waiting for the disk
  double floor_cpu_ms = 0;
  std::uintmax_t bytes_in = 0;
  std::uintmax_t bytes_out = 0;
};

double Middle(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Figures Measure(int league_size) {
  const gramble::testing::TempDir temp;
  const std::vector<Bbs> bbses = MakeLeague(temp.Path());
  const Bbs& hub = bbses[0];
  const int players = league_size / kNodes;
  const std::string kept = temp.Path("kept");
  const std::string scratch = temp.Path("scratch");
  fs::create_directories(kept);
  fs::create_directories(scratch);

  std::vector<double> runs, floors, run_cpus, floor_cpus;
  Figures f;
  f.entries = players * kNodes;
  for (int round = 0; round <= kTimedRuns; ++round) {
    for (int i = 1; i <= kNodes; ++i) {
      Play(bbses[i], i, players, round);
      Run(bbses[i], "send");
    }
    const std::vector<std::string> in = CarryToHub(bbses);
    // Kept under a second name, as the run removes what it took.
    std::vector<std::string> read_paths;
    for (const std::string& path : in) {
      read_paths.push_back(kept + "/" + fs::path(path).filename().string());
      fs::create_hard_link(path, read_paths.back());
    }
    const std::vector<std::string> door_files = {hub.door() + "/" + gramble::kExchangeFileName,
                                                 hub.door() + "/" + league::kStateFileName,
                                                 hub.door() + "/" + league::kTableFileName};
    for (const std::string& path : door_files) {
      if (fs::exists(path)) read_paths.push_back(path);
    }

    const double cpu_before = CpuMilliseconds();
    const double run_ms = Milliseconds([&] { Run(hub, "run"); });
    const double run_cpu_ms = CpuMilliseconds() - cpu_before;
    const Flowed answers = TakeAnswers(hub, static_cast<std::size_t>(f.entries));
    std::vector<std::string> written_paths = answers.packets;
    written_paths.insert(written_paths.end(), door_files.begin(), door_files.end());
    written_paths.push_back(hub.door() + "/GRAMBLE.T10");
    std::vector<std::string> written = answers.flow_files;
    for (const std::string& path : written_paths) written.push_back(ReadFile(path));
    const double floor_cpu_before = CpuMilliseconds();
    const double floor_ms = Floor(read_paths, written, scratch);
    const double floor_cpu_ms = CpuMilliseconds() - floor_cpu_before;

    f.bytes_in = f.bytes_out = 0;
    for (const std::string& path : read_paths) f.bytes_in += fs::file_size(path);
    for (const std::string& bytes : written) f.bytes_out += bytes.size();
    for (const std::string& path : read_paths) {
      if (path.rfind(kept, 0) == 0) fs::remove(path);
    }
    for (const std::string& path : written_paths) {
      if (path.rfind(hub.out(), 0) == 0) fs::remove(path);
    }
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    if (round == 0) continue;  // filled the league
    runs.push_back(run_ms);
    floors.push_back(floor_ms);
    run_cpus.push_back(run_cpu_ms);
    floor_cpus.push_back(floor_cpu_ms);
  }
  f.run_ms = Middle(runs);
  f.floor_ms = Middle(floors);
  f.run_cpu_ms = Middle(run_cpus);
  f.floor_cpu_ms = Middle(floor_cpus);
  const auto table = league::LoadTable(hub.door());
  if (!table || table->entries.size() != static_cast<std::size_t>(f.entries))
    Fail("the hub's table does not hold the league");
  return f;
}

}  // namespace

// ---- Answers of changes ----

// The mailer for a whole league: every flow file's packets go to their addressee's inbound.
void CarryAll(const std::vector<Bbs>& bbses) {
  for (const Bbs& from : bbses) {
    for (const std::string& path : TakeFlowed(from).packets) {
      const std::string name = fs::path(path).filename().string();
      const std::string to_ibbs = name.substr(5, 3);
      for (const Bbs& to : bbses) {
        if (to.ibbs == to_ibbs) fs::rename(path, to.in() + "/" + name);
      }
    }
  }
}

// Every node runs, the hub runs, every node takes its answer; the flushes not waited for.
void SettleRound(const std::vector<Bbs>& bbses) {
  gramble::testing::CountingSync quick;
  for (std::size_t i = 1; i < bbses.size(); ++i) Run(bbses[i], "run", &quick);
  CarryAll(bbses);
  Run(bbses[0], "run", &quick);
  CarryAll(bbses);
  for (std::size_t i = 1; i < bbses.size(); ++i) Run(bbses[i], "receive", &quick);
}

// The packets waiting in an outbound (or its hand-carry folders), their count and bytes.
struct Waiting {
  int packets = 0;
  std::uintmax_t bytes = 0;
  std::size_t entries = 0;
};
Waiting WaitingIn(const std::string& out) {
  Waiting w;
  for (const auto& f : fs::recursive_directory_iterator(out)) {
    if (f.path().extension() != ".glp") continue;
    ++w.packets;
    w.bytes += fs::file_size(f.path());
    const league::PacketRead read = league::ReadPacket(ReadFile(f.path()));
    if (read.packet) w.entries += read.packet->entries.size();
  }
  return w;
}

struct ChangeFigures {
  double ms = 0;
  std::uintmax_t bytes = 0;
  std::uintmax_t floor = 0;
  int answers = 0;
};

// A settled league of nodes × players where one node's players all score more: the hub's round
// that takes that node's packet and answers every node, timed with real flushes.
ChangeFigures OneNodeChanged(int nodes, int players) {
  const gramble::testing::TempDir temp;
  const std::vector<Bbs> bbses = MakeLeague(temp.Path(), nodes);
  for (int i = 1; i <= nodes; ++i) Play(bbses[i], i, players, 0);
  for (int settle = 0; settle < 3; ++settle) SettleRound(bbses);
  Play(bbses[1], 1, players, 1);
  Run(bbses[1], "send");
  CarryAll(bbses);
  for (const std::string& path : TakeFlowed(bbses[0]).packets) fs::remove(path);
  ChangeFigures f;
  f.ms = Milliseconds([&] { Run(bbses[0], "run"); });
  const Waiting answers = WaitingIn(bbses[0].out());
  f.bytes = answers.bytes;
  f.answers = answers.packets;
  f.floor = static_cast<std::uintmax_t>(players) * league::kPacketEntrySize * nodes +
            league::kPacketHeaderSize * static_cast<std::uintmax_t>(nodes);
  if (answers.entries != static_cast<std::size_t>(players) * nodes)
    Fail("the answers hold " + std::to_string(answers.entries) + " entries");
  return f;
}

void ReportChanges() {
  std::printf("\nHub round where one node's players all changed (players 200 a node):\n");
  std::printf("%6s %8s %12s %12s %7s %10s\n", "nodes", "answers", "bytes out", "floor", "ratio",
              "run ms");
  double ms10 = 0;
  for (const int nodes : {10, 100}) {
    const ChangeFigures f = OneNodeChanged(nodes, 200);
    if (nodes == 10) ms10 = f.ms;
    std::printf("%6d %8d %12ju %12ju %7.2f %10.1f\n", nodes, f.answers, f.bytes, f.floor,
                static_cast<double>(f.bytes) / static_cast<double>(f.floor), f.ms);
    if (nodes == 100) {
      // A round grows with the nodes it answers: per node, 100 should cost what 10 do (the
      // round grew with the square of the nodes when every answer was the whole table).
      std::printf("against the 10-node round: %.2f in all, %.2f a node (target 1.5)\n", f.ms / ms10,
                  (f.ms / 100) / (ms10 / 10));
    }
  }

  // Nothing changed: no node writes a packet, the hub's answers are headers.
  {
    const gramble::testing::TempDir temp;
    const std::vector<Bbs> bbses = MakeLeague(temp.Path(), 10);
    for (int i = 1; i <= 10; ++i) Play(bbses[i], i, 200, 0);
    for (int settle = 0; settle < 3; ++settle) SettleRound(bbses);
    int node_packets = 0;
    for (std::size_t i = 1; i < bbses.size(); ++i) {
      Run(bbses[i], "run");
      node_packets += WaitingIn(bbses[i].out()).packets;
    }
    for (const std::string& path : TakeFlowed(bbses[0]).packets) fs::remove(path);
    Run(bbses[0], "run");
    const Waiting answers = WaitingIn(bbses[0].out());
    std::printf(
        "\nRound with no change, 10 nodes: %d packets at the nodes, %d answers of %ju bytes "
        "with %zu entries (headers: %zu bytes each)\n",
        node_packets, answers.packets, answers.bytes, answers.entries, league::kPacketHeaderSize);
  }

  // A node that never calls: after 50 hub rounds its outbound holds one answer.
  {
    const gramble::testing::TempDir temp;
    const std::vector<Bbs> bbses = MakeLeague(temp.Path(), 3);
    gramble::testing::CountingSync quick;
    for (int round = 0; round < 50; ++round) {
      for (int i = 1; i <= 2; ++i) {
        Play(bbses[i], i, 20, round);
        Run(bbses[i], "run", &quick);
        for (const std::string& path : TakeFlowed(bbses[i]).packets) {
          fs::rename(path, bbses[0].in() + "/" + fs::path(path).filename().string());
        }
      }
      Run(bbses[0], "run", &quick);
    }
    int waiting = 0;
    for (const auto& f : fs::directory_iterator(bbses[0].out())) {
      if (f.path().filename().string().rfind("gl001004", 0) == 0) ++waiting;
    }
    std::printf(
        "After 50 hub rounds, the outbound holds %d answer(s) for a node that never called\n",
        waiting);
  }
}

// Sizes on the command line replace the usual ones, to look at one of them; "changes" runs only
// the rounds of changes.
int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "changes") {
    ReportChanges();
    return 0;
  }
  std::vector<int> sizes(std::begin(kLeagueSizes), std::end(kLeagueSizes));
  if (argc > 1) sizes.clear();
  for (int i = 1; i < argc; ++i) sizes.push_back(std::max(kNodes, std::atoi(argv[i])));
  std::printf(
      "League hub run: %d node packets taken into the league, %d answers of the whole league "
      "written (middle of %d runs)\n",
      kNodes, kNodes, kTimedRuns);
  std::printf("%8s %10s %10s %10s %7s %14s %10s %10s\n", "entries", "MB touched", "run ms",
              "floor ms", "ratio", "run ms/1000", "run cpu", "floor cpu");
  for (const int size : sizes) {
    const Figures f = Measure(size);
    std::printf("%8d %10.1f %10.1f %10.1f %7.2f %14.2f %10.1f %10.1f\n", f.entries,
                static_cast<double>(f.bytes_in + f.bytes_out) / 1e6, f.run_ms, f.floor_ms,
                f.run_ms / f.floor_ms, f.run_ms / f.entries * 1000, f.run_cpu_ms, f.floor_cpu_ms);
  }
  std::printf("peak RSS %.1f MiB\n", gramble::bench::PeakResidentMiB());
  ReportChanges();
  return 0;
}
