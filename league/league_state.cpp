#include "league/league_state.h"

#include <algorithm>
#include <cerrno>

#include "base/file_names.h"
#include "base/fixed_record.h"
#include "base/replace_file.h"

namespace league {
namespace {

using gramble::DoubleField;
using gramble::Int32Field;
using gramble::RecordReader;
using gramble::RecordWriter;
using gramble::TextField;

constexpr int kPlaceState = 2702;
constexpr std::string_view kStateMagic = "GRLSTAT1";
constexpr std::string_view kTableMagic = "GRLTABL1";

namespace head {
constexpr TextField kMagic{0, 8};
constexpr Int32Field kOpenMonth{8};
constexpr Int32Field kNextSerial{12};
constexpr Int32Field kPeers{16};
constexpr Int32Field kWinners{20};
constexpr Int32Field kQueue{24};
constexpr Int32Field kPriorMonth{28};
constexpr TextField kPriorName{32, 25};
constexpr TextField kPriorBbs{57, 35};
constexpr DoubleField kPriorScore{96};
constexpr std::size_t kSize = 128;
}  // namespace head

namespace peer {
constexpr TextField kIbbs{0, 3};
constexpr Int32Field kNextOut{4};
constexpr Int32Field kTakenBelow{8};
constexpr Int32Field kHeardDay{12};
constexpr Int32Field kHeardTime{16};
constexpr Int32Field kAboveCount{20};
constexpr std::size_t kAboveAt = 24;
constexpr std::size_t kSize = kAboveAt + 4 * kOutOfOrderKept;
}  // namespace peer

namespace winner {
constexpr Int32Field kMonth{0};
constexpr TextField kName{4, 25};
constexpr TextField kBbs{29, 35};
constexpr DoubleField kScore{64};
constexpr std::size_t kSize = 72;
}  // namespace winner

namespace queued {
constexpr TextField kTo{0, 3};
constexpr TextField kOrigin{4, 3};
constexpr Int32Field kSerial{8};
constexpr Int32Field kOriginRecord{12};
constexpr std::size_t kRecordAt = 16;
constexpr std::size_t kSize = kRecordAt + gramble::kMessageRecordSize;
}  // namespace queued

constexpr std::size_t kTableHead = 16;
constexpr std::size_t kTableRecord = 4 + kPacketEntrySize;

std::string PutWinner(const Winner& w) {
  std::string bytes(winner::kSize, '\0');
  RecordWriter out(bytes);
  out.Put(winner::kMonth, w.month);
  out.Put(winner::kName, w.name);
  out.Put(winner::kBbs, w.bbs);
  out.Put(winner::kScore, w.score);
  return bytes;
}

Winner GetWinner(std::string_view bytes) {
  const RecordReader in(bytes);
  return {in.Get(winner::kMonth), in.Get(winner::kName), in.Get(winner::kBbs),
          in.Get(winner::kScore)};
}

std::optional<std::string> ReadIfThere(const std::string& path, bool& missing) {
  errno = 0;
  auto bytes = gramble::ReadWholeFile(path, std::size_t(1) << 30);
  missing = !bytes && errno == ENOENT;
  return bytes;
}

}  // namespace

bool PeerState::Taken(std::uint32_t sequence) const {
  return sequence < taken_below ||
         std::find(taken_above.begin(), taken_above.end(), sequence) != taken_above.end();
}

void PeerState::Take(std::uint32_t sequence) {
  if (Taken(sequence)) return;
  if (sequence == taken_below) {
    ++taken_below;
  } else {
    taken_above.push_back(sequence);
  }
  std::sort(taken_above.begin(), taken_above.end());
  // Numbers that now follow on are folded in; past the few kept, the lowest gap is given up.
  while (!taken_above.empty() &&
         (taken_above.front() <= taken_below || taken_above.size() > kOutOfOrderKept)) {
    taken_below = std::max(taken_below, taken_above.front() + 1);
    taken_above.erase(taken_above.begin());
  }
}

PeerState& LeagueState::Peer(const std::string& ibbs) {
  for (PeerState& p : peers) {
    if (p.ibbs == ibbs) return p;
  }
  PeerState fresh;
  fresh.ibbs = ibbs;
  peers.push_back(std::move(fresh));
  return peers.back();
}

std::optional<LeagueState> LoadState(const std::string& door_dir) {
  bool missing = false;
  const auto bytes = ReadIfThere(door_dir + "/" + kStateFileName, missing);
  if (!bytes) return missing ? std::optional<LeagueState>(LeagueState{}) : std::nullopt;
  if (bytes->size() < head::kSize) return std::nullopt;
  const RecordReader in(std::string_view(*bytes).substr(0, head::kSize));
  if (in.Get(head::kMagic) != kStateMagic) return std::nullopt;
  LeagueState s;
  s.open_month = in.Get(head::kOpenMonth);
  s.next_serial = static_cast<std::uint32_t>(in.Get(head::kNextSerial));
  const std::int32_t peers = in.Get(head::kPeers);
  const std::int32_t winners = in.Get(head::kWinners);
  const std::int32_t queue = in.Get(head::kQueue);
  s.prior = {in.Get(head::kPriorMonth), in.Get(head::kPriorName), in.Get(head::kPriorBbs),
             in.Get(head::kPriorScore)};
  if (peers < 0 || winners < 0 || queue < 0 ||
      bytes->size() != head::kSize + std::uint64_t(peers) * peer::kSize +
                           std::uint64_t(winners) * winner::kSize +
                           std::uint64_t(queue) * queued::kSize) {
    return std::nullopt;
  }
  std::size_t at = head::kSize;
  for (std::int32_t i = 0; i < peers; ++i, at += peer::kSize) {
    const RecordReader p(std::string_view(*bytes).substr(at, peer::kSize));
    PeerState ps;
    ps.ibbs = p.Get(peer::kIbbs);
    ps.next_out = static_cast<std::uint32_t>(p.Get(peer::kNextOut));
    ps.taken_below = static_cast<std::uint32_t>(p.Get(peer::kTakenBelow));
    ps.heard_day = p.Get(peer::kHeardDay);
    ps.heard_time = p.Get(peer::kHeardTime);
    const std::int32_t above =
        std::clamp<std::int32_t>(p.Get(peer::kAboveCount), 0, kOutOfOrderKept);
    for (std::int32_t k = 0; k < above; ++k) {
      ps.taken_above.push_back(static_cast<std::uint32_t>(
          p.Get(Int32Field{peer::kAboveAt + 4 * static_cast<std::size_t>(k)})));
    }
    s.peers.push_back(std::move(ps));
  }
  for (std::int32_t i = 0; i < winners; ++i, at += winner::kSize) {
    s.winners.push_back(GetWinner(std::string_view(*bytes).substr(at, winner::kSize)));
  }
  for (std::int32_t i = 0; i < queue; ++i, at += queued::kSize) {
    const std::string_view item = std::string_view(*bytes).substr(at, queued::kSize);
    const RecordReader q(item);
    s.queue.push_back({q.Get(queued::kTo),
                       {q.Get(queued::kOrigin), static_cast<std::uint32_t>(q.Get(queued::kSerial)),
                        q.Get(queued::kOriginRecord),
                        gramble::UnpackMessageRecord(item.substr(queued::kRecordAt))}});
  }
  return s;
}

void SaveState(const std::string& door_dir, const LeagueState& s, gramble::FileSync& sync) {
  std::string bytes(head::kSize, '\0');
  {
    RecordWriter out(bytes);
    out.Put(head::kMagic, kStateMagic);
    out.Put(head::kOpenMonth, s.open_month);
    out.Put(head::kNextSerial, static_cast<std::int32_t>(s.next_serial));
    out.Put(head::kPeers, static_cast<std::int32_t>(s.peers.size()));
    out.Put(head::kWinners, static_cast<std::int32_t>(s.winners.size()));
    out.Put(head::kQueue, static_cast<std::int32_t>(s.queue.size()));
    out.Put(head::kPriorMonth, s.prior.month);
    out.Put(head::kPriorName, s.prior.name);
    out.Put(head::kPriorBbs, s.prior.bbs);
    out.Put(head::kPriorScore, s.prior.score);
  }
  for (const PeerState& p : s.peers) {
    std::string record(peer::kSize, '\0');
    RecordWriter out(record);
    out.Put(peer::kIbbs, p.ibbs);
    out.Put(peer::kNextOut, static_cast<std::int32_t>(p.next_out));
    out.Put(peer::kTakenBelow, static_cast<std::int32_t>(p.taken_below));
    out.Put(peer::kHeardDay, p.heard_day);
    out.Put(peer::kHeardTime, p.heard_time);
    out.Put(peer::kAboveCount, static_cast<std::int32_t>(p.taken_above.size()));
    for (std::size_t k = 0; k < p.taken_above.size() && k < kOutOfOrderKept; ++k) {
      out.Put(Int32Field{peer::kAboveAt + 4 * k}, static_cast<std::int32_t>(p.taken_above[k]));
    }
    bytes += record;
  }
  for (const Winner& w : s.winners) bytes += PutWinner(w);
  for (const QueuedMessage& q : s.queue) {
    std::string record(queued::kSize, '\0');
    RecordWriter out(record);
    out.Put(queued::kTo, q.to);
    out.Put(queued::kOrigin, q.message.origin);
    out.Put(queued::kSerial, static_cast<std::int32_t>(q.message.serial));
    out.Put(queued::kOriginRecord, q.message.origin_record);
    gramble::PackMessageRecord(q.message.record)
        .copy(record.data() + queued::kRecordAt, gramble::kMessageRecordSize);
    bytes += record;
  }
  gramble::ReplaceFile(door_dir + "/" + kStateFileName, bytes, kPlaceState, sync);
}

std::optional<std::vector<TableEntry>> LoadTable(const std::string& door_dir) {
  bool missing = false;
  const auto bytes = ReadIfThere(door_dir + "/" + kTableFileName, missing);
  if (!bytes)
    return missing ? std::optional<std::vector<TableEntry>>(std::vector<TableEntry>{})
                   : std::nullopt;
  if (bytes->size() < kTableHead || bytes->substr(0, 8) != kTableMagic ||
      (bytes->size() - kTableHead) % kTableRecord != 0) {
    return std::nullopt;
  }
  std::vector<TableEntry> table;
  table.reserve((bytes->size() - kTableHead) / kTableRecord);
  for (std::size_t at = kTableHead; at < bytes->size(); at += kTableRecord) {
    const std::string_view record = std::string_view(*bytes).substr(at, kTableRecord);
    table.push_back(
        {RecordReader(record).Get(Int32Field{0}), gramble::UnpackExchangeEntry(record.substr(4))});
  }
  return table;
}

void SaveTable(const std::string& door_dir, const std::vector<TableEntry>& table,
               gramble::FileSync& sync) {
  std::string bytes(kTableHead, '\0');
  std::string(kTableMagic).copy(bytes.data(), 8);
  bytes.reserve(kTableHead + table.size() * kTableRecord);
  for (const TableEntry& e : table) {
    std::string month(4, '\0');
    RecordWriter(month).Put(Int32Field{0}, e.month);
    bytes += month;
    bytes += gramble::PackExchangeEntry(e.entry);
  }
  gramble::ReplaceFile(door_dir + "/" + kTableFileName, bytes, kPlaceState, sync);
}

}  // namespace league
