// What the benchmarks share: a month's player file of many players, a stopwatch, the floor of
// reads, writes and a sync, doors run all at once and the peak resident memory.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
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

// GRAMBLE.USR in dir with count players of this month, player n scoring score(n).
inline void WriteMonth(const std::filesystem::path& dir, int count,
                       const std::function<double(int)>& score) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(count) * kPlayerRecordSize);
  for (int n = 1; n <= count; ++n) {
    PlayerRecord record = NewPlayerRecord(PlayerName(n), kToday);
    record.Score = score(n);
    bytes += PackPlayerRecord(record);
  }
  std::ofstream(dir / kPlayerFileName, std::ios::binary) << bytes;
}

// The floor of a session's end: each file it reads read once, each file's bytes it writes
// written once, and one sync for them all.
inline void ReadWriteAndSyncOnce(
    const std::vector<std::filesystem::path>& reads,
    const std::vector<std::pair<std::filesystem::path, const std::string*>>& writes) {
  std::string buffer;
  for (const auto& path : reads) {
    buffer.resize(static_cast<std::size_t>(std::filesystem::file_size(path)));
    ReadFileOnce(path, buffer);
  }
  int last = -1;
  for (const auto& [path, bytes] : writes) {
    if (last >= 0) close(last);
    last = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (write(last, bytes->data(), bytes->size()) != static_cast<ssize_t>(bytes->size())) {
      std::perror("write");
    }
  }
  if (last >= 0) {
    fdatasync(last);
    close(last);
  }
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

// The wall time of doors processes that each run work(door) at once, from the moment they are
// released together until the last has done its work (a process's exit, which tears down what
// the benchmark's own memory left it, is not a door's work); -1 when one of them failed.
inline double AllAtOnceMilliseconds(int doors, const std::function<void(int)>& work) {
  int release[2], done[2];
  if (pipe(release) != 0) return -1;
  if (pipe(done) != 0) return -1;
  std::vector<pid_t> children;
  for (int door = 0; door < doors; ++door) {
    const pid_t child = fork();
    if (child == 0) {
      close(release[1]);
      close(done[0]);
      char go;
      if (read(release[0], &go, 1) != 0) _exit(3);
      work(door);
      if (write(done[1], "!", 1) != 1) _exit(4);
      _exit(0);
    }
    children.push_back(child);
  }
  close(release[0]);
  close(done[1]);
  const auto start = std::chrono::steady_clock::now();
  close(release[1]);  // every child's read ends at once
  // One byte a door that did its work; the end of the pipe once every door has exited.
  int finished = 0;
  char byte;
  while (finished < doors && read(done[0], &byte, 1) == 1) ++finished;
  const double elapsed =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  close(done[0]);
  bool failed = finished != doors;
  for (const pid_t child : children) {
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      failed = true;
    }
  }
  return failed ? -1 : elapsed;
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
