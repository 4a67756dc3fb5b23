#include "league/league_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/file_writes.h"
#include "base/fixed_record.h"
#include "base/replace_file.h"
#include "base/unique_fd.h"

namespace league {
namespace {

using gramble::DoubleField;
using gramble::Int32Field;
using gramble::RecordReader;
using gramble::RecordWriter;
using gramble::TextField;

constexpr int kPlaceState = 2702;
// The first versions' files are read as well; they are written in the second.
constexpr std::string_view kFirstStateMagic = "GRLSTAT1";
constexpr std::string_view kStateMagic = "GRLSTAT2";
constexpr std::string_view kFirstTableMagic = "GRLTABL1";
constexpr std::string_view kSecondTableMagic = "GRLTABL2";
// The third: the head gives the number of entries of the whole table that follows, then batches
// of changes logged by later rounds, each kBatchMagic, its number of entries and a checksum of
// them, then each entry's place in the table (one past the end adds it) and the entry.
constexpr std::string_view kTableMagic = "GRLTABL3";
constexpr std::string_view kBatchMagic = "GRLTCHG1";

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
constexpr Int32Field kStart{104};
constexpr Int32Field kRevision{108};
constexpr Int32Field kTopTenRevision{112};
constexpr Int32Field kTopTenCrc{116};
constexpr std::size_t kFirstSize = 128;
constexpr Int32Field kLastRunDay{128};
constexpr Int32Field kLastRunTime{132};
constexpr Int32Field kNodeFileRevision{136};
constexpr Int32Field kNodeFileCrc{140};
constexpr std::size_t kSize = 160;
}  // namespace head

namespace peer {
constexpr TextField kIbbs{0, 3};
constexpr Int32Field kNextOut{4};
constexpr Int32Field kTakenBelow{8};
constexpr Int32Field kHeardDay{12};
constexpr Int32Field kHeardTime{16};
constexpr Int32Field kAboveCount{20};
constexpr std::size_t kAboveAt = 24;
constexpr std::size_t kFirstSize = kAboveAt + 4 * kOutOfOrderKept;
constexpr Int32Field kStart{56};
constexpr Int32Field kNewest{60};
constexpr Int32Field kPreviousStart{64};
constexpr Int32Field kPreviousNewest{68};
constexpr Int32Field kConfirmedStart{72};
constexpr Int32Field kConfirmedRevision{76};
constexpr Int32Field kConfirmedMonth{80};
constexpr Int32Field kFlags{84};  // 1: asks for the whole table; 2: wants it
constexpr Int32Field kAppliedStart{88};
constexpr Int32Field kAppliedSequence{92};
constexpr Int32Field kAppliedRevision{96};
constexpr Int32Field kAppliedMonth{100};
constexpr Int32Field kSentAppliedStart{104};
constexpr Int32Field kSentAppliedRevision{108};
constexpr Int32Field kSentEntries{112};
constexpr Int32Field kPreviousBelow{116};
constexpr std::size_t kSize = 128;
static_assert(kFirstSize <= kStart.offset && kPreviousBelow.end() <= kSize);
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
constexpr std::size_t kFirstTableRecord = 4 + kPacketEntrySize;
// The month, the revision that changed it, 1 when removed, the entry.
constexpr std::size_t kTableRecord = 12 + kPacketEntrySize;
constexpr std::size_t kBatchHead = 16;
constexpr std::size_t kLoggedRecord = 4 + kTableRecord;

std::uint32_t Unsigned(std::int32_t value) { return static_cast<std::uint32_t>(value); }
std::int32_t Signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Days from 2000-01-01 to a date of the proleptic Gregorian calendar.
long long DaysFrom2000(int year, int month, int day) {
  const int y = year - (month <= 2 ? 1 : 0);
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 730425;
}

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

TableEntry TableRecord(std::string_view record, bool first) {
  const RecordReader in(record);
  TableEntry t{in.Get(Int32Field{0}),
               gramble::UnpackExchangeEntry(record.substr(record.size() - kPacketEntrySize))};
  if (!first) {
    t.changed = Unsigned(in.Get(Int32Field{4}));
    t.removed = in.Get(Int32Field{8}) != 0;
  }
  return t;
}

std::string TableRecordBytes(const TableEntry& e) {
  std::string bytes(12, '\0');
  RecordWriter out(bytes);
  out.Put(Int32Field{0}, e.month);
  out.Put(Int32Field{4}, Signed(e.changed));
  out.Put(Int32Field{8}, e.removed ? 1 : 0);
  bytes += gramble::PackExchangeEntry(e.entry);
  return bytes;
}

std::optional<std::string> ReadIfThere(const std::string& path, bool& missing) {
  errno = 0;
  auto bytes = gramble::ReadWholeFile(path, std::size_t(1) << 30);
  missing = !bytes && errno == ENOENT;
  return bytes;
}

}  // namespace

std::uint32_t NewStart(const gramble::LocalTime& now) {
  const long long seconds = DaysFrom2000(now.year, now.month, now.day) * 86400 + now.SecondsOfDay();
  return static_cast<std::uint32_t>(std::clamp<long long>(seconds, 1, 0xFFFFFFFFll));
}

void PeerState::StartAgain(std::uint32_t new_start) {
  previous_start = start;
  previous_newest = newest;
  previous_below = taken_below;
  start = new_start;
  newest = 0;
  taken_below = 1;
  taken_above.clear();
}

bool PeerState::Taken(std::uint32_t sequence) const {
  return sequence < taken_below ||
         std::find(taken_above.begin(), taken_above.end(), sequence) != taken_above.end();
}

void PeerState::Take(std::uint32_t sequence) {
  if (Taken(sequence)) return;
  newest = std::max(newest, sequence);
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

PeerState LeagueState::PeerOf(const std::string& ibbs) const {
  for (const PeerState& p : peers) {
    if (p.ibbs == ibbs) return p;
  }
  PeerState fresh;
  fresh.ibbs = ibbs;
  return fresh;
}

std::optional<LeagueState> LoadState(const std::string& door_dir) {
  bool missing = false;
  const auto bytes = ReadIfThere(door_dir + "/" + kStateFileName, missing);
  if (!bytes) return missing ? std::optional<LeagueState>(LeagueState{}) : std::nullopt;
  if (bytes->size() < head::kFirstSize) return std::nullopt;
  const bool first = bytes->substr(0, head::kMagic.width) == kFirstStateMagic;
  const std::size_t head_size = first ? head::kFirstSize : head::kSize;
  if (!first && bytes->substr(0, head::kMagic.width) != kStateMagic) return std::nullopt;
  if (bytes->size() < head_size) return std::nullopt;
  const RecordReader in(std::string_view(*bytes).substr(0, head_size));
  const std::size_t peer_size = first ? peer::kFirstSize : peer::kSize;
  LeagueState s;
  if (!first) {
    s.last_run_day = in.Get(head::kLastRunDay);
    s.last_run_time = in.Get(head::kLastRunTime);
    s.node_file_revision = Unsigned(in.Get(head::kNodeFileRevision));
    s.node_file_crc = Unsigned(in.Get(head::kNodeFileCrc));
    s.start = Unsigned(in.Get(head::kStart));
    s.revision = Unsigned(in.Get(head::kRevision));
    s.top_ten_revision = Unsigned(in.Get(head::kTopTenRevision));
    s.top_ten_crc = Unsigned(in.Get(head::kTopTenCrc));
  }
  s.open_month = in.Get(head::kOpenMonth);
  s.next_serial = static_cast<std::uint32_t>(in.Get(head::kNextSerial));
  const std::int32_t peers = in.Get(head::kPeers);
  const std::int32_t winners = in.Get(head::kWinners);
  const std::int32_t queue = in.Get(head::kQueue);
  s.prior = {in.Get(head::kPriorMonth), in.Get(head::kPriorName), in.Get(head::kPriorBbs),
             in.Get(head::kPriorScore)};
  if (peers < 0 || winners < 0 || queue < 0 ||
      bytes->size() != head_size + std::uint64_t(peers) * peer_size +
                           std::uint64_t(winners) * winner::kSize +
                           std::uint64_t(queue) * queued::kSize) {
    return std::nullopt;
  }
  std::size_t at = head_size;
  for (std::int32_t i = 0; i < peers; ++i, at += peer_size) {
    const RecordReader p(std::string_view(*bytes).substr(at, peer_size));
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
    if (!first) {
      ps.start = Unsigned(p.Get(peer::kStart));
      ps.newest = Unsigned(p.Get(peer::kNewest));
      ps.previous_start = Unsigned(p.Get(peer::kPreviousStart));
      ps.previous_newest = Unsigned(p.Get(peer::kPreviousNewest));
      ps.confirmed_start = Unsigned(p.Get(peer::kConfirmedStart));
      ps.confirmed_revision = Unsigned(p.Get(peer::kConfirmedRevision));
      ps.confirmed_month = p.Get(peer::kConfirmedMonth);
      ps.asks_whole = (p.Get(peer::kFlags) & 1) != 0;
      ps.wants_whole = (p.Get(peer::kFlags) & 2) != 0;
      ps.applied_start = Unsigned(p.Get(peer::kAppliedStart));
      ps.applied_sequence = Unsigned(p.Get(peer::kAppliedSequence));
      ps.applied_revision = Unsigned(p.Get(peer::kAppliedRevision));
      ps.applied_month = p.Get(peer::kAppliedMonth);
      ps.sent_applied_start = Unsigned(p.Get(peer::kSentAppliedStart));
      ps.sent_applied_revision = Unsigned(p.Get(peer::kSentAppliedRevision));
      ps.sent_entries = Unsigned(p.Get(peer::kSentEntries));
      ps.previous_below = Unsigned(p.Get(peer::kPreviousBelow));
    } else {
      ps.newest = ps.taken_above.empty() ? ps.taken_below - 1 : ps.taken_above.back();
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
    out.Put(head::kStart, Signed(s.start));
    out.Put(head::kRevision, Signed(s.revision));
    out.Put(head::kTopTenRevision, Signed(s.top_ten_revision));
    out.Put(head::kTopTenCrc, Signed(s.top_ten_crc));
    out.Put(head::kLastRunDay, s.last_run_day);
    out.Put(head::kLastRunTime, s.last_run_time);
    out.Put(head::kNodeFileRevision, Signed(s.node_file_revision));
    out.Put(head::kNodeFileCrc, Signed(s.node_file_crc));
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
    out.Put(peer::kStart, Signed(p.start));
    out.Put(peer::kNewest, Signed(p.newest));
    out.Put(peer::kPreviousStart, Signed(p.previous_start));
    out.Put(peer::kPreviousNewest, Signed(p.previous_newest));
    out.Put(peer::kConfirmedStart, Signed(p.confirmed_start));
    out.Put(peer::kConfirmedRevision, Signed(p.confirmed_revision));
    out.Put(peer::kConfirmedMonth, p.confirmed_month);
    out.Put(peer::kFlags, (p.asks_whole ? 1 : 0) | (p.wants_whole ? 2 : 0));
    out.Put(peer::kAppliedStart, Signed(p.applied_start));
    out.Put(peer::kAppliedSequence, Signed(p.applied_sequence));
    out.Put(peer::kAppliedRevision, Signed(p.applied_revision));
    out.Put(peer::kAppliedMonth, p.applied_month);
    out.Put(peer::kSentAppliedStart, Signed(p.sent_applied_start));
    out.Put(peer::kSentAppliedRevision, Signed(p.sent_applied_revision));
    out.Put(peer::kSentEntries, Signed(p.sent_entries));
    out.Put(peer::kPreviousBelow, Signed(p.previous_below));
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

std::optional<LoadedTable> LoadTable(const std::string& door_dir) {
  bool missing = false;
  const auto bytes = ReadIfThere(door_dir + "/" + kTableFileName, missing);
  if (!bytes) return missing ? std::optional<LoadedTable>(LoadedTable{}) : std::nullopt;
  if (bytes->size() < kTableHead) return std::nullopt;
  const std::string_view all(*bytes);
  const std::string_view magic = all.substr(0, 8);
  LoadedTable loaded;
  const bool first = magic == kFirstTableMagic;
  const std::size_t size = first ? kFirstTableRecord : kTableRecord;
  std::size_t records_end = bytes->size();
  if (magic == kTableMagic) {
    const std::int32_t count = RecordReader(all.substr(0, kTableHead)).Get(Int32Field{8});
    if (count < 0 || (bytes->size() - kTableHead) / kTableRecord < std::size_t(count))
      return std::nullopt;
    records_end = kTableHead + std::size_t(count) * kTableRecord;
  } else if ((!first && magic != kSecondTableMagic) || (bytes->size() - kTableHead) % size != 0) {
    return std::nullopt;
  }
  loaded.entries.reserve((records_end - kTableHead) / size);
  for (std::size_t at = kTableHead; at < records_end; at += size) {
    const std::string_view record = all.substr(at, size);
    loaded.entries.push_back(TableRecord(record, first));
  }
  if (magic != kTableMagic) return loaded;
  // The changes logged after it, each batch whole or not at all: one a stopped run left
  // incomplete ends the table, and the next batch is written over it.
  std::size_t at = records_end;
  while (all.size() - at >= kBatchHead && all.substr(at, 8) == kBatchMagic) {
    const RecordReader head(all.substr(at, kBatchHead));
    const std::int32_t count = head.Get(Int32Field{8});
    if (count < 0 || (all.size() - at - kBatchHead) / kLoggedRecord < std::size_t(count)) break;
    const std::string_view body = all.substr(at + kBatchHead, std::size_t(count) * kLoggedRecord);
    if (Crc32(body) != Unsigned(head.Get(Int32Field{12}))) break;
    for (std::size_t r = 0; r < body.size(); r += kLoggedRecord) {
      const std::string_view logged = body.substr(r, kLoggedRecord);
      const auto place =
          static_cast<std::size_t>(Unsigned(RecordReader(logged).Get(Int32Field{0})));
      if (place > loaded.entries.size()) return std::nullopt;
      TableEntry t = TableRecord(logged.substr(4), false);
      if (place == loaded.entries.size()) {
        loaded.entries.push_back(std::move(t));
      } else {
        loaded.entries[place] = std::move(t);
      }
    }
    loaded.logged += std::size_t(count);
    at += kBatchHead + body.size();
  }
  loaded.end = at;
  return loaded;
}

void SaveTable(const std::string& door_dir, const std::vector<TableEntry>& table,
               gramble::FileSync& sync) {
  std::string bytes(kTableHead, '\0');
  {
    RecordWriter out(bytes);
    out.Put(TextField{0, 8}, kTableMagic);
    out.Put(Int32Field{8}, static_cast<std::int32_t>(table.size()));
  }
  bytes.reserve(kTableHead + table.size() * kTableRecord);
  for (const TableEntry& e : table) bytes += TableRecordBytes(e);
  gramble::ReplaceFile(door_dir + "/" + kTableFileName, bytes, kPlaceState, sync);
}

void LogTableChanges(const std::string& door_dir, const LoadedTable& loaded,
                     const std::vector<TableEntry>& table, const std::vector<std::size_t>& places,
                     gramble::FileSync& sync) {
  if (places.empty()) return;
  std::string body;
  body.reserve(places.size() * kLoggedRecord);
  for (const std::size_t place : places) {
    std::string at(4, '\0');
    RecordWriter(at).Put(Int32Field{0}, Signed(static_cast<std::uint32_t>(place)));
    body += at;
    body += TableRecordBytes(table[place]);
  }
  std::string batch(kBatchHead, '\0');
  {
    RecordWriter out(batch);
    out.Put(TextField{0, 8}, kBatchMagic);
    out.Put(Int32Field{8}, static_cast<std::int32_t>(places.size()));
    out.Put(Int32Field{12}, Signed(Crc32(body)));
  }
  batch += body;
  const std::string path = door_dir + "/" + kTableFileName;
  gramble::UniqueFd fd(gramble::OpenFileForWriting(path, O_WRONLY));
  if (fd.Get() < 0) gramble::ThrowErrno(errno, kPlaceState, "cannot write " + path);
  gramble::WriteAllAt(fd.Get(), static_cast<off_t>(loaded.end), batch, kPlaceState, path);
  // Whatever a stopped run left after the table goes.
  if (ftruncate(fd.Get(), static_cast<off_t>(loaded.end + batch.size())) != 0)
    gramble::ThrowErrno(errno, kPlaceState, "cannot cut " + path);
  gramble::SyncFile(fd.Get(), kPlaceState, path, sync);
  gramble::CloseFile(std::move(fd), kPlaceState, path);
}

}  // namespace league
