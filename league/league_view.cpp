#include "league/league_view.h"

#include <algorithm>
#include <map>
#include <utility>

#include "league/packet.h"
#include "records/exchange_file.h"
#include "records/player_record.h"

namespace league {
namespace {

constexpr char kNoPriorWinner[] = "No Prior Month High Score";

std::string Clean(std::string_view text) { return gramble::ShownTrimmed(text); }

// Who a player is across days and files: name and BBS as the exchange matches them.
using PlayerKey = std::pair<std::string, std::string>;
PlayerKey KeyOf(std::string_view player, std::string_view bbs) {
  return {gramble::ExchangeNameKey(player), gramble::ExchangeBbsKey(bbs)};
}

std::optional<ViewWinner> PriorOf(const gramble::ExchangeHeader& h, int month) {
  const std::string name = Clean(h.PriorWinnerName);
  if (name.empty() || name == kNoPriorWinner) return std::nullopt;
  return ViewWinner{month == 0 ? 0 : PreviousMonth(month), name, Clean(h.PriorWinnerBbs),
                    gramble::WholeExchangeScore(h.PriorWinnerScore)};
}

}  // namespace

LeagueView MakeLeagueView(const ViewSources& s) {
  LeagueView v;
  v.bbs_name = Clean(s.bbs_name);
  v.month = s.month;
  v.days_in_month = DaysInMonth(s.month);
  for (const gramble::StandingsEntry& e : s.standings.entries) {
    if (!gramble::IsShownEntry(e)) continue;
    v.entries.push_back({static_cast<int>(v.entries.size()) + 1, Clean(e.Name), Clean(e.PlayerBbs),
                         Clean(e.Location), e.Score, Clean(e.ScoreDate)});
  }
  v.prior = PriorOf(s.standings.header, s.month);

  std::vector<ViewWinner> winners = s.winners;
  std::stable_sort(winners.begin(), winners.end(),
                   [](const ViewWinner& a, const ViewWinner& b) { return a.month > b.month; });
  for (const ViewWinner& w : winners) {
    if (v.winners.size() == kWinnersShown) break;
    if (!v.winners.empty() && v.winners.back().month == w.month) continue;
    v.winners.push_back({w.month, Clean(w.player), Clean(w.bbs), w.score});
  }

  std::map<std::string, std::size_t> by_bbs;
  for (const ViewSources::Bbs& b : s.bbses) {
    by_bbs.emplace(gramble::ExchangeBbsKey(b.name), v.bbses.size());
    v.bbses.push_back({Clean(b.name), Clean(b.location), b.last_exchange, {}});
    if (b.last_exchange.day > v.last_exchange.day ||
        (b.last_exchange.day == v.last_exchange.day && b.last_exchange.time > v.last_exchange.time))
      v.last_exchange = b.last_exchange;
  }
  for (const ViewEntry& e : v.entries) {
    auto [at, added] = by_bbs.emplace(gramble::ExchangeBbsKey(e.bbs), v.bbses.size());
    if (added) v.bbses.push_back({e.bbs, e.location, {}, {}});
    v.bbses[at->second].players.push_back(e);
  }

  for (const ViewEntry& e : TopEntries(v, kLeadersCharted)) {
    LeaderLine line{e.player, e.bbs, {}};
    const PlayerKey key = KeyOf(e.player, e.bbs);
    if (s.history.month == s.month) {
      for (const LeaderDay& d : s.history.days) {
        for (const DayScore& score : d.scores) {
          if (KeyOf(score.player, score.bbs) == key) {
            line.points.push_back({d.day, score.score});
            break;
          }
        }
      }
    }
    v.leaders.push_back(std::move(line));
  }
  return v;
}

std::vector<ViewEntry> TopEntries(const LeagueView& view, std::size_t n) {
  return {view.entries.begin(),
          view.entries.begin() + static_cast<long>(std::min(n, view.entries.size()))};
}

}  // namespace league
