// A three-BBS league as this BBS holds it after an exchange, for the tests of the league's
// outside files: the door's GRAMBLE.ISC written in a temporary folder (HUB BBS in NY, NODE A in
// CA, NODE B in TX), ranked by the door's own standings, and the view made of it with a
// history of four days. One name holds markup, one an escape byte, two scores are equal.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "league/league_view.h"
#include "records/exchange_file.h"
#include "records/standings.h"
#include "tests/support/temp_dir.h"

namespace league::testing {

struct FixtureEntry {
  std::string bbs;
  std::string name;
  double score;
  std::string location;
  std::string date = "06-10";
};

// In file order. BOB and CAROL tie: BOB comes first in the file, so he ranks first.
inline const std::vector<FixtureEntry> kFixtureEntries = {
    {"HUB BBS", "HANNA", 700, "NY", "06-09"},
    {"NODE A", "ALICE", 900, "CA"},
    {"NODE B", "BOB", 800, "TX"},
    {"NODE A", "CAROL", 800, "CA", "06-08"},
    {"NODE B", "<script>alert(1)</script>", 650, "TX"},
    {"HUB BBS", "DAN\x1b[2J", 500, "NY"},
    {"NODE A", "ERIN", 300, "CA"},
    {"NODE B", "NOBODY", 0, "TX"},
};

inline std::string WriteFixtureExchange(const std::string& dir,
                                        const std::vector<FixtureEntry>& entries) {
  gramble::ExchangeHeader h = gramble::NewExchangeHeader(" 1.5");
  h.Month = "06";
  h.PriorWinnerName = "ZED";
  h.PriorWinnerBbs = "NODE B";
  h.PriorWinnerScore = 1234;
  std::string bytes = gramble::PackExchangeHeader(h);
  for (const FixtureEntry& f : entries) {
    gramble::ExchangeEntry e;
    e.PlayerBbs = f.bbs;
    e.Name = f.name;
    e.Score = f.score;
    e.GameTag = "GRAMBLE0";
    e.ScoreDate = f.date;
    e.Spare = " ";
    e.Location = f.location;
    e.Plays = "    1";
    bytes += gramble::PackExchangeEntry(e);
  }
  std::ofstream(dir + "/" + gramble::kExchangeFileName, std::ios::binary) << bytes;
  return bytes;
}

inline ViewSources FixtureSources(const std::string& dir,
                                  const std::vector<FixtureEntry>& entries = kFixtureEntries) {
  WriteFixtureExchange(dir, entries);
  ViewSources s;
  s.bbs_name = "HUB BBS";
  s.month = 202606;
  s.standings = gramble::LoadStandings(dir);
  s.bbses = {{"HUB BBS", "NY", {20260610, 120000}},
             {"NODE A", "CA", {20260610, 115500}},
             {"NODE B", "TX", {20260609, 230000}}};
  s.winners = {{202604, "YVES", "NODE A", 999}, {202605, "ZED", "NODE B", 1234}};
  s.history.month = 202606;
  const auto day = [](int d, std::vector<DayScore> scores) { return LeaderDay{d, scores}; };
  s.history.days = {
      day(1, {{"ALICE", "NODE A", 100}, {"HANNA", "HUB BBS", 90}}),
      day(3, {{"BOB", "NODE B", 300},
              {"ALICE", "NODE A", 250},
              {"HANNA", "HUB BBS", 200},
              {"CAROL", "NODE A", 150}}),
      day(7, {{"ALICE", "NODE A", 600},
              {"BOB", "NODE B", 550},
              {"CAROL", "NODE A", 500},
              {"HANNA", "HUB BBS", 450},
              {"<script>alert(1)</script>", "NODE B", 400}}),
      day(10, {{"ALICE", "NODE A", 900},
               {"BOB", "NODE B", 800},
               {"CAROL", "NODE A", 800},
               {"HANNA", "HUB BBS", 700},
               {"<script>alert(1)</script>", "NODE B", 650}}),
  };
  return s;
}

}  // namespace league::testing
