#include "league/hub_round.h"

#include <unistd.h>

#include <map>

#include "base/text.h"

#include "league/league_outside.h"
#include "league/publish.h"
#include "league/send.h"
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
  const bool had_table = access((run.config.door_dir + "/" + kTableFileName).c_str(), F_OK) == 0;
  auto table = LoadTable(run.config.door_dir);
  if (!table) run.Fail(std::string(kTableFileName) + " is damaged");
  if (!had_table && run.state.revision != 0) {
    // What the nodes have applied no longer counts: a new start makes every next answer whole.
    run.log.Line(std::string(kTableFileName) + " was missing: every node gets the whole table");
    run.state.start = std::max(NewStart(run.options.now), run.state.start + 1);
    run.state.revision = 0;
  }
  table_ = std::move(*table);
  std::erase_if(table_, [&](const TableEntry& t) { return t.month < run.state.open_month; });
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
  DropToldRemovals();
  SaveTable(run_.config.door_dir, table_, run_.sync);
  run_.Step("receive:tabled");
  PublishOutside(run_);
}

// Replaces (or, with replace false, adds to and raises) a BBS's entries of a month. An entry
// that changes gets this round's revision; one replaced away stays as a removal.
void HubRound::PutEntries(const std::string& bbs_key, MonthNumber month,
                          const std::vector<gramble::ExchangeEntry>& entries, bool replace) {
  std::map<std::string, TableEntry> held;  // by name: this BBS's entries of the month
  std::vector<std::string> held_order;     // their names in table order
  std::vector<TableEntry> kept;
  kept.reserve(table_.size() + entries.size());
  for (TableEntry& t : table_) {
    if (t.month == month && BbsKey(t.entry.PlayerBbs) == bbs_key) {
      const std::string name = gramble::ExchangeNameKey(t.entry.Name);
      if (held.emplace(name, std::move(t)).second) held_order.push_back(name);
    } else {
      kept.push_back(std::move(t));
    }
  }
  // The BBS's list as it stands after the packet: what it held (when the packet only adds), then
  // the packet's new names in the packet's order.
  std::vector<std::string> order;
  std::map<std::string, gramble::ExchangeEntry> next;
  if (!replace) {
    for (const std::string& name : held_order) {
      const TableEntry& t = held.at(name);
      if (t.removed) continue;
      next.emplace(name, t.entry);
      order.push_back(name);
    }
  }
  for (const gramble::ExchangeEntry& e : entries) {
    const std::string name = gramble::ExchangeNameKey(e.Name);
    const auto [at, added] = next.try_emplace(name, e);
    if (added) {
      order.push_back(name);
    } else if (gramble::ExchangeScore(e.Score) > gramble::ExchangeScore(at->second.Score)) {
      at->second = e;
    }
  }
  const auto mark = [&](TableEntry& t) {
    t.changed = pending_;
    changed_ = true;
  };
  for (const std::string& name : order) {
    const gramble::ExchangeEntry& e = next.at(name);
    const auto old = held.find(name);
    TableEntry t{month, e};
    if (old != held.end() && !old->second.removed && old->second.entry == e) {
      t.changed = old->second.changed;
    } else {
      mark(t);
    }
    if (old != held.end()) held.erase(old);
    kept.push_back(std::move(t));
  }
  for (auto& [name, t] : held) {
    if (!t.removed) {
      t.removed = true;
      mark(t);
    }
    kept.push_back(std::move(t));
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

const std::string& HubRound::TopTen() {
  if (!top_ten_) top_ten_ = TopTenScreen(run_.state.open_month, OpenTable(), run_.state.winners);
  return *top_ten_;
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
  PublishExchange(
      run_, run_.state.open_month, run_.state.prior, [&](std::vector<gramble::ExchangeEntry>) {
        std::vector<gramble::ExchangeEntry> others;
        for (const TableEntry& t : table_) {
          if (t.month == run_.state.open_month && !t.removed && BbsKey(t.entry.PlayerBbs) != self) {
            others.push_back(t.entry);
          }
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
  if (whole) {
    p.kind = AnswerKind::kWhole;
    p.entries = OpenTable();
  } else {
    p.kind = AnswerKind::kChanges;
    p.base = peer.confirmed_revision;
    for (const TableEntry& t : table_) {
      if (t.month != state.open_month || t.changed <= p.base) continue;
      if (t.removed) {
        p.removed.push_back({t.entry.PlayerBbs, t.entry.Name});
      } else {
        p.entries.push_back(t.entry);
      }
    }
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
