// What the ranking, bulletin, hall-of-fame and month-change tests share: a fresh working
// directory, the settings pointing into it, and the player file written and read back. The
// game's screen tests use the same files on a kit.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/exchange_file.h"
#include "records/player_file.h"
#include "records/player_record.h"
#include "records/rankings_settings.h"
#include "records_test_support.h"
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

// An exchange entry with the fields the standings show.
inline gramble::ExchangeEntry Entry(const std::string& name, double score,
                                    const std::string& bbs = "Far BBS",
                                    const std::string& plays = "    3",
                                    const std::string& location = "NY ") {
  gramble::ExchangeEntry e;
  e.PlayerBbs = bbs;
  e.Name = name;
  e.Score = score;
  e.GameTag = "GRAMBLE0";
  e.ScoreDate = "06-01";
  e.Spare = " ";
  e.Location = location;
  e.Plays = plays;
  return e;
}

// The working directory and its settings, for a fixture of its own or beside a kit.
struct RankingsFiles {
  RankingsFiles() {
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

  void WriteExchange(const std::vector<gramble::ExchangeEntry>& entries,
                     gramble::ExchangeHeader header = gramble::NewExchangeHeader(" 1.5")) const {
    std::string bytes = gramble::PackExchangeHeader(header);
    for (const gramble::ExchangeEntry& e : entries) bytes += gramble::PackExchangeEntry(e);
    WriteBytes(Path(gramble::kExchangeFileName), bytes);
  }

  // BOB's score needs 9 digits; ANN and CARL tie, ANN first in the file; DAVE's 0 ends the
  // lists before EVE, who scores less than him only in the file's order.
  void WriteMonth() const {
    WritePlayers({Player("ANN", "06", "06-01-95", 1234), Player("BOB", "06", "06-02-95", 123456789),
                  Player("CARL", "06", "06-03-95", 1234), Player("DAVE", "06", "06-04-95", 0),
                  Player("EVE", "06", "06-05-95", 50), Player("FRED", "06", "06-05-95", 0)});
  }

  gramble::testing::TempDir dir;
  gramble::RankingSettings settings;
};

class RankingsTest : public ::testing::Test, protected RankingsFiles {};

}  // namespace gramble::testing
