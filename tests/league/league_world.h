// A league of three BBSes in temporary folders for the league program's tests: the hub "HUB
// BBS" (001, NY) and the nodes "NODE A" (002, CA) and "NODE B" (003, TX), each with its door
// directory, the mailer's inbound and outbound, a node file in the node setup utility's format
// and a league configuration. The mailer is played by Carry(), which moves what the flow files
// name into the addressee's inbound as a mailer would. Every run's file syncs are counted, not
// waited for.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_names.h"
#include "base/text.h"
#include "league/league_run.h"
#include "records/exchange_file.h"
#include "records/message_file.h"
#include "records/player_file.h"
#include "records/player_record.h"
#include "tests/support/counting_sync.h"
#include "tests/support/temp_dir.h"

namespace league::testing {

namespace fs = std::filesystem;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// One 101-character line of IBBSNODE.HUB as the node setup utility writes it.
inline std::string HubLine(const std::string& ibbs, const std::string& state,
                           const std::string& name, const std::string& address,
                           const std::string& hub, bool mailer = true, bool hold = false,
                           bool crash = false) {
  std::string line(101, ' ');
  const auto put = [&](std::size_t position, const std::string& value, std::size_t width) {
    line.replace(position - 1, width, (value + std::string(width, ' ')).substr(0, width));
  };
  put(1, ibbs, 3);
  put(5, state, 3);
  put(9, name, 35);
  put(45, mailer ? "Y" : "N", 1);
  put(47, mailer && hold ? "Y" : "N", 1);
  put(49, mailer && crash ? "Y" : "N", 1);
  put(51, mailer ? address : "zzzz:xxxx/yyy", 13);
  put(65, mailer ? hub : "zzzz:xxxx/yyy", 13);
  put(79, std::string(20, 'N') + "YNN", 23);
  return line;
}

struct Bbs {
  std::string ibbs;
  std::string name;  // as the sysop typed it into the door's configuration
  std::string location;
  std::string address;
  std::string root;
  std::string door() const { return root + "/door"; }
  std::string in() const { return root + "/in"; }
  std::string out() const { return root + "/out"; }
  std::string config() const { return root + "/league.cfg"; }
};

class LeagueWorld {
 public:
  LeagueWorld() {
    bbses_ = {{"001", "Hub BBS", "NY", "1:100/1", dir_.Path("hub")},
              {"002", "Node A", "CA", "1:100/2", dir_.Path("a")},
              {"003", "Node B", "TX", "1:100/3", dir_.Path("b")}};
    std::string node_file;
    for (const Bbs& b : bbses_) {
      node_file +=
          HubLine(b.ibbs, b.location, gramble::UpperAscii(b.name), b.address, "1:100/1") + "\r\n";
    }
    for (const Bbs& b : bbses_) {
      fs::create_directories(b.door());
      fs::create_directories(b.in());
      fs::create_directories(b.out());
      WriteFile(b.door() + "/IBBSNODE.HUB", node_file);
      WriteFile(b.config(), "# league of three\ndoor_dir = door\nnode = " + b.ibbs +
                                "\noutbound = out\ninbound = in\n");
    }
  }

  const Bbs& hub() const { return bbses_[0]; }
  const Bbs& a() const { return bbses_[1]; }
  const Bbs& b() const { return bbses_[2]; }
  const std::vector<Bbs>& all() const { return bbses_; }
  const Bbs& ByIbbs(const std::string& ibbs) const {
    return *std::find_if(bbses_.begin(), bbses_.end(),
                         [&](const Bbs& b) { return b.ibbs == ibbs; });
  }

  // The door's end of a session: the players of the BBS with their month scores merged into
  // its exchange file, as a session's end does.
  void Play(const Bbs& bbs, const std::vector<std::pair<std::string, double>>& scores,
            const std::string& last_play = "06-10-26") const {
    const gramble::PlayerFile file = gramble::OpenPlayerFile(bbs.door());
    std::vector<gramble::PlayerRecord> players = gramble::ReadAllPlayers(file);
    for (const auto& [name, score] : scores) {
      gramble::PlayerRecord r;
      r.Month = last_play.substr(0, 2);
      r.Name = name;
      r.Score = score;
      r.Plays = 1;
      r.LastPlayDate = last_play;
      r.UseColor = "Y";
      auto same = std::find_if(players.begin(), players.end(),
                               [&](const gramble::PlayerRecord& p) { return p.Name == name; });
      gramble::WritePlayer(file,
                           same == players.end() ? gramble::PlayerCount(file) + 1
                                                 : static_cast<int>(same - players.begin()) + 1,
                           r);
      if (same == players.end()) players.push_back(r);
    }
    gramble::MergeLocalPlayers(bbs.door(), {bbs.name});
  }

  void Message(const Bbs& from, const std::string& from_player, const std::string& to_player,
               const std::string& to_bbs, const std::string& text) const {
    gramble::SaveMessage(from.door(), {from_player, from.name, "06-10-2026"},
                         {to_player, to_bbs, "HELLO", text});
  }

  int Run(const Bbs& bbs, const std::string& command, const gramble::LocalTime& now,
          std::string* out = nullptr, std::string* err = nullptr,
          const std::function<void(const std::string&)>& step = {}) const {
    std::ostringstream o, e;
    const int status =
        RunLeagueCommand(bbs.config(), command, {.now = now, .sync = &sync_, .step = step}, o, e);
    if (out) *out = o.str();
    if (err) *err = e.str();
    return status;
  }

  // A full round: the nodes send at nodes, the mailer carries, the hub takes and answers at hub,
  // the mailer carries, the nodes take at hub. Every run must end as done.
  void Round(const gramble::LocalTime& nodes, const gramble::LocalTime& hub) const {
    ASSERT_EQ(Run(a(), "run", nodes), kExitDone);
    ASSERT_EQ(Run(b(), "run", nodes), kExitDone);
    Carry();
    ASSERT_EQ(Run(this->hub(), "run", hub), kExitDone);
    Carry();
    ASSERT_EQ(Run(a(), "receive", hub), kExitDone);
    ASSERT_EQ(Run(b(), "receive", hub), kExitDone);
  }

  // The mailer: every file a flow file names goes to the addressee's inbound (a "^" file is
  // moved, as the mailer deletes it once sent), and the flow file is done with.
  int Carry() const {
    int carried = 0;
    for (const Bbs& from : bbses_) {
      for (const auto& f : fs::directory_iterator(from.out())) {
        const std::string ext = f.path().extension();
        if (ext != ".flo" && ext != ".hlo" && ext != ".clo") continue;
        const std::string base = f.path().stem();
        const Bbs* to = nullptr;
        for (const Bbs& b : bbses_) {
          if (FlowBase(b.address) == base) to = &b;
        }
        EXPECT_NE(to, nullptr) << f.path();
        for (const std::string& line : gramble::SplitTextLines(ReadFile(f.path()))) {
          if (line.empty()) continue;
          EXPECT_EQ(line[0], '^') << line;
          const std::string path = line.substr(1);
          if (!fs::exists(path)) continue;
          fs::copy_file(path, to->in() + "/" + fs::path(path).filename().string(),
                        fs::copy_options::overwrite_existing);
          fs::remove(path);
          ++carried;
        }
        fs::remove(f.path());
      }
    }
    return carried;
  }

  static std::string FlowBase(const std::string& address) {
    int zone = 0, net = 0, node = 0;
    std::sscanf(address.c_str(), "%d:%d/%d", &zone, &net, &node);
    char base[16];
    std::snprintf(base, sizeof base, "%04x%04x", net, node);
    return base;
  }

  // The exchange file's entries as "NAME@BBS=score LOC".
  static std::multiset<std::string> Standings(const Bbs& bbs) {
    std::multiset<std::string> shown;
    const gramble::ExchangeSnapshot s = gramble::ReadExchangeFile(bbs.door());
    for (std::size_t i = 0; i < s.Count(); ++i) {
      const gramble::ExchangeEntry e = gramble::UnpackExchangeEntry(s.Entry(i));
      shown.insert(std::string(gramble::TrimTrailingBlanks(e.Name)) + "@" +
                   std::string(gramble::TrimTrailingBlanks(e.PlayerBbs)) + "=" +
                   std::to_string(gramble::WholeExchangeScore(e.Score)) + " " + e.Location);
    }
    return shown;
  }

  // Every message record of a door's GRAMBLE.MSG as "Deleted TO@BBS FROM: line 1".
  static std::vector<std::string> Messages(const Bbs& bbs) {
    const std::string all = ReadFile(bbs.door() + "/GRAMBLE.MSG");
    std::vector<std::string> shown;
    for (std::size_t at = 0; at + gramble::kMessageRecordSize <= all.size();
         at += gramble::kMessageRecordSize) {
      const gramble::MessageRecord r = gramble::UnpackMessageRecord(
          std::string_view(all).substr(at, gramble::kMessageRecordSize));
      shown.push_back(std::to_string(r.Deleted) + " " +
                      std::string(gramble::TrimTrailingBlanks(r.ToName)) + "@" +
                      std::string(gramble::TrimTrailingBlanks(r.ToBbs)) + " " +
                      std::string(gramble::TrimTrailingBlanks(r.FromName)) + ": " +
                      std::string(gramble::TrimTrailingBlanks(r.Text[0])));
    }
    return shown;
  }

  // Waiting messages only.
  static std::vector<std::string> Waiting(const Bbs& bbs) {
    std::vector<std::string> waiting;
    for (const std::string& m : Messages(bbs)) {
      if (m[0] == '0') waiting.push_back(m.substr(2));
    }
    return waiting;
  }

  gramble::testing::TempDir dir_;
  std::vector<Bbs> bbses_;
  mutable gramble::testing::CountingSync sync_;
};

inline constexpr gramble::LocalTime kJune10{2026, 6, 10, 12, 0, 0};

}  // namespace league::testing
