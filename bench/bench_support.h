// What the benchmarks share: a month's player file of many players, a stopwatch and the peak
// resident memory.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "records/player_file.h"
#include "records/player_record.h"

namespace gramble::bench {

inline constexpr int kPlayers = 10000;
inline const PlayDay kToday{1995, 6, 15};

inline std::string PlayerName(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "PLAYER %05d", n);
  return name;
}

// GRAMBLE.USR in dir with kPlayers players of this month, player n scoring score(n).
inline void WriteFullMonth(const std::filesystem::path& dir,
                           const std::function<double(int)>& score) {
  std::string bytes;
  bytes.reserve(kPlayers * kPlayerRecordSize);
  for (int n = 1; n <= kPlayers; ++n) {
    PlayerRecord record = NewPlayerRecord(PlayerName(n), kToday);
    record.Score = score(n);
    bytes += PackPlayerRecord(record);
  }
  std::ofstream(dir / kPlayerFileName, std::ios::binary) << bytes;
}

// The floor of a read: the whole file read once into a buffer that is already there.
inline void ReadFileOnce(const std::filesystem::path& path, std::string& buffer) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::size_t done = 0;
  for (ssize_t got; (got = read(fd, buffer.data() + done, buffer.size() - done)) > 0;) {
    done += static_cast<std::size_t>(got);
  }
  close(fd);
}

// The middle of several runs' figures.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The high-water mark of resident memory, in MiB.
inline double PeakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

}  // namespace gramble::bench
