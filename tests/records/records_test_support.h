// What the player-file tests share: a fresh working directory per test, records made and read
// back in bulk, and child processes standing in for other BBS nodes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/player_file.h"
#include "records/player_record.h"
#include "tests/support/temp_dir.h"

namespace gramble::testing {

// text cut or padded with blanks to width, as a fixed-width field holds it.
inline std::string Pad(const std::string& text, std::size_t width) {
  std::string padded = text.substr(0, width);
  padded.resize(width, ' ');
  return padded;
}

// 15 June 1995, the day the tests play on.
inline const gramble::PlayDay kJune15{1995, 6, 15};

// A record as the door writes one, with the fields a test cares about.
inline gramble::PlayerRecord Player(const std::string& name, const std::string& month = "06",
                                    const std::string& last_play = "06-10-95", double score = 0) {
  gramble::PlayerRecord record;
  record.Month = month;
  record.Name = name;
  record.Score = score;
  record.Plays = 4;
  record.LastPlayDate = last_play;
  record.GamesToday = 2;
  record.UseColor = "Y";
  return record;
}

// The lookup of a game start. A month change it finds due runs during (the month's close, or
// whatever a test does while the change holds the player file) before the new month starts.
inline gramble::FoundPlayer FindOrStart(const std::filesystem::path& dir, std::string_view name,
                                        const gramble::PlayDay& today,
                                        gramble::MonthRule rule = gramble::MonthRule::kClose,
                                        const std::function<void()>& during = {}) {
  gramble::PlayerLookup lookup = gramble::FindOrCreatePlayer(dir, name, today, rule);
  if (const auto* found = std::get_if<gramble::FoundPlayer>(&lookup)) return *found;
  if (during) during();
  return std::get<gramble::MonthChange>(lookup).StartNewMonth();
}

class PlayerDirTest : public ::testing::Test {
 protected:
  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
  std::filesystem::path PlayerPath() const { return Path(gramble::kPlayerFileName); }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::string PlayerBytes() const { return ReadFile(PlayerPath()); }
  void WritePlayerBytes(const std::string& bytes) const { WriteFile(PlayerPath(), bytes); }

  static std::string Pack(const std::vector<gramble::PlayerRecord>& records) {
    std::string bytes;
    for (const auto& record : records) bytes += gramble::PackPlayerRecord(record);
    return bytes;
  }
  void WritePlayers(const std::vector<gramble::PlayerRecord>& records) const {
    WritePlayerBytes(Pack(records));
  }
  // The complete records of the player file.
  std::vector<gramble::PlayerRecord> Players() const {
    const std::string bytes = PlayerBytes();
    std::vector<gramble::PlayerRecord> records;
    for (std::size_t at = 0; at + gramble::kPlayerRecordSize <= bytes.size();
         at += gramble::kPlayerRecordSize) {
      records.push_back(gramble::UnpackPlayerRecord(std::string_view(bytes).substr(at)));
    }
    return records;
  }

  TempDir temp_;
  std::filesystem::path dir_ = temp_.Path();
};

// Runs body in a child process, which exits with body's result, or 99 when it throws.
inline pid_t Spawn(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  return pid;
}

// The child's exit code, or -1 when it did not exit normally.
inline int ExitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs node(0) .. node(count - 1) in child processes that all start together, as nodes racing
// for the shared files do, and returns their exit codes once every one has ended.
inline std::vector<int> RunNodesTogether(int count, const std::function<int(int)>& node) {
  int start[2];
  if (pipe(start) != 0) return std::vector<int>(static_cast<std::size_t>(count), -1);
  std::vector<pid_t> nodes;
  for (int n = 0; n < count; ++n) {
    nodes.push_back(Spawn([&, n] {
      close(start[1]);
      char c;
      if (read(start[0], &c, 1) != 0) return 4;  // all start together once the pipe closes
      return node(n);
    }));
  }
  close(start[0]);
  close(start[1]);
  std::vector<int> codes;
  for (const pid_t pid : nodes) codes.push_back(ExitCodeOf(pid));
  return codes;
}

}  // namespace gramble::testing
