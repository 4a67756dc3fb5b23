#include "league/hub_round.h"

#include <unistd.h>

#include <algorithm>
#include <map>

#include "base/text.h"

#include "league/league_outside.h"
#include "league/publish.h"
#include "league/send.h"
#include "league/top_ten.h"
#include "records/standings.h"

namespace league {
namespace {

// Changes logged in the table's file before it is saved whole, at the least.
constexpr std::size_t kTableLoggedLeast = 1024;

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
  const bool had_table = access((run.config.door_dir + "/" + kTableFileName).c_str(), F_OK) == 0;
  auto table = LoadTable(run.config.door_dir);
  if (!table) run.Fail(std::string(kTableFileName) + " is damaged");
  if (!had_table && run.state.revision != 0) {
    // What the nodes have applied no longer counts: a new start makes every next answer whole.
    run.log.Line(std::string(kTableFileName) + " was missing: every node gets the whole table");
    run.state.start = std::max(NewStart(run.options.now), run.state.start + 1);
    run.state.revision = 0;
  }
  table_ = std::move(table->entries);
  table->entries.clear();
  loaded_ = std::move(*table);
  // A closed month's entries go with the next whole save.
  if (std::erase_if(table_, [&](const TableEntry& t) { return t.month < run.state.open_month; }))
    loaded_.end = 0;
  pending_ = run.state.revision + 1;
}

bool HubRound::TakesFrom(const NodeEntry& from) const { return &from != &run_.league.Hub(); }

// A node's entries and messages, and the answer it says it applied.
void HubRound::Take(Packet& p, bool whole) {
  for (PacketMessage& m : p.messages) {
    m.record = gramble::CleanedMessage(m.record);
    RouteMessage(m);
  }
  if (!whole) return;
  PeerState& peer = run_.state.Peer(p.from);
  peer.confirmed_start = p.applied_start;
  peer.confirmed_revision = p.applied_revision;
  peer.confirmed_month = p.league_month;
  peer.asks_whole = p.asks_whole;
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
}

// A sender the node file does not list is told, when its packet gives its own address.
void HubRound::Refused(const Packet& packet, const std::string& reason) {
  if (!packet.has_node_file) return;
  const NodeFileResult line = ParseNodeFile(packet.node_file);
  if (!line.error.empty() || line.entries.size() != 1 || line.entries[0].ibbs != packet.from ||
      !line.entries[0].address) {
    return;
  }
  // On hold, whatever the line says: the hub's mailer never calls out to an address that a BBS
  // it does not know gave it; the refusal waits for that BBS's own poll.
  NodeEntry dest = line.entries[0];
  dest.hold = true;
  dest.crash = false;
  SendRefusal(run_, dest, reason + "; ask the hub's sysop to enter this BBS");
}

void HubRound::Finish() {
  TakeOwnEntries();
  CloseMonths();
  RouteKeptBack();
  Deliver(run_, for_us_);
  run_.Step("receive:delivered");
  Publish();
  run_.Step("receive:published");
  if (const std::uint32_t crc = Crc32(run_.node_file); crc != run_.state.node_file_crc) {
    run_.state.node_file_crc = crc;
    run_.state.node_file_revision = pending_;
    changed_ = true;
  }
  if (changed_) run_.state.revision = pending_;
  SaveTableChanges();
  run_.Step("receive:tabled");
  PublishOutside(run_);
}

// Replaces (or, with replace false, adds to and raises) a BBS's entries of a month. An entry
// that changes gets this round's revision; one replaced away stays as a removal. Each entry keeps
// its place in the table, and new names follow at the end, so that what a round writes of the
// table and of the exchange file is what changed.
void HubRound::PutEntries(const std::string& bbs_key, MonthNumber month,
                          const std::vector<gramble::ExchangeEntry>& entries, bool replace) {
  std::vector<std::size_t>& places = Places(bbs_key, month);
  const auto mark = [&](std::size_t at) {
    table_[at].changed = pending_;
    changed_ = true;
    dirty_.resize(table_.size(), 0);
    dirty_[at] = 1;
  };
  std::map<std::string, std::size_t> held;  // by name: the place of this BBS's entry of the month
  for (const std::size_t at : places) {
    // A second entry of one name is a removal.
    if (!held.emplace(gramble::ExchangeNameKey(table_[at].entry.Name), at).second &&
        !table_[at].removed) {
      table_[at].removed = true;
      mark(at);
    }
  }
  // The BBS's list as it stands after the packet: what it held (when the packet only adds), with
  // the packet's entries over it, a higher score winning between two of one name.
  std::map<std::string, gramble::ExchangeEntry> next;
  std::vector<std::string> order;  // the packet's names new to the table, in the packet's order
  if (!replace) {
    for (const auto& [name, at] : held) {
      if (!table_[at].removed) next.emplace(name, table_[at].entry);
    }
  }
  for (const gramble::ExchangeEntry& e : entries) {
    const std::string name = gramble::ExchangeNameKey(e.Name);
    const auto [at, added] = next.try_emplace(name, e);
    if (added) {
      if (!held.contains(name)) order.push_back(name);
    } else if (gramble::ExchangeScore(e.Score) > gramble::ExchangeScore(at->second.Score)) {
      at->second = e;
    }
  }
  for (const auto& [name, at] : held) {
    TableEntry& t = table_[at];
    const auto found = next.find(name);
    if (found == next.end()) {
      if (!t.removed) {
        t.removed = true;
        mark(at);
      }
    } else if (t.removed || !(t.entry == found->second)) {
      t.removed = false;
      t.entry = found->second;
      mark(at);
    }
  }
  for (const std::string& name : order) {
    table_.push_back({month, next.at(name)});
    places.push_back(table_.size() - 1);
    mark(table_.size() - 1);
  }
}

// The places of a BBS's entries of a month in the table, in table order.
std::vector<std::size_t>& HubRound::Places(const std::string& bbs_key, MonthNumber month) {
  if (!places_) {
    places_.emplace();
    for (std::size_t i = 0; i < table_.size(); ++i) {
      (*places_)[{table_[i].month, BbsKey(table_[i].entry.PlayerBbs)}].push_back(i);
    }
  }
  return (*places_)[{month, bbs_key}];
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
  for (gramble::ExchangeEntry& e : OwnEntries(run_, now)) {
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
      if (t.month != closing || t.removed) continue;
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
    if (t.month == run_.state.open_month && !t.removed) open.push_back(t.entry);
  }
  return open;
}

// The ten best scores of the open month, in the order the screen shows them (on equal scores,
// the table's), without copying the table.
const std::string& HubRound::TopTen() {
  if (top_ten_) return *top_ten_;
  struct Row {
    double score;
    std::size_t at;
  };
  std::vector<Row> rows;
  for (std::size_t i = 0; i < table_.size(); ++i) {
    const TableEntry& t = table_[i];
    if (t.month != run_.state.open_month || t.removed) continue;
    const double score = gramble::ExchangeScore(t.entry.Score);
    if (gramble::WholeExchangeScore(score) > 0) rows.push_back({score, i});
  }
  const std::size_t shown = std::min<std::size_t>(10, rows.size());
  std::partial_sort(rows.begin(), rows.begin() + static_cast<long>(shown), rows.end(),
                    [](const Row& a, const Row& b) {
                      return a.score != b.score ? a.score > b.score : a.at < b.at;
                    });
  std::vector<gramble::ExchangeEntry> best;
  for (std::size_t i = 0; i < shown; ++i) best.push_back(table_[rows[i].at].entry);
  top_ten_ = TopTenScreen(run_.state.open_month, best, run_.state.winners);
  return *top_ten_;
}

// The table saved whole when its file is of an older version, has lost a month's entries, or has
// logged as many changes as the table has entries (so that its file stays within twice the
// table); otherwise this round's changes logged after it.
void HubRound::SaveTableChanges() {
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < dirty_.size(); ++i) {
    if (dirty_[i]) places.push_back(i);
  }
  if (loaded_.end != 0 &&
      loaded_.logged + places.size() <= std::max<std::size_t>(table_.size(), kTableLoggedLeast)) {
    LogTableChanges(run_.config.door_dir, loaded_, table_, places, run_.sync);
    return;
  }
  DropToldRemovals();
  // The places have moved.
  places_.reset();
  dirty_.clear();
  SaveTable(run_.config.door_dir, table_, run_.sync);
}

// A removal every node that counts on changes has applied is told; a node that has applied none
// of this state, or is in another month, gets the whole table.
void HubRound::DropToldRemovals() {
  const LeagueState& state = run_.state;
  std::uint32_t told = state.revision;
  for (const NodeEntry* node : Destinations()) {
    for (const PeerState& peer : state.peers) {
      if (peer.ibbs == node->ibbs && peer.confirmed_start == state.start &&
          peer.confirmed_month == state.open_month) {
        told = std::min(told, peer.confirmed_revision);
      }
    }
  }
  std::erase_if(table_, [&](const TableEntry& t) {
    return t.removed && (t.month != state.open_month || t.changed <= told);
  });
}

void HubRound::Publish() {
  const std::string self = run_.SelfKey();
  PublishExchange(run_, run_.state.open_month, run_.state.prior,
                  [&](std::vector<gramble::ExchangeEntry>) {
                    // The open month's entries of the other BBSes, in table order, found by their
                    // places.
                    Places(self, run_.state.open_month);
                    std::vector<std::size_t> at;
                    for (const auto& [key, places] : *places_) {
                      if (key.first == run_.state.open_month && key.second != self)
                        at.insert(at.end(), places.begin(), places.end());
                    }
                    std::sort(at.begin(), at.end());
                    std::vector<gramble::ExchangeEntry> others;
                    others.reserve(at.size());
                    for (const std::size_t i : at) {
                      if (!table_[i].removed) others.push_back(table_[i].entry);
                    }
                    return others;
                  });
  top_ten_.reset();
  const std::string& top_ten = TopTen();
  WriteTopTen(run_, top_ten);
  const std::uint32_t crc = Crc32(top_ten);
  if (crc != run_.state.top_ten_crc) {
    run_.state.top_ten_crc = crc;
    run_.state.top_ten_revision = pending_;
    changed_ = true;
  }
}

std::vector<const NodeEntry*> HubRound::Destinations() const {
  std::vector<const NodeEntry*> nodes;
  for (const NodeEntry& e : run_.league.entries) {
    if (&e != &run_.Self()) nodes.push_back(&e);
  }
  return nodes;
}

// The league's open month, its prior winner, and what of its table and top ten the node has not
// applied.
Packet HubRound::Contents(const NodeEntry& dest) {
  const LeagueState& state = run_.state;
  const PeerState& peer = run_.state.Peer(dest.ibbs);
  Packet p;
  p.league_month = state.open_month;
  if (state.prior.month != 0) {
    p.prior_winner_name = state.prior.name;
    p.prior_winner_bbs = state.prior.bbs;
    p.prior_winner_score = state.prior.score;
  }
  p.revision = state.revision;
  const bool whole = peer.confirmed_start == 0 || peer.confirmed_start != state.start ||
                     peer.asks_whole || peer.confirmed_month != state.open_month ||
                     peer.confirmed_revision > state.revision;
  // Most nodes take the same entries: those packed for one of them are kept for the next, so
  // that each answer adds only its header.
  if (whole) {
    p.kind = AnswerKind::kWhole;
    if (!whole_answer_) whole_answer_ = PackEntries(OpenTable());
    p.packed_entries = whole_answer_;
  } else {
    p.kind = AnswerKind::kChanges;
    p.base = peer.confirmed_revision;
    if (!changes_answer_ || changes_answer_->base != p.base) {
      changes_answer_.emplace();
      changes_answer_->base = p.base;
      std::vector<gramble::ExchangeEntry> changed;
      for (const TableEntry& t : table_) {
        if (t.month != state.open_month || t.changed <= p.base) continue;
        if (t.removed) {
          changes_answer_->removed.push_back({t.entry.PlayerBbs, t.entry.Name});
        } else {
          changed.push_back(t.entry);
        }
      }
      changes_answer_->entries = PackEntries(changed);
    }
    p.packed_entries = changes_answer_->entries;
    p.removed = changes_answer_->removed;
  }
  if (whole || state.top_ten_revision > p.base) {
    p.has_top_ten = true;
    p.top_ten = TopTen();
  }
  // The node file travels, so that a league's sysop edits it at the hub alone.
  if (state.node_file_revision != 0 && (whole || state.node_file_revision > p.base)) {
    p.has_node_file = true;
    p.node_file = run_.node_file;
  }
  return p;
}

// The hub sends each node the messages for that node's BBS.
bool HubRound::Carries(const gramble::MessageRecord& message, const NodeEntry& dest) const {
  return run_.league.ByBbsName(message.ToBbs) == &dest;
}

}  // namespace league
