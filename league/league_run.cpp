#include "league/league_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>

#include "base/door_error.h"
#include "base/file_locks.h"
#include "base/file_names.h"
#include "base/fixed_record.h"
#include "base/link_rule.h"
#include "base/text.h"
#include "league/door_files.h"
#include "league/league_config.h"
#include "league/league_log.h"
#include "league/league_state.h"
#include "league/node_file.h"
#include "league/outbound.h"
#include "league/packet.h"
#include "league/top_ten.h"
#include "records/exchange_file.h"
#include "records/message_file.h"
#include "records/player_file.h"
#include "records/player_record.h"

namespace league {
namespace {

namespace fs = std::filesystem;
namespace entry = gramble::exchange_entry_fields;
namespace header = gramble::exchange_header_fields;

constexpr char kRunLockName[] = "GRAMBLE.LEAGUE.LCK";
constexpr char kNoPriorWinner[] = "No Prior Month High Score";

// The setup that every command needs; a problem with it is one line and exit 2.
struct SetUpError {
  std::string line;
};

MonthNumber MonthOf(const gramble::LocalTime& t) { return t.year * 100 + t.month; }
std::int32_t DayOf(const gramble::LocalTime& t) { return t.year * 10000 + t.month * 100 + t.day; }

std::string Field(std::string_view bytes, gramble::TextField f) {
  return std::string(bytes.substr(f.offset, f.width));
}

// The month an entry's score belongs to, for a packet written in month written: its ScoreDate's
// month when that is the writing month or the one before; none for an older score.
std::optional<MonthNumber> MonthOfEntry(std::string_view bytes, MonthNumber written) {
  const std::string date = Field(bytes, entry::kScoreDate);
  const int mm = std::atoi(date.substr(0, 2).c_str());
  if (mm == written % 100) return written;
  if (mm == PreviousMonth(written) % 100) return PreviousMonth(written);
  return std::nullopt;
}

// Whether an entry of a BBS's own still belongs to the league's open month (or the next, which
// the hub opens a day after the month ends).
bool Current(std::string_view bytes, MonthNumber open) {
  if (open == 0) return true;
  const int mm = std::atoi(Field(bytes, entry::kScoreDate).substr(0, 2).c_str());
  return mm == open % 100 || mm == NextMonth(open) % 100;
}

class Run {
 public:
  Run(LeagueConfig config, League league, const RunOptions& options, std::ostream& out,
      const Log& log)
      : c_(std::move(config)),
        league_(std::move(league)),
        options_(options),
        clock_(options.clock != nullptr ? *options.clock : system_clock_),
        out_(out),
        log_(log) {}

  int Command(const std::string& command) {
    const gramble::UniqueFd lock_file = gramble::OpenShared(c_.door_dir + "/" + kRunLockName);
    const gramble::RangeLock one_run(lock_file.Get(), gramble::LockKind::kWrite, 0, 0);
    if (RecoverExchangeJournal(c_.door_dir))
      log_.Line("put back GRAMBLE.ISC from a run that was stopped");
    auto state = LoadState(c_.door_dir);
    if (!state) return Fail(std::string(kStateFileName) + " is damaged");
    state_ = std::move(*state);
    if (league_.SelfIsHub()) {
      auto table = LoadTable(c_.door_dir);
      if (!table) return Fail(std::string(kTableFileName) + " is damaged");
      table_ = std::move(*table);
      std::erase_if(table_, [&](const TableEntry& t) { return t.month < state_.open_month; });
    }
    if (command == "status") {
      Status();
      return kExitDone;
    }
    if (command == "receive" || command == "run") Receive();
    if (command == "send" || command == "run") Send();
    return refused_ ? kExitFailed : kExitDone;
  }

 private:
  // Something another user or the mailer left where the league works: named, passed by, and the
  // run does not end as done.
  void Refused(const std::string& line) {
    log_.Line(line);
    refused_ = true;
  }

  int Fail(const std::string& line) {
    log_.Line(line);
    throw SetUpError{line};
  }

  void Step(const std::string& name) const {
    if (options_.step) options_.step(name);
  }
  const StepHook step_ = [this](const std::string& name) { Step(name); };

  const NodeEntry& Self() const { return league_.Self(); }
  std::string SelfKey() const { return BbsKey(Self().bbs_name); }
  int DefaultZone() const {
    if (Self().address) return Self().address->zone;
    if (league_.Hub().address) return league_.Hub().address->zone;
    return 1;
  }

  // An entry with the location its BBS has in the node file.
  std::string Located(std::string bytes) const {
    if (const NodeEntry* bbs = league_.ByBbsName(Field(bytes, entry::kPlayerBbs))) {
      gramble::RecordWriter(bytes).Put(entry::kLocation, bbs->location);
    }
    return bytes;
  }

  // ---- receive ----

  struct Incoming {
    std::string path;
    Packet packet;
  };

  void MoveToBad(const std::string& path, const std::string& why) {
    const std::string bad = c_.inbound + "/bad";
    std::error_code error;
    fs::create_directories(bad, error);
    const std::string name = fs::path(path).filename();
    if (rename(path.c_str(), (bad + "/" + name).c_str()) != 0) {
      log_.Line("cannot move " + name + " to bad/: " + std::strerror(errno));
      return;
    }
    log_.Line("moved " + name + " to bad/: " + why);
  }

  std::vector<Incoming> TakeInbound() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(c_.inbound)) {
      const std::string name = e.path().filename();
      if (name.empty() || name[0] == '.' || !e.is_regular_file()) continue;
      if (e.path().extension() != kPacketExtension) continue;
      names.push_back(e.path());
    }
    std::sort(names.begin(), names.end());
    std::vector<Incoming> taken;
    for (const std::string& path : names) {
      const auto bytes = gramble::ReadWholeFile(path, kLargestPacket + 1);
      if (!bytes) {
        log_.Line("cannot read " + path + ": " + std::strerror(errno));
        continue;
      }
      PacketRead read = ReadPacket(*bytes);
      if (!read.packet) {
        MoveToBad(path, read.problem);
        continue;
      }
      Packet& p = *read.packet;
      const NodeEntry* from = league_.ByIbbs(p.from);
      if (p.to != Self().ibbs) {
        MoveToBad(path, "addressed to " + p.to + ", not to " + Self().ibbs);
      } else if (from == nullptr) {
        MoveToBad(path, "from " + p.from + ", which the node file does not list");
      } else if (from == &Self() ||
                 (league_.SelfIsHub() ? from == &league_.Hub() : from != &league_.Hub())) {
        MoveToBad(path, "from " + p.from + ", which does not exchange with this BBS");
      } else {
        taken.push_back({path, std::move(p)});
      }
    }
    std::stable_sort(taken.begin(), taken.end(), [](const Incoming& a, const Incoming& b) {
      return a.packet.from != b.packet.from ? a.packet.from < b.packet.from
                                            : a.packet.sequence < b.packet.sequence;
    });
    return taken;
  }

  void Receive() {
    std::vector<Incoming> incoming = TakeInbound();
    std::vector<std::string> done;
    std::vector<PacketMessage> for_us;
    std::optional<Packet> from_hub;
    for (Incoming& in : incoming) {
      PeerState& peer = state_.Peer(in.packet.from);
      const std::string name = fs::path(in.path).filename();
      if (peer.Taken(in.packet.sequence)) {
        log_.Line("dropped " + name + ": a repeat of packet " + std::to_string(in.packet.sequence) +
                  " from " + in.packet.from);
        done.push_back(in.path);
        continue;
      }
      peer.Take(in.packet.sequence);
      peer.heard_day = DayOf(options_.now);
      peer.heard_time = options_.now.hour * 10000 + options_.now.minute * 100 + options_.now.second;
      log_.Line("took " + name + ": " + std::to_string(in.packet.entries.size()) + " entries, " +
                std::to_string(in.packet.messages.size()) + " messages");
      if (league_.SelfIsHub()) {
        TakeNodePacket(in.packet, for_us);
      } else {
        for (PacketMessage& m : in.packet.messages) {
          if (BbsKey(Field(m.record, gramble::message_fields::kToBbs)) == SelfKey()) {
            for_us.push_back(std::move(m));
          }
        }
        from_hub = std::move(in.packet);
      }
      done.push_back(in.path);
    }
    Step("receive:taken");
    if (league_.SelfIsHub()) {
      TakeOwnEntries();
      CloseMonths();
      RouteKeptBack();
      if (!for_us.empty()) DeliverMessages(c_.door_dir, for_us, step_);
      Step("receive:delivered");
      PublishAtHub();
      Step("receive:published");
      SaveTable(c_.door_dir, table_);
      Step("receive:tabled");
    } else {
      if (!for_us.empty()) DeliverMessages(c_.door_dir, for_us, step_);
      Step("receive:delivered");
      if (from_hub) PublishAtNode(*from_hub);
      Step("receive:published");
    }
    SaveState(c_.door_dir, state_);
    Step("receive:saved");
    for (const std::string& path : done) unlink(path.c_str());
    if (!done.empty()) SyncFolder(c_.inbound);
  }

  // A node's entries and messages, at the hub.
  void TakeNodePacket(Packet& p, std::vector<PacketMessage>& for_us) {
    const NodeEntry& from = *league_.ByIbbs(p.from);
    const std::string from_key = BbsKey(from.bbs_name);
    std::map<MonthNumber, std::vector<std::string>> by_month;
    by_month[p.written_month];
    by_month[PreviousMonth(p.written_month)];
    int foreign = 0;
    for (const std::string& raw : p.entries) {
      const std::string clean = CleanEntry(raw);
      if (BbsKey(Field(clean, entry::kPlayerBbs)) != from_key) {
        ++foreign;
        continue;
      }
      if (const auto month = MonthOfEntry(clean, p.written_month)) {
        by_month[*month].push_back(Located(clean));
      }
    }
    if (foreign > 0) {
      log_.Line("ignored " + std::to_string(foreign) + " entries of other BBSes from " + p.from);
    }
    for (auto& [month, entries] : by_month) {
      if (month < state_.open_month) {
        if (!entries.empty()) {
          log_.Line("ignored " + std::to_string(entries.size()) + " entries of " +
                    MonthName(month) + " from " + p.from + ": that month is closed");
        }
        continue;
      }
      // The writing month's list is the BBS's whole list; one of the month before only adds.
      PutEntries(from_key, month, entries, month == p.written_month);
    }
    for (PacketMessage& m : p.messages) {
      m.record = CleanMessage(m.record);
      RouteMessage(m, for_us);
    }
  }

  // Replaces (or, with replace false, adds to and raises) a BBS's entries of a month.
  void PutEntries(const std::string& bbs_key, MonthNumber month,
                  const std::vector<std::string>& entries, bool replace) {
    std::map<std::string, std::size_t> known;
    std::vector<TableEntry> kept;
    kept.reserve(table_.size() + entries.size());
    for (TableEntry& t : table_) {
      const bool ours = t.month == month && BbsKey(Field(t.bytes, entry::kPlayerBbs)) == bbs_key;
      if (ours && replace) continue;
      if (ours) known[gramble::ExchangeNameKey(Field(t.bytes, entry::kName))] = kept.size();
      kept.push_back(std::move(t));
    }
    for (const std::string& e : entries) {
      const auto at = known.find(gramble::ExchangeNameKey(Field(e, entry::kName)));
      if (at == known.end()) {
        known[gramble::ExchangeNameKey(Field(e, entry::kName))] = kept.size();
        kept.push_back({month, e});
        continue;
      }
      std::string& old = kept[at->second].bytes;
      const gramble::RecordReader o(old), n(e);
      if (gramble::ExchangeScore(n.Get(entry::kScore)) >
          gramble::ExchangeScore(o.Get(entry::kScore))) {
        old = e;
      }
    }
    table_ = std::move(kept);
  }

  void RouteMessage(const PacketMessage& m, std::vector<PacketMessage>& for_us) {
    const std::string to_bbs = Field(m.record, gramble::message_fields::kToBbs);
    const NodeEntry* to = league_.ByBbsName(to_bbs);
    if (to == &Self()) {
      for_us.push_back(m);
      return;
    }
    for (const QueuedMessage& q : state_.queue) {
      if (q.message.origin == m.origin && q.message.serial == m.serial) return;
    }
    if (to == nullptr) {
      log_.Line("kept back a message from " + m.origin + " for " + gramble::TrimBlanks(to_bbs) +
                ", a BBS the node file does not list");
    }
    state_.queue.push_back({to == nullptr ? "" : to->ibbs, m});
  }

  // Messages kept back for a BBS that the node file now lists.
  void RouteKeptBack() {
    std::vector<PacketMessage> for_us;
    for (auto it = state_.queue.begin(); it != state_.queue.end();) {
      if (!it->to.empty()) {
        ++it;
        continue;
      }
      const NodeEntry* to =
          league_.ByBbsName(Field(it->message.record, gramble::message_fields::kToBbs));
      if (to == &Self()) {
        for_us.push_back(it->message);
        it = state_.queue.erase(it);
        continue;
      }
      if (to != nullptr) it->to = to->ibbs;
      ++it;
    }
    if (!for_us.empty()) DeliverMessages(c_.door_dir, for_us, step_);
  }

  // The hub's own players, from its door's exchange file, as a packet written now.
  void TakeOwnEntries() {
    const MonthNumber now = MonthOf(options_.now);
    if (state_.open_month == 0) state_.open_month = now;
    std::map<MonthNumber, std::vector<std::string>> by_month;
    by_month[now];
    for (const std::string& e : ReadExchangeContent(c_.door_dir).entries) {
      if (BbsKey(Field(e, entry::kPlayerBbs)) != SelfKey()) continue;
      if (const auto month = MonthOfEntry(e, now)) by_month[*month].push_back(Located(e));
    }
    for (auto& [month, entries] : by_month) {
      if (month >= state_.open_month) PutEntries(SelfKey(), month, entries, month == now);
    }
  }

  // Closes every month whose last day ended more than a day ago.
  void CloseMonths() {
    const std::int32_t today = DayOf(options_.now);
    while (state_.open_month != 0 && today >= NextMonth(state_.open_month) * 100 + 2) {
      const MonthNumber closing = state_.open_month;
      const TableEntry* best = nullptr;
      double best_score = 0;
      for (const TableEntry& t : table_) {
        if (t.month != closing) continue;
        const double score =
            gramble::ExchangeScore(gramble::RecordReader(t.bytes).Get(entry::kScore));
        if (gramble::WholeExchangeScore(score) > 0 && (best == nullptr || score > best_score)) {
          best = &t;
          best_score = score;
        }
      }
      if (best != nullptr) {
        const Winner w{closing, Field(best->bytes, entry::kName),
                       Field(best->bytes, entry::kPlayerBbs), best_score};
        state_.prior = w;
        state_.winners.push_back(w);
        if (state_.winners.size() > kWinnersKept) state_.winners.erase(state_.winners.begin());
        log_.Line("closed " + MonthName(closing) + ": won by " + gramble::TrimBlanks(w.name) +
                  " of " + gramble::TrimBlanks(w.bbs) + " with " +
                  std::to_string(gramble::WholeExchangeScore(w.score)));
      } else {
        log_.Line("closed " + MonthName(closing) + " without a score");
      }
      // The closed month's entries stay in the table file until the state that says it is
      // closed is saved, so that a run stopped in between closes it again alike.
      state_.open_month = NextMonth(closing);
      Step("receive:closed");
    }
  }

  std::vector<std::string> OpenTable() const {
    std::vector<std::string> open;
    for (const TableEntry& t : table_) {
      if (t.month == state_.open_month) open.push_back(t.bytes);
    }
    return open;
  }

  // The header of the exchange file with the league's month and prior winner.
  std::string LeagueHeader(std::string bytes, MonthNumber month, const Winner& prior) const {
    gramble::RecordWriter out(bytes);
    if (month != 0) {
      char mm[16];
      std::snprintf(mm, sizeof mm, "%02d", month % 100);
      out.Put(header::kMonth, mm);
    }
    if (prior.month != 0) {
      out.Put(header::kPriorWinnerName, CleanText(prior.name, 25));
      out.Put(header::kPriorWinnerBbs, CleanText(prior.bbs, 35));
      out.Put(header::kPriorWinnerScore, gramble::ExchangeScore(prior.score));
    }
    return bytes;
  }

  // This BBS's own entries as the door keeps them, less those of a month gone, with its location.
  std::vector<std::string> OwnEntries(const IscContent& old, MonthNumber open) {
    std::vector<std::string> own;
    for (const std::string& e : old.entries) {
      if (BbsKey(Field(e, entry::kPlayerBbs)) != SelfKey()) continue;
      if (!Current(e, open)) {
        if (own_name_.empty()) own_name_ = gramble::TrimTrailingBlanks(Field(e, entry::kPlayerBbs));
        dropped_own_ = true;
        continue;
      }
      std::string located = e;
      gramble::RecordWriter(located).Put(entry::kLocation, Self().location);
      own.push_back(std::move(located));
    }
    return own;
  }

  void PublishAtHub() {
    const std::vector<std::string> open = OpenTable();
    RewriteExchangeFile(
        c_.door_dir,
        [&](const IscContent& old) {
          IscContent next{LeagueHeader(old.header, state_.open_month, state_.prior),
                          OwnEntries(old, state_.open_month)};
          for (const std::string& e : open) {
            if (BbsKey(Field(e, entry::kPlayerBbs)) != SelfKey()) next.entries.push_back(e);
          }
          return next;
        },
        step_);
    RemergeOwnPlayers(state_.open_month);
    WriteTopTenFile(c_.door_dir, TopTenScreen(state_.open_month, open, state_.winners));
  }

  void PublishAtNode(const Packet& p) {
    state_.open_month = p.league_month;
    const Winner prior{p.prior_winner_name == std::string(25, ' ') ? 0 : p.league_month,
                       p.prior_winner_name, p.prior_winner_bbs, p.prior_winner_score};
    RewriteExchangeFile(
        c_.door_dir,
        [&](const IscContent& old) {
          IscContent next{LeagueHeader(old.header, p.league_month, prior),
                          OwnEntries(old, p.league_month)};
          for (const std::string& raw : p.entries) {
            const std::string clean = CleanEntry(raw);
            if (BbsKey(Field(clean, entry::kPlayerBbs)) != SelfKey())
              next.entries.push_back(Located(clean));
          }
          return next;
        },
        step_);
    RemergeOwnPlayers(p.league_month);
    if (p.has_top_ten) WriteTopTenFile(c_.door_dir, ShownTopTen(p.top_ten));
  }

  // Once this BBS's entries of a month gone are dropped, the door's player file (when it has
  // started the open month) gives them afresh: the door's own merge would otherwise keep an old
  // month's higher score, and its players would show nothing until their next session.
  void RemergeOwnPlayers(MonthNumber open) {
    if (!dropped_own_) return;
    dropped_own_ = false;
    const std::string path = c_.door_dir + "/" + gramble::kPlayerFileName;
    if (access(path.c_str(), F_OK) != 0) return;
    {
      const gramble::PlayerFileGuard guard(gramble::PlayerLockFilePath(c_.door_dir),
                                           gramble::PlayerFileGuard::Mode::kShared);
      const gramble::PlayerFile file = gramble::OpenPlayerFile(c_.door_dir);
      if (gramble::PlayerCount(file) == 0) return;
      char mm[8];
      std::snprintf(mm, sizeof mm, "%02d", open % 100);
      if (gramble::ReadPlayer(file, 1).Month != mm) return;
    }
    const gramble::MergeCounts merged = gramble::MergeLocalPlayers(
        c_.door_dir, {.BbsName = own_name_.empty() ? Self().bbs_name : own_name_});
    log_.Line("started " + MonthName(open) + " afresh with " + std::to_string(merged.appended) +
              " players of this BBS");
  }

  // ---- send ----

  // A packet on its way to dest. The route's busy file is held from before the packet is placed
  // until the flow file names it.
  struct Outgoing {
    const NodeEntry* dest = nullptr;
    Route route;
    std::unique_ptr<BusyLock> busy;
    std::string name;
    std::uint32_t sequence = 0;
    std::size_t entries = 0;
    std::size_t messages = 0;
    std::vector<std::pair<std::string, std::uint32_t>> queued;  // origin and serial
  };

  // Each step is taken for every packet before the next one starts, so that folders and the
  // state are flushed once for all the packets, not once a packet: the hub answers every node
  // in one run, and its flushes were most of that run's time. Per packet the order stays as a
  // stopped run needs it: placed, its messages marked sent, the state saved, then named in the
  // flow file, which lets the mailer take it.
  void Send() {
    std::vector<const NodeEntry*> dests;
    if (league_.SelfIsHub()) {
      for (const NodeEntry& e : league_.entries) {
        if (&e != &Self()) dests.push_back(&e);
      }
    } else {
      dests.push_back(&league_.Hub());
    }
    std::set<std::string> flow_folders;  // of the flow files made, to be flushed
    // Every packet a stopped run left first, so that new serial numbers follow theirs.
    std::vector<Outgoing> going;
    for (const NodeEntry* dest : dests) {
      try {
        if (std::optional<Outgoing> o = Prepare(*dest, flow_folders))
          going.push_back(std::move(*o));
      } catch (const gramble::DoorFailure& e) {
        Refused(std::string(e.what()) + "; nothing goes to " + dest->ibbs + " this time");
      }
    }
    if (going.empty()) {
      for (const std::string& folder : flow_folders) SyncFolder(folder);
      return;
    }

    std::vector<StoredMessage> marked;
    std::set<std::string> packet_folders;
    std::uint32_t serial = state_.next_serial;
    Packet p = PacketOfThisRun();
    const std::vector<StoredMessage> own = OutgoingMessages(c_.door_dir, Self().bbs_name);
    for (Outgoing& o : going) {
      p.to = o.dest->ibbs;
      p.sequence = o.sequence;
      p.messages.clear();
      // From a node every message for another BBS; from the hub those for dest's BBS.
      for (const StoredMessage& m : own) {
        if (league_.SelfIsHub() &&
            league_.ByBbsName(Field(m.bytes, gramble::message_fields::kToBbs)) != o.dest)
          continue;
        p.messages.push_back({Self().ibbs, serial++, static_cast<std::int32_t>(m.record), m.bytes});
        marked.push_back(m);
      }
      if (league_.SelfIsHub()) {
        for (const QueuedMessage& q : state_.queue) {
          if (q.to != o.dest->ibbs) continue;
          p.messages.push_back(q.message);
          o.queued.emplace_back(q.message.origin, q.message.serial);
        }
      }
      o.entries = p.entries.size();
      o.messages = p.messages.size();
      Step("send:composed");
      PlaceFile(o.route.folder, o.name, PackPacket(p));
      packet_folders.insert(o.route.folder);
      Step("send:placed");
    }
    for (const std::string& folder : packet_folders) SyncFolder(folder);
    MarkMessagesSent(c_.door_dir, marked);
    Step("send:marked");
    for (const Outgoing& o : going) {
      state_.Peer(o.dest->ibbs).next_out = o.sequence + 1;
      std::erase_if(state_.queue, [&](const QueuedMessage& q) {
        return std::find(o.queued.begin(), o.queued.end(),
                         std::make_pair(q.message.origin, q.message.serial)) != o.queued.end();
      });
    }
    state_.next_serial = serial;
    SaveState(c_.door_dir, state_);
    Step("send:saved");
    for (const Outgoing& o : going) {
      try {
        if (!o.route.flow_file.empty())
          Flow(o.route.flow_file, o.route.folder + "/" + o.name, flow_folders);
      } catch (const gramble::DoorFailure& e) {
        // Placed and noted: the next run names it once the flow file can be written.
        Refused(std::string(e.what()) + "; " + o.name + " waits to be named");
      }
      Step("send:flowed");
    }
    for (const std::string& folder : flow_folders) SyncFolder(folder);
    for (const Outgoing& o : going) {
      log_.Line("sent " + o.name + " to " + o.dest->ibbs + ": " + std::to_string(o.entries) +
                " entries, " + std::to_string(o.messages) + " messages");
    }
  }

  // The part of a packet that is the same for every addressee of this run: from the hub the
  // league's open month, its table and top ten; from a node its own entries.
  Packet PacketOfThisRun() {
    Packet p;
    p.from = Self().ibbs;
    p.written_month = MonthOf(options_.now);
    p.written_day = DayOf(options_.now);
    if (league_.SelfIsHub()) {
      p.league_month = state_.open_month;
      if (state_.prior.month != 0) {
        p.prior_winner_name = state_.prior.name;
        p.prior_winner_bbs = state_.prior.bbs;
        p.prior_winner_score = state_.prior.score;
      }
      p.entries = OpenTable();
      p.has_top_ten = true;
      p.top_ten = TopTenScreen(state_.open_month, p.entries, state_.winners);
    } else {
      for (const std::string& e : ReadExchangeContent(c_.door_dir).entries) {
        if (BbsKey(Field(e, entry::kPlayerBbs)) == SelfKey() && MonthOfEntry(e, p.written_month))
          p.entries.push_back(e);
      }
    }
    return p;
  }

  // Names path in the flow file; a flow file made here has its folder flushed at the end.
  static void Flow(const std::string& flow_file, const std::string& path,
                   std::set<std::string>& flow_folders) {
    if (AddToFlowFile(flow_file, path)) flow_folders.insert(fs::path(flow_file).parent_path());
  }

  // The route to dest with its busy file held, the packet a stopped run left for it finished,
  // and the name of its next packet; none while the mailer is busy with dest.
  std::optional<Outgoing> Prepare(const NodeEntry& dest, std::set<std::string>& flow_folders) {
    Outgoing o;
    o.dest = &dest;
    o.route = RouteTo(c_.outbound, DefaultZone(), dest);
    if (const auto link = RefusedLinkOnRoute(o.route)) {
      Refused(gramble::RefusedLinkText(*link) + "; nothing goes to " + dest.ibbs + " this time");
      return std::nullopt;
    }
    std::error_code error;
    fs::create_directories(o.route.folder, error);
    o.busy = std::make_unique<BusyLock>(o.route.busy_file, clock_, 10,
                                        [this](const std::string& line) { log_.Line(line); });
    if (!o.busy->Held()) {
      log_.Line("the mailer is busy with " + dest.ibbs + "; its packet goes next time");
      return std::nullopt;
    }
    const Route& route = o.route;
    const std::uint32_t next = state_.Peer(dest.ibbs).next_out;
    const std::string placed = route.folder + "/" + PacketFileName(Self().ibbs, dest.ibbs, next);
    if (access(placed.c_str(), F_OK) == 0) {
      FinishPlaced(placed, route, dest.ibbs, flow_folders);
    } else if (const std::string last =
                   route.folder + "/" + PacketFileName(Self().ibbs, dest.ibbs, next - 1);
               !route.flow_file.empty() && next > 1 && access(last.c_str(), F_OK) == 0) {
      // Saved but stopped before the flow file named it (naming it twice does nothing).
      Flow(route.flow_file, last, flow_folders);
    }
    o.sequence = state_.Peer(dest.ibbs).next_out;
    o.name = PacketFileName(Self().ibbs, dest.ibbs, o.sequence);
    return o;
  }

  // A packet placed by a run that was stopped before it noted so: what it carried is done. The
  // flow file names it last, once the state is saved: until then the mailer cannot take it, so
  // the next run always finds it here.
  void FinishPlaced(const std::string& path, const Route& route, const std::string& ibbs,
                    std::set<std::string>& flow_folders) {
    const auto bytes = gramble::ReadWholeFile(path, kLargestPacket + 1);
    PacketRead read = bytes ? ReadPacket(*bytes) : PacketRead{};
    PeerState& peer = state_.Peer(ibbs);
    if (!read.packet) {
      log_.Line("cannot read back " + path + "; sending it as it is");
    } else {
      std::vector<StoredMessage> own;
      for (const PacketMessage& m : read.packet->messages) {
        if (m.origin == Self().ibbs && m.origin_record > 0)
          own.push_back({m.origin_record, m.record});
        if (m.origin == Self().ibbs)
          state_.next_serial = std::max(state_.next_serial, m.serial + 1);
        std::erase_if(state_.queue, [&](const QueuedMessage& q) {
          return q.message.origin == m.origin && q.message.serial == m.serial;
        });
      }
      MarkMessagesSent(c_.door_dir, own);
    }
    peer.next_out = read.packet ? read.packet->sequence + 1 : peer.next_out + 1;
    SaveState(c_.door_dir, state_);
    if (!route.flow_file.empty()) Flow(route.flow_file, path, flow_folders);
    log_.Line("finished " + fs::path(path).filename().string() + " from a run that was stopped");
  }

  // ---- status ----

  int CountPackets(const std::string& folder, const std::string& prefix) const {
    int n = 0;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(folder, error)) {
      const std::string name = e.path().filename();
      if (e.path().extension() == kPacketExtension && name.rfind(prefix, 0) == 0) ++n;
    }
    return n;
  }

  void Status() {
    const NodeEntry& self = Self();
    out_ << self.bbs_name << " (" << self.ibbs << ") is "
         << (league_.SelfIsHub() ? "the hub" : "a node") << " of the league";
    if (state_.open_month != 0) out_ << "; the league's month is " << MonthName(state_.open_month);
    out_ << ".\n";
    if (!league_.SelfIsHub())
      out_ << "Hub:\n";
    else
      out_ << "Nodes:\n";
    for (const NodeEntry& e : league_.entries) {
      if (&e == &self || (!league_.SelfIsHub() && &e != &league_.Hub())) continue;
      const Route route = RouteTo(c_.outbound, DefaultZone(), e);
      out_ << "  " << e.ibbs << "  " << e.bbs_name << "  "
           << (e.address ? AddressText(*e.address) : std::string("no mailer"))
           << "  waiting out: " << CountPackets(route.folder, "gl" + self.ibbs + e.ibbs)
           << "  last heard: ";
      const PeerState* peer = nullptr;
      for (const PeerState& p : state_.peers) {
        if (p.ibbs == e.ibbs) peer = &p;
      }
      if (peer == nullptr || peer->heard_day == 0) {
        out_ << "never\n";
      } else {
        char when[32];
        std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d", peer->heard_day / 10000,
                      peer->heard_day / 100 % 100, peer->heard_day % 100, peer->heard_time / 10000,
                      peer->heard_time / 100 % 100);
        out_ << when << "\n";
      }
    }
    out_ << "Packets waiting in: " << CountPackets(c_.inbound, "gl") << "\n";
    out_ << "League table: " << ReadExchangeContent(c_.door_dir).entries.size() << " entries\n";
    if (!state_.queue.empty()) out_ << "Messages waiting to go on: " << state_.queue.size() << "\n";
  }

  LeagueConfig c_;
  League league_;
  const RunOptions& options_;
  gramble::SystemClock system_clock_;
  gramble::Clock& clock_;
  std::ostream& out_;
  const Log& log_;
  LeagueState state_;
  std::vector<TableEntry> table_;
  bool dropped_own_ = false;
  bool refused_ = false;
  std::string own_name_;  // this BBS's name as its door writes it
};

bool IsFolder(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode) &&
         access(path.c_str(), R_OK | W_OK | X_OK) == 0;
}

}  // namespace

int RunLeagueCommand(const std::string& config_path, const std::string& command,
                     const RunOptions& options, std::ostream& out, std::ostream& err) {
  std::optional<Log> log;
  const auto set_up_error = [&](const std::string& line) {
    err << "gramble-league: " << LogText(line) << "\n";
    if (log) log->Line(line);
    return kExitSetUp;
  };
  const auto text = gramble::ReadWholeFile(config_path, 1 << 20);
  if (!text)
    return set_up_error("cannot read the configuration " + config_path + ": " +
                        std::strerror(errno));
  // Absolute, as the flow files name packets for a mailer that runs in a folder of its own.
  std::error_code absolute_error;
  const std::string base =
      fs::absolute(fs::path(config_path), absolute_error).parent_path().lexically_normal().string();
  ConfigResult parsed = ParseLeagueConfig(*text, base);
  if (!parsed.config) return set_up_error(config_path + ": " + parsed.error);
  LeagueConfig c = *parsed.config;
  if (IsFolder(c.door_dir)) log.emplace(c.log, options.now);
  for (const auto& [what, path] :
       {std::pair{"door_dir", c.door_dir}, {"outbound", c.outbound}, {"inbound", c.inbound}}) {
    if (!IsFolder(path))
      return set_up_error(std::string(what) + " " + path + " is not a folder this program may use");
  }
  const auto nodes = gramble::ReadWholeFile(c.node_file, 1 << 20);
  if (!nodes)
    return set_up_error("cannot read the node file " + c.node_file + ": " + std::strerror(errno));
  NodeFileResult entries = ParseNodeFile(*nodes);
  if (!entries.error.empty()) return set_up_error(c.node_file + ": " + entries.error);
  LeagueResult league = LeagueOf(std::move(entries.entries), c.node);
  if (!league.league) return set_up_error(c.node_file + ": " + league.error);
  // A link refused anywhere in the run is logged, and the run does not end as done.
  bool link_refused = false;
  const gramble::RefusedLinkNotice notice([&](const gramble::RefusedLink& link) {
    log->Line(gramble::RefusedLinkText(link));
    link_refused = true;
  });
  // A log that cannot be written stops nothing, but the run says so and does not end as done.
  const auto told = [&](int status) {
    if (!log->Trouble().empty()) err << "gramble-league: " << LogText(log->Trouble()) << "\n";
    return status == kExitDone && (link_refused || !log->Trouble().empty()) ? kExitFailed : status;
  };
  try {
    Run run(c, std::move(*league.league), options, out, *log);
    return told(run.Command(command));
  } catch (const SetUpError& e) {
    err << "gramble-league: " << LogText(e.line) << "\n";
    return told(kExitFailed);
  } catch (const gramble::DoorFailure& e) {
    err << "gramble-league: " << LogText(e.what()) << " (error " << e.Number() << ")\n";
    log->Line(std::string(e.what()) + " (error " + std::to_string(e.Number()) + ")");
    return told(kExitFailed);
  } catch (const fs::filesystem_error& e) {
    err << "gramble-league: " << LogText(e.what()) << "\n";
    log->Line(e.what());
    return told(kExitFailed);
  }
}

}  // namespace league
