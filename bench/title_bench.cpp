// Start to title: how long a caller on a pseudo-terminal line waits from the door's start until
// the title's prompt has arrived, beside a line peer that sends the same bytes (a minimal
// program that opens the same line, asks the same questions, waits for the same answers and
// then writes the rest of the title in one write) and does nothing else. The terminal answers
// the cursor queries at once. Goal: the door within 1.5 times the peer.
//   title_bench [GRAMBLE_BINARY]
// The bench runs itself as the peer (title_bench --peer SCRIPT).
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/door_process.h"

namespace {

using gramble::testing::DoorProcess;

constexpr double kGoal = 1.5;
constexpr int kRuns = 15;
constexpr char kQuery[] = "\x1b[6n";
constexpr char kPrompt[] = "Want Instructions?";
// What an 8-bit terminal answers: the cursor at the top, then three columns on after the probe.
const char* const kAnswers[] = {"\x1b[1;1R", "\x1b[1;4R"};

long long NowMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

// The peer: the script's pieces are what the door writes before each answer it waits for, and
// last what it writes after them; each is "length\n" and the bytes.
int RunPeer(const char* script_path) {
  std::ifstream script(script_path, std::ios::binary);
  std::vector<std::string> pieces;
  std::size_t length = 0;
  while (script >> length) {
    script.get();
    std::string piece(length, '\0');
    script.read(piece.data(), static_cast<std::streamsize>(length));
    pieces.push_back(piece);
  }
  const char* device = std::getenv("GRAMBLE_COM1");
  if (device == nullptr) return 2;
  const int fd = open(device, O_RDWR | O_NOCTTY);
  if (fd < 0) return 2;
  termios raw{};
  tcgetattr(fd, &raw);
  cfmakeraw(&raw);
  tcsetattr(fd, TCSANOW, &raw);
  for (std::size_t n = 0; n < pieces.size(); ++n) {
    if (write(fd, pieces[n].data(), pieces[n].size()) < 0) return 1;
    if (n + 1 == pieces.size()) break;
    // The answer ends at its "R".
    for (char c = 0; c != 'R';) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, -1) < 0 || read(fd, &c, 1) != 1) return 1;
    }
  }
  // The caller hangs up when it has what it waited for.
  for (char c = 0; read(fd, &c, 1) > 0;) {
  }
  return 0;
}

// One start of binary in dir: the microseconds until the title's prompt has come.
long long TimeTitle(const std::string& binary, const std::vector<std::string>& args,
                    const std::string& dir, std::string* received = nullptr) {
  const long long start = NowMicros();
  DoorProcess door(binary, args, dir, DoorProcess::Line::kSerial);
  for (const char* answer : kAnswers) {
    door.ReadUntil(kQuery);
    door.Type(answer);
  }
  door.ReadUntil(kPrompt, 10000, 0);
  const long long took = NowMicros() - start;
  if (received != nullptr) *received = door.Received();
  door.HangUp();
  door.Wait(5000);
  return took;
}

void PrepareDoor(const std::string& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  gramble::testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir, dir + "/DOOR.SYS", "Bench BBS");
  gramble::testing::WriteCallerDoorSys(dir + "/DOOR.SYS", "COM1:", "N");
}

// The door's bytes cut where it waits for an answer, up to the prompt, as the peer's script.
bool WriteScript(const std::string& received, const std::string& path) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (int n = 0; n < 2; ++n) {
    const std::size_t at = received.find(kQuery, from);
    if (at == std::string::npos) return false;
    pieces.push_back(received.substr(from, at + 4 - from));
    from = at + 4;
  }
  const std::size_t prompt = received.find(kPrompt, from);
  if (prompt == std::string::npos) return false;
  pieces.push_back(received.substr(from));
  std::ofstream script(path, std::ios::binary);
  for (const std::string& piece : pieces) script << piece.size() << "\n" << piece;
  return true;
}

double MedianMs(std::vector<long long> runs) {
  std::sort(runs.begin(), runs.end());
  return static_cast<double>(runs[runs.size() / 2]) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--peer") return RunPeer(argv[2]);
  const std::string binary = argc > 1 ? argv[1] : GRAMBLE_BINARY;
  const std::string self = std::filesystem::canonical("/proc/self/exe");
  const std::string dir = std::filesystem::temp_directory_path() / "gramble-title-bench";
  const std::string script = dir + ".script";

  std::vector<long long> door_runs;
  std::string received;
  for (int n = 0; n < kRuns; ++n) {
    PrepareDoor(dir);
    door_runs.push_back(TimeTitle(binary, {"GRAMBLE.CFG"}, dir, n == 0 ? &received : nullptr));
  }
  if (!WriteScript(received, script)) {
    std::fprintf(stderr, "title_bench: the door sent no title after two questions\n");
    return 1;
  }
  std::vector<long long> peer_runs;
  for (int n = 0; n < kRuns; ++n) peer_runs.push_back(TimeTitle(self, {"--peer", script}, dir));

  const double door = MedianMs(door_runs);
  const double peer = MedianMs(peer_runs);
  std::printf(
      "start to title on a pseudo-terminal, median of %d: door %.2f ms, line peer %.2f ms "
      "(%zu bytes), ratio %.2f (goal: at most %.1f)\n",
      kRuns, door, peer, received.size(), door / peer, kGoal);
  std::filesystem::remove_all(dir);
  std::filesystem::remove(script);
  return 0;
}
