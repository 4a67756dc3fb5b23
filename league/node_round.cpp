#include "league/node_round.h"

#include <unistd.h>

#include <map>

#include "base/file_names.h"
#include "base/replace_file.h"
#include "league/league_outside.h"
#include "league/publish.h"
#include "league/top_ten.h"
#include "records/player_record.h"
#include "records/standings.h"

namespace league {
namespace {

std::pair<std::string, std::string> KeyOf(std::string_view bbs, std::string_view name) {
  return {BbsKey(bbs), gramble::ExchangeNameKey(name)};
}

constexpr int kPlaceNodeFile = 2706;

// What a sysop would change in a node file line, to say what changed.
std::string Described(const NodeEntry& e) {
  return e.bbs_name + " " + e.location + " " +
         (e.address ? AddressText(*e.address) : std::string("no mailer")) +
         (e.hold ? " hold" : "") + (e.crash ? " crash" : "");
}

// "added 004 NODE C; removed 003 NODE B; changed 002 NODE A"
std::string Changes(const std::vector<NodeEntry>& before, const std::vector<NodeEntry>& after) {
  std::string added, removed, changed;
  const auto find = [](const std::vector<NodeEntry>& in, const std::string& ibbs) {
    const auto at =
        std::find_if(in.begin(), in.end(), [&](const NodeEntry& e) { return e.ibbs == ibbs; });
    return at == in.end() ? nullptr : &*at;
  };
  const auto add = [](std::string& to, const NodeEntry& e) {
    to += (to.empty() ? "" : ", ") + e.ibbs + " " + e.bbs_name;
  };
  for (const NodeEntry& e : after) {
    const NodeEntry* old = find(before, e.ibbs);
    if (old == nullptr) {
      add(added, e);
    } else if (Described(*old) != Described(e)) {
      add(changed, e);
    }
  }
  for (const NodeEntry& e : before) {
    if (find(after, e.ibbs) == nullptr) add(removed, e);
  }
  std::string all;
  for (const auto& [what, list] :
       {std::pair{"added ", added}, {"removed ", removed}, {"changed ", changed}}) {
    if (!list.empty()) all += (all.empty() ? "" : "; ") + std::string(what) + list;
  }
  return all.empty() ? "the same entries" : all;
}

}  // namespace

void NodeRound::TakeRefusal(const Packet& packet) {
  const std::string reason = gramble::ShownName(packet.top_ten.substr(0, 200));
  gramble::ReplaceFile(run_.config.door_dir + "/" + kRefusedName, reason + "\r\n", kPlaceNodeFile,
                       run_.sync);
  run_.log.Line("the hub refuses this BBS's packets: " + reason);
}

void NodeRound::Take(Packet& packet, bool whole) {
  if (whole) unlink((run_.config.door_dir + "/" + kRefusedName).c_str());
  const std::string self = run_.SelfKey();
  for (PacketMessage& m : packet.messages) {
    if (BbsKey(m.record.ToBbs) == self) for_us_.push_back(std::move(m));
  }
  packet.messages.clear();
  if (whole) answers_.push_back(std::move(packet));
}

void NodeRound::Finish() {
  if (!for_us_.empty()) {
    std::vector<std::pair<gramble::MessageOrigin, gramble::MessageRecord>> records;
    records.reserve(for_us_.size());
    for (const PacketMessage& m : for_us_) records.push_back({{m.origin, m.serial}, m.record});
    gramble::DeliverMessages(run_.config.door_dir, records, run_.sync, run_.Steps());
  }
  run_.Step("receive:delivered");
  if (!answers_.empty()) Publish();
  run_.Step("receive:published");
  // What this answer brought, shown outside the door.
  if (!answers_.empty()) PublishOutside(run_);
}

void NodeRound::Publish() {
  PeerState& hub = run_.state.Peer(run_.league.Hub().ibbs);
  // Which answers apply: a whole table always; changes only onto what this node has from the
  // same state of the hub's, in the same month.
  std::vector<const Packet*> applied;
  for (const Packet& a : answers_) {
    if (a.kind == AnswerKind::kChanges &&
        (a.start != hub.applied_start || a.base > hub.applied_revision ||
         a.league_month != hub.applied_month)) {
      run_.log.Line("could not apply the changes of answer " + std::to_string(a.sequence) +
                    " from " + a.from + ": the next packet asks for the whole table");
      hub.wants_whole = true;
      continue;
    }
    applied.push_back(&a);
    hub.applied_start = a.start;
    hub.applied_sequence = a.sequence;
    hub.applied_revision = a.revision;
    hub.applied_month = a.league_month;
    if (a.kind == AnswerKind::kWhole) hub.wants_whole = false;
  }
  if (applied.empty()) return;
  const Packet& last = *applied.back();
  run_.state.open_month = last.league_month;
  const Winner prior{last.prior_winner_name == std::string(25, ' ') ? 0 : last.league_month,
                     last.prior_winner_name, last.prior_winner_bbs, last.prior_winner_score};
  const std::string self = run_.SelfKey();
  PublishExchange(run_, last.league_month, prior, [&](std::vector<gramble::ExchangeEntry> held) {
    std::vector<gramble::ExchangeEntry> others = std::move(held);
    for (const Packet* a : applied) {
      if (a->kind == AnswerKind::kWhole) others.clear();
      std::map<std::pair<std::string, std::string>, std::size_t> at;
      for (std::size_t i = 0; i < others.size(); ++i) {
        at.emplace(KeyOf(others[i].PlayerBbs, others[i].Name), i);
      }
      for (const gramble::ExchangeEntry& raw : a->entries) {
        gramble::ExchangeEntry clean = gramble::CleanedEntry(raw);
        if (BbsKey(clean.PlayerBbs) == self) continue;
        clean = run_.Located(std::move(clean));
        const auto [found, added] =
            at.try_emplace(KeyOf(clean.PlayerBbs, clean.Name), others.size());
        if (added) {
          others.push_back(std::move(clean));
        } else {
          others[found->second] = std::move(clean);
        }
      }
      if (a->removed.empty()) continue;
      std::vector<char> gone(others.size(), 0);
      for (const RemovedEntry& r : a->removed) {
        if (const auto found =
                at.find(KeyOf(gramble::CleanText(r.bbs, 35), gramble::CleanText(r.name, 25)));
            found != at.end()) {
          gone[found->second] = 1;
        }
      }
      std::vector<gramble::ExchangeEntry> kept;
      for (std::size_t i = 0; i < others.size(); ++i) {
        if (!gone[i]) kept.push_back(std::move(others[i]));
      }
      others = std::move(kept);
    }
    return others;
  });
  for (auto a = applied.rbegin(); a != applied.rend(); ++a) {
    if ((*a)->has_top_ten) {
      WriteTopTen(run_, ShownTopTen((*a)->top_ten));
      break;
    }
  }
  for (auto a = applied.rbegin(); a != applied.rend(); ++a) {
    if ((*a)->has_node_file) {
      TakeNodeFile((*a)->node_file);
      break;
    }
  }
}

// The hub's node file in place of this BBS's, the old one kept beside it with ".OLD" after its
// name; one this BBS could not run with is not taken.
void NodeRound::TakeNodeFile(const std::string& bytes) {
  if (bytes == run_.node_file) return;
  NodeFileResult parsed = ParseNodeFile(bytes);
  std::string problem = parsed.error;
  if (problem.empty()) {
    const LeagueResult league = LeagueOf(parsed.entries, run_.Self().ibbs);
    problem = league.error;
  }
  if (!problem.empty()) {
    run_.log.Line("did not take the hub's node file: " + problem);
    return;
  }
  const std::string& path = run_.config.node_file;
  gramble::ReplaceFile(path + ".OLD", run_.node_file, kPlaceNodeFile, run_.sync);
  gramble::ReplaceFile(path, bytes, kPlaceNodeFile, run_.sync);
  run_.log.Line("took the hub's node file (the old one is " + path +
                ".OLD): " + Changes(ParseNodeFile(run_.node_file).entries, parsed.entries));
}

// This BBS's own entries whose scores belong to the writing month or the one before, and the
// answer it last applied.
Packet NodeRound::Contents(const NodeEntry& dest) {
  Packet p;
  const MonthNumber written = MonthOf(run_.options.now);
  p.entries = OwnEntries(run_, written);
  const PeerState& hub = run_.state.Peer(dest.ibbs);
  p.applied_start = hub.applied_start;
  p.applied_sequence = hub.applied_sequence;
  p.applied_revision = hub.applied_revision;
  p.league_month = hub.applied_month;
  p.asks_whole = hub.wants_whole || hub.applied_start == 0;
  // This BBS's own line of its node file, so that a hub that does not list it can answer.
  for (const std::string& line : gramble::SplitTextLines(run_.node_file)) {
    if (line.rfind(run_.Self().ibbs, 0) == 0) {
      p.has_node_file = true;
      p.node_file = line + "\r\n";
      break;
    }
  }
  return p;
}

std::uint32_t NodeRound::EntriesChecksum(const Packet& p) {
  std::string bytes = std::to_string(p.written_month) + (p.asks_whole ? "W" : "");
  for (const gramble::ExchangeEntry& e : p.entries) bytes += gramble::PackExchangeEntry(e);
  return Crc32(bytes);
}

void NodeRound::Sent(const NodeEntry& dest, const Packet& packet) {
  PeerState& hub = run_.state.Peer(dest.ibbs);
  hub.sent_entries = EntriesChecksum(packet);
  hub.sent_applied_start = packet.applied_start;
  hub.sent_applied_revision = packet.applied_revision;
}

bool NodeRound::Needed(const NodeEntry& dest, const Packet& contents, bool messages) const {
  const PeerState hub = run_.state.PeerOf(dest.ibbs);
  return messages || EntriesChecksum(contents) != hub.sent_entries ||
         contents.applied_start != hub.sent_applied_start ||
         contents.applied_revision != hub.sent_applied_revision;
}

}  // namespace league
