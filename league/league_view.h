// The league as it is shown outside the door (the web page, the feed, the BBS's bulletins):
// plain values made once from what this BBS holds, so that every renderer shows the same
// figures. Texts are code page 437 bytes with only their printable characters, trailing blanks
// removed; each renderer escapes them for its own format.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "league/leader_history.h"
#include "records/standings.h"

namespace league {

// A moment in the BBS's local time; day 0 when it is not known.
struct ViewTime {
  int day = 0;   // YYYYMMDD
  int time = 0;  // HHMMSS
  bool Known() const { return day != 0; }
  bool operator==(const ViewTime&) const = default;
};

struct ViewEntry {
  int rank = 0;  // from 1; equal scores ranked as the door's standings rank them
  std::string player;
  std::string bbs;
  std::string location;
  long long score = 0;
  std::string last_play;  // MM-DD of the last score increase, as the entry holds it
};

struct ViewBbs {
  std::string name;
  std::string location;
  ViewTime last_exchange;          // when this BBS last took a packet from it
  std::vector<ViewEntry> players;  // in league order, with their league ranks
};

// One of the month's leaders and the score it had at the end of each day the history knows.
struct LeaderLine {
  std::string player;
  std::string bbs;
  struct Point {
    int day = 0;
    long long score = 0;
  };
  std::vector<Point> points;  // by day
};

struct LeagueView {
  std::string bbs_name;  // the BBS that publishes
  int month = 0;         // YYYYMM, the league's month
  int days_in_month = 30;
  std::vector<ViewEntry> entries;  // every entry scoring above 0, ranked
  std::optional<ViewWinner> prior;
  std::vector<ViewWinner> winners;  // newest first, at most kWinnersShown
  std::vector<ViewBbs> bbses;       // in the node file's order
  ViewTime last_exchange;
  std::vector<LeaderLine> leaders;  // the first kLeadersCharted entries
};

inline constexpr std::size_t kWinnersShown = 12;
inline constexpr std::size_t kLeadersCharted = 5;

// What the view is made from.
struct ViewSources {
  std::string bbs_name;
  int month = 0;                 // YYYYMM
  gramble::Standings standings;  // as LoadStandings ranks them; the header gives the prior winner
  std::vector<ViewWinner> winners;  // any order; the newest kWinnersShown are shown
  struct Bbs {
    std::string name;
    std::string location;
    ViewTime last_exchange;
  };
  std::vector<Bbs> bbses;  // the league's BBSes; a BBS only the entries name is added after
  LeaderHistory history;
};

LeagueView MakeLeagueView(const ViewSources& sources);

// The first n entries (fewer when the league has fewer).
std::vector<ViewEntry> TopEntries(const LeagueView& view, std::size_t n);

}  // namespace league
