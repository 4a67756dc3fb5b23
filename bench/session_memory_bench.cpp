// The peak memory of a whole inter-BBS session as the size of the shared files grows: the real
// door, the caller on its standard input and output, with the message center on (the waiting
// messages are counted at the start) and inter-BBS play on (the merge, the standings and their
// bulletins at the end). GRAMBLE.ISC and GRAMBLE.MSG are a few real records followed by a
// sparse run of zero bytes, up to 2 GiB, as a damaged or hostile file may be. Prints each
// session's peak resident memory and time. Target: the peak flat in the files' sizes.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/exchange_file.h"
#include "records/message_file.h"
#include "tests/e2e/door_process.h"

namespace {

using gramble::testing::DoorProcess;

constexpr char kBbs[] = "Bench BBS";
constexpr long long kMiB = 1024 * 1024;

// GRAMBLE.ISC: the header, a few entries that score, then zero bytes up to size.
void WriteExchange(const std::filesystem::path& path, long long size) {
  std::string bytes = gramble::PackExchangeHeader(gramble::NewExchangeHeader(" 1.5"));
  for (int i = 1; i <= 20; ++i) {
    gramble::ExchangeEntry e;
    e.PlayerBbs = "Far BBS " + std::to_string(i % 3);
    e.Name = "FAR PLAYER " + std::to_string(i);
    e.Score = 1000 * i;
    e.GameTag = "GRAMBLE0";
    e.ScoreDate = "06-01";
    e.Spare = " ";
    e.Location = "NY ";
    e.Plays = "    9";
    bytes += gramble::PackExchangeEntry(e);
  }
  std::ofstream(path, std::ios::binary) << bytes;
  if (size > static_cast<long long>(bytes.size())) std::filesystem::resize_file(path, size);
}

// GRAMBLE.MSG: a few messages for the caller among others', then zero bytes up to size (each
// zero record a waiting message to nobody, so the count reads them all).
void WriteMessages(const std::filesystem::path& path, long long size) {
  std::string bytes;
  for (int i = 1; i <= 20; ++i) {
    gramble::MessageRecord r;
    r.ToName = i % 4 == 0 ? "PAT CALLER" : "SOMEBODY " + std::to_string(i);
    r.FromName = "SENDER";
    r.PostDate = "06-01-2026";
    r.FromBbs = kBbs;
    r.ToBbs = kBbs;
    r.Subject = "HELLO";
    bytes += gramble::PackMessageRecord(r);
  }
  std::ofstream(path, std::ios::binary) << bytes;
  if (size > static_cast<long long>(bytes.size())) std::filesystem::resize_file(path, size);
}

// The sample configuration with the message center and inter-BBS play on, and the bulletins
// written into dir.
void EnableMessagesAndInterBbs(const std::string& dir) {
  const std::string config = dir + "/GRAMBLE.CFG";
  std::ifstream in(config, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  lines.at(9) = dir + "/STANDING.TXT\r";
  lines.at(10) = dir + "/STANDING.ANS\r";
  lines.at(29) = "1\r";  // InterBbsMode
  lines.at(34) = "Y\r";  // MessageCenter
  std::ofstream out(config, std::ios::binary);
  for (const std::string& line : lines) out << line << "\n";
}

struct Usage {
  double peak_mib = -1;
  double seconds = 0;
  bool ended = false;
};

// One session in a child process of its own, so that its peak is the only child's it reports.
Usage RunSession(const std::string& binary, const std::string& dir) {
  int report[2];
  if (pipe(report) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    Usage usage;
    const auto start = std::chrono::steady_clock::now();
    {
      DoorProcess door(binary, {"GRAMBLE.CFG", "/FD"}, dir, DoorProcess::Line::kConsole);
      door.ReadUntil("\x1b[6n");
      door.Type("\x1b[1;1R");
      constexpr int kLong = 120000;  // a sparse file of gigabytes is read at disk speed
      if (door.Answer("Want Instructions?", "n\r", kLong) && door.Answer("Option:", "q\r", kLong) &&
          door.Answer("Another", "n\r", kLong)) {
        // The standings screen's pages (the first after the merge), then the farewell.
        for (int wait = kLong; door.Answer("Continue", "\r", wait); wait = 3000) {
        }
        // A session that went through the merge and the standings, and ended normally.
        usage.ended = door.Received().find(" One Moment Please.... ") != std::string::npos &&
                      door.Received().find(" Inter-BBS Standings ") != std::string::npos &&
                      door.Wait(kLong) == 0 && std::filesystem::exists(dir + "/STANDING.TXT");
      }
    }
    usage.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage children = {};
    getrusage(RUSAGE_CHILDREN, &children);
    usage.peak_mib = static_cast<double>(children.ru_maxrss) / 1024;
    if (write(report[1], &usage, sizeof usage) != sizeof usage) _exit(1);
    _exit(0);
  }
  close(report[1]);
  Usage usage;
  if (read(report[0], &usage, sizeof usage) != sizeof usage) usage = {};
  close(report[0]);
  waitpid(pid, nullptr, 0);
  return usage;
}

}  // namespace

int main(int argc, char** argv) {
  // Optionally another door binary, and the largest file size to try in MiB (an older door may
  // need memory in proportion to the files).
  const std::string binary = argc > 1 ? argv[1] : GRAMBLE_BINARY;
  const long long limit = argc > 2 ? std::stoll(argv[2]) * kMiB : 1LL << 62;
  const std::string dir = std::filesystem::temp_directory_path() / "gramble-session-memory-bench";
  const struct {
    long long exchange;
    long long messages;
  } sizes[] = {
      {0, 0},         {64 * kMiB, 0},  {256 * kMiB, 0},  {2048 * kMiB, 0},
      {0, 64 * kMiB}, {0, 256 * kMiB}, {0, 1024 * kMiB}, {2048 * kMiB, 1024 * kMiB},
  };
  // 0: the few real records alone.
  std::printf("GRAMBLE.ISC  GRAMBLE.MSG  peak RSS   session\n");
  for (const auto& size : sizes) {
    if (size.exchange > limit || size.messages > limit) continue;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    gramble::testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir, dir + "/DOOR.SYS", kBbs);
    EnableMessagesAndInterBbs(dir);
    {
      std::ofstream doorsys(dir + "/DOOR.SYS");
      const char* lines[] = {"COM1:", "38400", "", "1", "",   "Y", "", "", "",   "Pat Caller",
                             "",      "",      "", "",  "20", "1", "", "", "60", "GR"};
      for (const char* line : lines) doorsys << line << "\r\n";
    }
    WriteExchange(dir + "/" + gramble::kExchangeFileName, size.exchange);
    WriteMessages(dir + "/" + gramble::kMessageFileName, size.messages);
    const Usage usage = RunSession(binary, dir);
    if (!usage.ended) {
      std::fprintf(stderr, "the session did not end normally\n");
      return 1;
    }
    std::printf("%7lld MiB  %7lld MiB  %5.1f MiB  %5.1f s\n", size.exchange / kMiB,
                size.messages / kMiB, usage.peak_mib, usage.seconds);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
