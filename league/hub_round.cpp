#include "league/hub_round.h"

#include "league/league_outside.h"

#include <map>

#include "base/text.h"

#include "league/publish.h"
#include "league/top_ten.h"
#include "records/standings.h"

namespace league {
namespace {

// The messages for this BBS delivered into its door.
void Deliver(const Run& run, const std::vector<PacketMessage>& messages) {
  if (messages.empty()) return;
  std::vector<std::pair<gramble::MessageOrigin, gramble::MessageRecord>> records;
  records.reserve(messages.size());
  for (const PacketMessage& m : messages) records.push_back({{m.origin, m.serial}, m.record});
  gramble::DeliverMessages(run.config.door_dir, records, run.sync, run.Steps());
}

}  // namespace

HubRound::HubRound(Run& run) : run_(run) {
  auto table = LoadTable(run.config.door_dir);
  if (!table) run.Fail(std::string(kTableFileName) + " is damaged");
  table_ = std::move(*table);
  std::erase_if(table_, [&](const TableEntry& t) { return t.month < run.state.open_month; });
}

bool HubRound::TakesFrom(const NodeEntry& from) const { return &from != &run_.league.Hub(); }

// A node's entries and messages.
void HubRound::Take(Packet& p) {
  const NodeEntry& from = *run_.league.ByIbbs(p.from);
  const std::string from_key = BbsKey(from.bbs_name);
  std::map<MonthNumber, std::vector<gramble::ExchangeEntry>> by_month;
  by_month[p.written_month];
  by_month[PreviousMonth(p.written_month)];
  int foreign = 0;
  for (const gramble::ExchangeEntry& raw : p.entries) {
    gramble::ExchangeEntry clean = gramble::CleanedEntry(raw);
    if (BbsKey(clean.PlayerBbs) != from_key) {
      ++foreign;
      continue;
    }
    if (const auto month = MonthOfEntry(clean, p.written_month)) {
      by_month[*month].push_back(run_.Located(std::move(clean)));
    }
  }
  if (foreign > 0) {
    run_.log.Line("ignored " + std::to_string(foreign) + " entries of other BBSes from " + p.from);
  }
  for (auto& [month, entries] : by_month) {
    if (month < run_.state.open_month) {
      if (!entries.empty()) {
        run_.log.Line("ignored " + std::to_string(entries.size()) + " entries of " +
                      MonthName(month) + " from " + p.from + ": that month is closed");
      }
      continue;
    }
    // The writing month's list is the BBS's whole list; one of the month before only adds.
    PutEntries(from_key, month, entries, month == p.written_month);
  }
  for (PacketMessage& m : p.messages) {
    m.record = gramble::CleanedMessage(m.record);
    RouteMessage(m);
  }
}

void HubRound::Finish() {
  TakeOwnEntries();
  CloseMonths();
  RouteKeptBack();
  Deliver(run_, for_us_);
  run_.Step("receive:delivered");
  Publish();
  run_.Step("receive:published");
  SaveTable(run_.config.door_dir, table_, run_.sync);
  run_.Step("receive:tabled");
  PublishOutside(run_);
}

// Replaces (or, with replace false, adds to and raises) a BBS's entries of a month.
void HubRound::PutEntries(const std::string& bbs_key, MonthNumber month,
                          const std::vector<gramble::ExchangeEntry>& entries, bool replace) {
  std::map<std::string, std::size_t> known;
  std::vector<TableEntry> kept;
  kept.reserve(table_.size() + entries.size());
  for (TableEntry& t : table_) {
    const bool ours = t.month == month && BbsKey(t.entry.PlayerBbs) == bbs_key;
    if (ours && replace) continue;
    if (ours) known[gramble::ExchangeNameKey(t.entry.Name)] = kept.size();
    kept.push_back(std::move(t));
  }
  for (const gramble::ExchangeEntry& e : entries) {
    const std::string name = gramble::ExchangeNameKey(e.Name);
    const auto at = known.find(name);
    if (at == known.end()) {
      known[name] = kept.size();
      kept.push_back({month, e});
      continue;
    }
    gramble::ExchangeEntry& old = kept[at->second].entry;
    if (gramble::ExchangeScore(e.Score) > gramble::ExchangeScore(old.Score)) old = e;
  }
  table_ = std::move(kept);
}

void HubRound::RouteMessage(const PacketMessage& m) {
  const NodeEntry* to = run_.league.ByBbsName(m.record.ToBbs);
  if (to == &run_.Self()) {
    for_us_.push_back(m);
    return;
  }
  for (const QueuedMessage& q : run_.state.queue) {
    if (q.message.origin == m.origin && q.message.serial == m.serial) return;
  }
  if (to == nullptr) {
    run_.log.Line("kept back a message from " + m.origin + " for " +
                  gramble::TrimBlanks(m.record.ToBbs) + ", a BBS the node file does not list");
  }
  run_.state.queue.push_back({to == nullptr ? "" : to->ibbs, m});
}

// Messages kept back for a BBS that the node file now lists.
void HubRound::RouteKeptBack() {
  std::vector<PacketMessage> for_us;
  std::vector<QueuedMessage>& queue = run_.state.queue;
  for (auto it = queue.begin(); it != queue.end();) {
    if (!it->to.empty()) {
      ++it;
      continue;
    }
    const NodeEntry* to = run_.league.ByBbsName(it->message.record.ToBbs);
    if (to == &run_.Self()) {
      for_us.push_back(it->message);
      it = queue.erase(it);
      continue;
    }
    if (to != nullptr) it->to = to->ibbs;
    ++it;
  }
  Deliver(run_, for_us);
}

// The hub's own players, from its door's exchange file, as a packet written now.
void HubRound::TakeOwnEntries() {
  const MonthNumber now = MonthOf(run_.options.now);
  if (run_.state.open_month == 0) run_.state.open_month = now;
  const std::string self = run_.SelfKey();
  std::map<MonthNumber, std::vector<gramble::ExchangeEntry>> by_month;
  by_month[now];
  for (gramble::ExchangeEntry& e : gramble::ReadExchangeTable(run_.config.door_dir).entries) {
    if (BbsKey(e.PlayerBbs) != self) continue;
    if (const auto month = MonthOfEntry(e, now)) {
      by_month[*month].push_back(run_.Located(std::move(e)));
    }
  }
  for (auto& [month, entries] : by_month) {
    if (month >= run_.state.open_month) PutEntries(self, month, entries, month == now);
  }
}

// Closes every month whose last day ended more than a day ago.
void HubRound::CloseMonths() {
  LeagueState& state = run_.state;
  const std::int32_t today = DayOf(run_.options.now);
  while (state.open_month != 0 && today >= NextMonth(state.open_month) * 100 + 2) {
    const MonthNumber closing = state.open_month;
    const TableEntry* best = nullptr;
    double best_score = 0;
    for (const TableEntry& t : table_) {
      if (t.month != closing) continue;
      const double score = gramble::ExchangeScore(t.entry.Score);
      if (gramble::WholeExchangeScore(score) > 0 && (best == nullptr || score > best_score)) {
        best = &t;
        best_score = score;
      }
    }
    if (best != nullptr) {
      const Winner w{closing, best->entry.Name, best->entry.PlayerBbs, best_score};
      state.prior = w;
      state.winners.push_back(w);
      if (state.winners.size() > kWinnersKept) state.winners.erase(state.winners.begin());
      run_.log.Line("closed " + MonthName(closing) + ": won by " + gramble::TrimBlanks(w.name) +
                    " of " + gramble::TrimBlanks(w.bbs) + " with " +
                    std::to_string(gramble::WholeExchangeScore(w.score)));
    } else {
      run_.log.Line("closed " + MonthName(closing) + " without a score");
    }
    // The closed month's entries stay in the table file until the state that says it is
    // closed is saved, so that a run stopped in between closes it again alike.
    state.open_month = NextMonth(closing);
    run_.Step("receive:closed");
  }
}

std::vector<gramble::ExchangeEntry> HubRound::OpenTable() const {
  std::vector<gramble::ExchangeEntry> open;
  for (const TableEntry& t : table_) {
    if (t.month == run_.state.open_month) open.push_back(t.entry);
  }
  return open;
}

void HubRound::Publish() {
  const std::vector<gramble::ExchangeEntry> open = OpenTable();
  const std::string self = run_.SelfKey();
  std::vector<gramble::ExchangeEntry> others;
  for (const gramble::ExchangeEntry& e : open) {
    if (BbsKey(e.PlayerBbs) != self) others.push_back(e);
  }
  PublishExchange(run_, run_.state.open_month, run_.state.prior, others);
  WriteTopTen(run_, TopTenScreen(run_.state.open_month, open, run_.state.winners));
}

std::vector<const NodeEntry*> HubRound::Destinations() const {
  std::vector<const NodeEntry*> nodes;
  for (const NodeEntry& e : run_.league.entries) {
    if (&e != &run_.Self()) nodes.push_back(&e);
  }
  return nodes;
}

// The league's open month, its prior winner, table and top ten.
Packet HubRound::Contents() {
  Packet p;
  p.league_month = run_.state.open_month;
  if (run_.state.prior.month != 0) {
    p.prior_winner_name = run_.state.prior.name;
    p.prior_winner_bbs = run_.state.prior.bbs;
    p.prior_winner_score = run_.state.prior.score;
  }
  p.entries = OpenTable();
  p.has_top_ten = true;
  p.top_ten = TopTenScreen(run_.state.open_month, p.entries, run_.state.winners);
  return p;
}

// The hub sends each node the messages for that node's BBS.
bool HubRound::Carries(const gramble::MessageRecord& message, const NodeEntry& dest) const {
  return run_.league.ByBbsName(message.ToBbs) == &dest;
}

}  // namespace league
