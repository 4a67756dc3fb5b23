// What the ranking, bulletin, hall-of-fame and month-change tests share: a kit on fakes over a
// fresh working directory, the settings pointing into it, and the screens the caller saw each
// time the door waited for a key.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/player_file.h"
#include "records/player_record.h"
#include "records/rankings_settings.h"
#include "records_test_support.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace gramble::testing {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The text's lines without their CR LF ends; a text that does not end with CR LF gets a last
// element holding what follows the last line end.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string::npos;
       end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// "SMITH" padded to the 30 characters a record holds.
inline std::string Padded(const std::string& name) {
  return name + std::string(gramble::kPlayerNameWidth - name.size(), ' ');
}

class RankingsTest : public gramble::testing::KitTest {
 protected:
  using Screen = std::vector<std::string>;  // rows 1 to 23, 80 characters each

  void SetUp() override {
    KitTest::SetUp();
    settings.Dir = dir.Path();
    settings.BbsName = "The Test BBS";
  }

  std::filesystem::path Path(const std::string& name) const { return dir.Path(name); }

  void WritePlayers(const std::vector<gramble::PlayerRecord>& records) const {
    std::string bytes;
    for (const auto& record : records) bytes += gramble::PackPlayerRecord(record);
    WriteBytes(Path(gramble::kPlayerFileName), bytes);
  }
  std::vector<gramble::PlayerRecord> Players() const {
    const std::string bytes = ReadBytes(Path(gramble::kPlayerFileName));
    std::vector<gramble::PlayerRecord> records;
    for (std::size_t at = 0; at + gramble::kPlayerRecordSize <= bytes.size();
         at += gramble::kPlayerRecordSize) {
      records.push_back(gramble::UnpackPlayerRecord(std::string_view(bytes).substr(at)));
    }
    return records;
  }

  // Answers each wait for a key with the next answer, after keeping the screen as it stands.
  // Waits beyond the answers are answered with ENTER and counted in extra_waits, so a door that
  // asks more often than expected fails instead of hanging.
  void Answer(std::vector<std::string> answers) {
    answers_ = std::move(answers);
    next_answer_ = 0;
    screens.clear();
    extra_waits = 0;
    clock.on_advance = [this](std::int64_t) {
      const bool waiting_for_a_key = clock.last_wait_ms > 0 && clock.last_wait_ms <= 1000;
      if (!waiting_for_a_key || port.PendingInput() != 0) return;
      Screen screen;
      for (int row = 1; row <= gramble::kLastDoorRow; ++row) screen.push_back(Row(row));
      screens.push_back(std::move(screen));
      if (next_answer_ < answers_.size()) {
        port.Feed(answers_[next_answer_++]);
      } else {
        ++extra_waits;
        port.Feed("\r");
      }
    };
  }

  gramble::testing::TempDir dir;
  gramble::RankingSettings settings;
  std::vector<Screen> screens;  // one per wait for a key, in order
  int extra_waits = 0;

 private:
  std::vector<std::string> answers_;
  std::size_t next_answer_ = 0;
};

}  // namespace gramble::testing
