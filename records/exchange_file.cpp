#include "records/exchange_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/door_error.h"
#include "base/file_locks.h"
#include "base/file_names.h"
#include "base/file_stamp.h"
#include "base/record_file.h"
#include "base/replace_file.h"
#include "base/text.h"
#include "records/bulletins.h"
#include "records/player_file.h"

namespace gramble {
namespace {

namespace header = exchange_header_fields;
namespace entry = exchange_entry_fields;

constexpr RecordPlaces kPlaces{.read = kPlaceExchangeRead, .write = kPlaceExchangeWrite};
constexpr char kNoPriorWinner[] = "No Prior Month High Score";
// Beyond this a double is no 64-bit whole number.
constexpr double kWholeLimit = 9223372036854775807.0;

RecordFile ExchangeRecords(UniqueFd fd) {
  return RecordFile(std::move(fd), kExchangeRecordSize, kPlaces, kExchangeFileName);
}

std::string Fitted(std::string_view text, std::size_t width) {
  std::string fitted(text.substr(0, width));
  fitted.resize(width, ' ');
  return fitted;
}

// A count as the entries hold it: right-aligned in 5, a damaged negative count as 0.
std::string PlaysText(std::int16_t plays) {
  const std::string digits = std::to_string(std::max<int>(0, plays));
  return std::string(digits.size() < 5 ? 5 - digits.size() : 0, ' ') + digits;
}

}  // namespace

ExchangeEntry NewLocalEntry(const PlayerRecord& player, const ExchangeWriter& writer) {
  ExchangeEntry e;
  e.PlayerBbs = writer.BbsName;
  e.Name = UpperAscii(std::string_view(player.Name).substr(0, kExchangeNameWidth));
  e.Score = ExchangeScore(player.Score);
  e.GameTag = writer.DoorName + "0";
  e.ScoreDate = player.LastPlayDate.substr(0, 5);
  e.Spare = " ";
  e.Location = "   ";
  e.Plays = PlaysText(player.Plays);
  return e;
}

namespace {

std::string NewEntryBytes(const PlayerRecord& player, const ExchangeWriter& writer) {
  return PackExchangeEntry(NewLocalEntry(player, writer));
}

// The merge's changes to an entry of this BBS that holds the player.
void UpdateEntry(std::span<char> bytes, const PlayerRecord& player, const ExchangeWriter& writer) {
  RecordWriter out(bytes);
  const double local = ExchangeScore(player.Score);
  const double stored =
      ExchangeScore(RecordReader(std::string_view(bytes.data(), bytes.size())).Get(entry::kScore));
  if (local > stored) {
    out.Put(entry::kScore, local);
    out.Put(entry::kScoreDate, player.LastPlayDate.substr(0, 5));
    out.Put(entry::kPlayerBbs, writer.BbsName);
  }
  out.Put(entry::kSpare, " ");
  out.Put(entry::kPlays, PlaysText(player.Plays));
}

// The bytes of entry i (from 0) of a block of entries.
std::span<char> EntryAt(std::string& entries, std::size_t i) {
  return std::span<char>(entries.data() + i * kExchangeRecordSize, kExchangeRecordSize);
}

std::string_view Field(std::string_view record, TextField field) {
  return record.substr(field.offset, field.width);
}

// Calls visit(first, block, length) for the complete entries (records 2 to count) in blocks of
// kExchangeRecordsPerRead, first being the record number of the block's entry 0. The caller
// holds a lock of the whole file.
template <typename Visit>
void ForEachBlock(const RecordFile& file, long long count, Visit visit) {
  for (long long first = 2; first <= count; first += kExchangeRecordsPerRead) {
    const long long length = std::min(kExchangeRecordsPerRead, count - first + 1);
    std::string block = file.Read(first, length);
    visit(first, block, static_cast<std::size_t>(length));
  }
}

// The header and an entry in file order, for packing and unpacking alike; texts at their full
// width.
constexpr auto kHeaderLayout =
    std::tuple{Bound(&ExchangeHeader::Month, header::kMonth),
               Bound(&ExchangeHeader::PriorWinnerName, header::kPriorWinnerName),
               Bound(&ExchangeHeader::WriterVersion, header::kWriterVersion),
               Bound(&ExchangeHeader::PriorWinnerScore, header::kPriorWinnerScore),
               Bound(&ExchangeHeader::PriorWinnerBbs, header::kPriorWinnerBbs)};

constexpr auto kEntryLayout = std::tuple{Bound(&ExchangeEntry::PlayerBbs, entry::kPlayerBbs),
                                         Bound(&ExchangeEntry::Name, entry::kName),
                                         Bound(&ExchangeEntry::Score, entry::kScore),
                                         Bound(&ExchangeEntry::GameTag, entry::kGameTag),
                                         Bound(&ExchangeEntry::ScoreDate, entry::kScoreDate),
                                         Bound(&ExchangeEntry::Spare, entry::kSpare),
                                         Bound(&ExchangeEntry::Location, entry::kLocation),
                                         Bound(&ExchangeEntry::Plays, entry::kPlays),
                                         Bound(&ExchangeEntry::Filler, entry::kFiller),
                                         Bound(&ExchangeEntry::Kept, entry::kKept)};

// The local players who can share one entry: those of one name key, in player-file order.
struct LocalName {
  std::vector<std::size_t> players;  // indices into the players read
  bool has_entry = false;            // this BBS's first entry of the name has been met
};

}  // namespace

std::string PackExchangeHeader(const ExchangeHeader& h) {
  std::string bytes = h.Kept;
  bytes.resize(kExchangeRecordSize, '\0');
  RecordWriter out(bytes);
  PutFields(out, h, kHeaderLayout);
  return bytes;
}

ExchangeHeader UnpackExchangeHeader(std::string_view bytes) {
  ExchangeHeader h;
  GetFields(RecordReader(bytes), h, kHeaderLayout);
  h.Kept = std::string(bytes.substr(0, kExchangeRecordSize));
  return h;
}

std::string PackExchangeEntry(const ExchangeEntry& e) {
  std::string bytes(kExchangeRecordSize, '\0');
  RecordWriter out(bytes);
  PutFields(out, e, kEntryLayout);
  return bytes;
}

ExchangeEntry UnpackExchangeEntry(std::string_view bytes) {
  ExchangeEntry e;
  GetFields(RecordReader(bytes), e, kEntryLayout);
  return e;
}

ExchangeHeader NewExchangeHeader(std::string_view door_version) {
  return {"00", kNoPriorWinner, std::string(door_version), 0, ""};
}

std::string ExchangeNameKey(std::string_view name) {
  return UpperAscii(TrimTrailingBlanks(name.substr(0, kExchangeNameWidth)));
}

std::string ExchangeBbsKey(std::string_view bbs_name) {
  return UpperAscii(TrimTrailingBlanks(bbs_name.substr(0, kExchangeBbsWidth)));
}

double ExchangeScore(double stored) {
  return std::isfinite(stored) && std::fabs(stored) < kWholeLimit ? stored : 0;
}

long long WholeExchangeScore(double stored) {
  return static_cast<long long>(std::trunc(ExchangeScore(stored)));
}

namespace {

// What a merge writes, worked out from one reading of the file: the header's writer version (or a
// new header), the changed entries by record number with the bytes they held, and the new entries.
struct MergePlan {
  long long count = 0;                 // the complete records read, the header included
  std::optional<std::string> header;   // a new header, for a file that held none
  std::optional<std::string> version;  // the writer version, where it differs
  std::vector<long long> places;       // the changed entries' record numbers, ascending
  std::string before, after;           // their bytes as read and as written, in that order
  std::string appended;
  MergeCounts counts;

  bool Empty() const { return !header && !version && places.empty() && appended.empty(); }
};

MergePlan PlanMerge(const RecordFile& file, const std::vector<PlayerRecord>& players,
                    const ExchangeWriter& writer) {
  MergePlan plan;
  const std::string version = Fitted(writer.DoorVersion, header::kWriterVersion.width);
  plan.count = file.Count();
  if (plan.count == 0) {
    // Missing (just created empty), or too short to hold even its header: begun afresh.
    plan.header = PackExchangeHeader(NewExchangeHeader(version));
  } else if (Field(file.Read(1), header::kWriterVersion) != version) {
    plan.version = version;
  }

  // The names in the order of their first player, which is the order new entries are made in.
  std::vector<LocalName> names;
  std::unordered_map<std::string, std::size_t> name_of_key;
  for (std::size_t p = 0; p < players.size(); ++p) {
    const auto [found, is_new] =
        name_of_key.try_emplace(ExchangeNameKey(players[p].Name), names.size());
    if (is_new) names.emplace_back();
    names[found->second].players.push_back(p);
  }

  // Only this BBS's entries can match a local player, the first of each name; the file is gone
  // through once, and only what the merge changes is kept beyond the block being read.
  const std::string bbs_key = ExchangeBbsKey(writer.BbsName);
  ForEachBlock(file, plan.count, [&](long long first, std::string& block, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      const std::span<char> bytes = EntryAt(block, i);
      const std::string_view record(bytes.data(), bytes.size());
      if (!HasExchangeKey(Field(record, entry::kPlayerBbs), bbs_key)) continue;
      const auto found = name_of_key.find(ExchangeNameKey(Field(record, entry::kName)));
      if (found == name_of_key.end() || names[found->second].has_entry) continue;
      LocalName& name = names[found->second];
      name.has_entry = true;
      const std::string before(record);
      for (const std::size_t p : name.players) UpdateEntry(bytes, players[p], writer);
      if (before != record) {
        plan.places.push_back(first + static_cast<long long>(i));
        plan.before += before;
        plan.after += record;
        ++plan.counts.changed;
      }
    }
  });

  for (const LocalName& name : names) {
    if (name.has_entry) continue;
    // Later players of the same name share the entry the first one made.
    std::string bytes = NewEntryBytes(players[name.players.front()], writer);
    for (std::size_t k = 1; k < name.players.size(); ++k) {
      UpdateEntry(bytes, players[name.players[k]], writer);
    }
    plan.appended += bytes;
    ++plan.counts.appended;
  }
  return plan;
}

// The plan's writes, runs of neighbouring changed entries in one write each. The caller holds
// the write lock and has counted the change.
void ApplyMerge(const RecordFile& file, const MergePlan& plan) {
  if (plan.header) file.Write(1, *plan.header);
  if (plan.version) {
    WriteAllAt(file.Fd(), header::kWriterVersion.offset, *plan.version, kPlaceExchangeWrite,
               kExchangeFileName);
  }
  for (std::size_t i = 0; i < plan.places.size();) {
    std::size_t end = i + 1;
    while (end < plan.places.size() &&
           plan.places[end] == plan.places[i] + static_cast<long long>(end - i)) {
      ++end;
    }
    file.Write(plan.places[i],
               std::string_view(plan.after)
                   .substr(i * kExchangeRecordSize, (end - i) * kExchangeRecordSize));
    i = end;
  }
  // Over a partial record at the end, if there is one.
  if (!plan.appended.empty()) file.Write((plan.header ? 1 : plan.count) + 1, plan.appended);
}

// What tells that the file has not changed since a plan was made from it: the count of the
// door's writers' changes (0 when it cannot be kept) and the file's stamp; under the write lock,
// the bytes of the entries the plan writes over too, which catch a program that rewrote the file
// without counting it within one tick of the file clock.
struct FileSeen {
  std::uint64_t change = 0;
  std::uint64_t stamp = 0;
};

FileSeen SeenNow(const std::filesystem::path& dir, const RecordFile& file) {
  return {ExchangeChangeCount(dir), FileStamp(file.Fd())};
}

bool Unchanged(const FileSeen& then, const FileSeen& now) {
  return then.change != 0 && then.stamp != 0 && now.change == then.change &&
         now.stamp == then.stamp;
}

bool StillHolds(const RecordFile& file, const MergePlan& plan) {
  for (std::size_t i = 0; i < plan.places.size(); ++i) {
    if (file.Read(plan.places[i]) !=
        std::string_view(plan.before).substr(i * kExchangeRecordSize, kExchangeRecordSize)) {
      return false;
    }
  }
  return true;
}

std::vector<PlayerRecord> LocalPlayers(const std::filesystem::path& dir) {
  const PlayerFileGuard guard(PlayerLockFilePath(dir), PlayerFileGuard::Mode::kShared);
  return ReadAllPlayers(OpenPlayerFile(dir));
}

// Plans made under the read lock before the merge falls back to planning under the write lock.
constexpr int kReadPlans = 3;

}  // namespace

MergeCounts MergeLocalPlayers(const std::filesystem::path& dir, const ExchangeWriter& writer) {
  const RecordFile file = ExchangeRecords(OpenShared(dir / kExchangeFileName));
  // The file is read and the merge planned under the read lock, which the other nodes share:
  // nodes ending their sessions together read at once, and the write lock is held only to check
  // that nothing changed since and to write. A node that finds another writing waits for it and
  // plans again beside the other nodes that waited, rather than one after another under the
  // write lock; a merge that finds nothing to change takes no write lock at all. Every wait
  // comes before the first write: a wait that the session's end stops leaves the file as it was.
  const auto apply = [&](const MergePlan& plan) {
    CountExchangeChange(dir);
    ApplyMerge(file, plan);
    return plan.counts;
  };
  for (int attempt = 0; attempt < kReadPlans; ++attempt) {
    MergePlan plan;
    FileSeen seen;
    {
      const RangeLock reading(file.Fd(), LockKind::kRead, 0, 0);
      seen = SeenNow(dir, file);
      // Without a count there is nothing to check a plan against: planned under the write lock.
      if (seen.change == 0) break;
      plan = PlanMerge(file, LocalPlayers(dir), writer);
    }
    if (plan.Empty()) return plan.counts;
    const MergeTurn turn(dir);
    if (!turn.Held()) {
      // Another node writes: its change is planned around once it is done.
      turn.WaitForHolder();
      continue;
    }
    const RangeLock whole(file.Fd(), LockKind::kWrite, 0, 0);
    if (Unchanged(seen, SeenNow(dir, file)) && StillHolds(file, plan)) return apply(plan);
  }
  const RangeLock whole(file.Fd(), LockKind::kWrite, 0, 0);
  const MergePlan plan = PlanMerge(file, LocalPlayers(dir), writer);
  if (plan.Empty()) return plan.counts;
  return apply(plan);
}

ExchangeHeader ScanExchangeFile(const std::filesystem::path& dir,
                                const std::function<void(std::string_view entry)>& on_entry,
                                std::uint64_t* change, std::uint64_t* stamp) {
  const std::filesystem::path path = dir / kExchangeFileName;
  const int fd = OpenFileForReading(path.string());
  if (fd == -1) {
    if (errno == ENOENT) {
      if (change) *change = ExchangeChangeCount(dir);
      if (stamp) *stamp = 0;
      return NewExchangeHeader("");
    }
    ThrowErrno(errno, kPlaceExchangeRead, "open " + path.string());
  }
  const RecordFile file = ExchangeRecords(UniqueFd(fd));
  const RangeLock whole(file.Fd(), LockKind::kRead, 0, 0);
  if (change) *change = ExchangeChangeCount(dir);
  if (stamp) *stamp = FileStamp(file.Fd());
  const long long count = file.Count();
  if (count == 0) return NewExchangeHeader("");
  ExchangeHeader header = UnpackExchangeHeader(file.Read(1));
  ForEachBlock(file, count, [&](long long, const std::string& block, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      on_entry(std::string_view(block).substr(i * kExchangeRecordSize, kExchangeRecordSize));
    }
  });
  return header;
}

ExchangeSnapshot ReadExchangeFile(const std::filesystem::path& dir) {
  ExchangeSnapshot snapshot;
  snapshot.header =
      ScanExchangeFile(dir, [&](std::string_view entry) { snapshot.entries.append(entry); });
  return snapshot;
}

std::vector<std::string> BbsesOfPlayer(const std::filesystem::path& dir, std::string_view name) {
  const std::string key = ExchangeNameKey(name);
  std::vector<std::string> bbses;
  ScanExchangeFile(dir, [&](std::string_view record) {
    if (HasExchangeKey(Field(record, entry::kName), key)) {
      bbses.emplace_back(Field(record, entry::kPlayerBbs));
    }
  });
  return bbses;
}

bool HasExchangeKey(std::string_view field, std::string_view key) {
  const std::string_view name = TrimTrailingBlanks(field);
  if (name.size() != key.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != key[i]) return false;
  }
  return true;
}

std::string CleanText(std::string_view text, std::size_t width) {
  std::string clean = ShownName(text.substr(0, width));
  clean.resize(width, ' ');
  return clean;
}

ExchangeEntry CleanedEntry(const ExchangeEntry& entry) {
  ExchangeEntry e = entry;
  e.PlayerBbs = CleanText(e.PlayerBbs, entry::kPlayerBbs.width);
  e.Name = CleanText(e.Name, entry::kName.width);
  e.Score = ExchangeScore(e.Score);
  e.GameTag = CleanText(e.GameTag, entry::kGameTag.width);
  e.ScoreDate = CleanText(e.ScoreDate, entry::kScoreDate.width);
  e.Spare = CleanText(e.Spare, entry::kSpare.width);
  e.Location = CleanText(e.Location, entry::kLocation.width);
  e.Plays = CleanText(e.Plays, entry::kPlays.width);
  e.Filler = CleanText(e.Filler, entry::kFiller.width);
  return e;
}

namespace {

// The whole file's complete records as a rewrite sees them.
ExchangeTable TableOf(std::string_view all) {
  ExchangeTable table;
  const std::size_t count = all.size() / kExchangeRecordSize;
  if (count == 0) {
    table.header = NewExchangeHeader(kDoorVersion);
    return table;
  }
  table.header = UnpackExchangeHeader(all.substr(0, kExchangeRecordSize));
  table.entries.reserve(count - 1);
  for (std::size_t i = 1; i < count; ++i) {
    table.entries.push_back(
        UnpackExchangeEntry(all.substr(i * kExchangeRecordSize, kExchangeRecordSize)));
  }
  return table;
}

// The journal of a rewrite in place: kJournalMagic, the file's old length, the number of pieces,
// then each piece's offset, length and old bytes. It is written whole under another name and
// renamed into place, so that one there is complete; a journal without the mark is the whole
// old file, as an older version of the league program wrote it.
constexpr std::string_view kJournalMagic = "GRISCJR1";
constexpr std::size_t kJournalHead = 8 + 8 + 4;
constexpr std::size_t kPieceHead = 8 + 4;

struct Piece {
  std::uint64_t offset = 0;
  std::string bytes;
};

void PutNumber(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t GetNumber(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= std::uint64_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return value;
}

std::string JournalBytes(std::uint64_t old_length, const std::vector<Piece>& pieces) {
  std::string out(kJournalMagic);
  PutNumber(out, old_length, 8);
  PutNumber(out, pieces.size(), 4);
  for (const Piece& piece : pieces) {
    PutNumber(out, piece.offset, 8);
    PutNumber(out, piece.bytes.size(), 4);
    out += piece.bytes;
  }
  return out;
}

// The pieces and old length of a journal of pieces; none for one that is the whole old file.
std::optional<std::pair<std::uint64_t, std::vector<Piece>>> JournalPieces(std::string_view in) {
  if (in.size() < kJournalHead || in.substr(0, kJournalMagic.size()) != kJournalMagic)
    return std::nullopt;
  const std::uint64_t old_length = GetNumber(in, 8, 8);
  const std::uint64_t count = GetNumber(in, 16, 4);
  std::vector<Piece> pieces;
  std::size_t at = kJournalHead;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (in.size() - at < kPieceHead) return std::nullopt;
    Piece piece{GetNumber(in, at, 8), {}};
    const std::uint64_t length = GetNumber(in, at + 8, 4);
    at += kPieceHead;
    if (in.size() - at < length || piece.offset + length > old_length) return std::nullopt;
    piece.bytes = in.substr(at, length);
    at += length;
    pieces.push_back(std::move(piece));
  }
  if (at != in.size()) return std::nullopt;
  return std::pair{old_length, std::move(pieces)};
}

void CutTo(const RecordFile& file, std::uint64_t length) {
  if (ftruncate(file.Fd(), static_cast<off_t>(length)) != 0) {
    ThrowErrno(errno, kPlaceExchangeWrite, std::string("cannot cut ") + kExchangeFileName);
  }
}

// Writes bytes over the whole file, cuts it to their length and flushes it.
void WriteWhole(const RecordFile& file, std::string_view bytes, FileSync& sync) {
  WriteAllAt(file.Fd(), 0, bytes, kPlaceExchangeWrite, kExchangeFileName);
  CutTo(file, bytes.size());
  file.Sync(sync);
}

void RemoveJournal(const std::string& journal) {
  if (unlink(journal.c_str()) != 0)
    ThrowErrno(errno, kPlaceExchangeJournal, "cannot remove " + journal);
}

// Where each new entry goes (its index into the new entries, by place from 0), so that a rewrite
// writes only what changed: an entry the file holds keeps its place, one changed goes over the
// record of its BBS and name, new ones fill the places of those gone and then follow at the end,
// and places left empty are filled by the file's last entries. old and next hold packed entries.
std::vector<std::size_t> Layout(std::string_view old, const std::vector<std::string>& next) {
  const std::size_t n = old.size() / kExchangeRecordSize;
  const auto old_entry = [&](std::size_t i) {
    return old.substr(i * kExchangeRecordSize, kExchangeRecordSize);
  };
  constexpr std::size_t kFree = static_cast<std::size_t>(-1);
  std::vector<std::size_t> at(n, kFree);
  std::vector<char> placed(next.size(), 0);
  // The same bytes: the old places of each, taken in file order.
  {
    std::unordered_map<std::string_view, std::vector<std::size_t>> places;
    places.reserve(n);
    for (std::size_t i = n; i-- > 0;) places[old_entry(i)].push_back(i);
    for (std::size_t j = 0; j < next.size(); ++j) {
      const auto found = places.find(next[j]);
      if (found == places.end() || found->second.empty()) continue;
      at[found->second.back()] = j;
      found->second.pop_back();
      placed[j] = 1;
    }
  }
  // The same BBS and name over a record left free.
  const auto key = [](std::string_view record) {
    return ExchangeBbsKey(Field(record, entry::kPlayerBbs)) + '\0' +
           ExchangeNameKey(Field(record, entry::kName));
  };
  std::unordered_map<std::string, std::vector<std::size_t>> free_of_key;
  for (std::size_t i = n; i-- > 0;) {
    if (at[i] == kFree) free_of_key[key(old_entry(i))].push_back(i);
  }
  std::vector<std::size_t> rest;
  for (std::size_t j = 0; j < next.size(); ++j) {
    if (placed[j]) continue;
    const auto found = free_of_key.find(key(next[j]));
    if (found == free_of_key.end() || found->second.empty()) {
      rest.push_back(j);
      continue;
    }
    at[found->second.back()] = j;
    found->second.pop_back();
  }
  // The others over free places, then after the end.
  std::size_t r = 0;
  for (std::size_t i = 0; i < n && r < rest.size(); ++i) {
    if (at[i] == kFree) at[i] = rest[r++];
  }
  for (; r < rest.size(); ++r) at.push_back(rest[r]);
  // Free places below the new end take the entries from past it.
  const std::size_t m = next.size();
  std::size_t from = m;
  for (std::size_t i = 0; i < m && i < at.size(); ++i) {
    if (at[i] != kFree) continue;
    while (at[from] == kFree) ++from;
    at[i] = at[from++];
  }
  at.resize(m);
  return at;
}

}  // namespace

ExchangeTable ReadExchangeTable(const std::filesystem::path& dir) {
  const RecordFile file = ExchangeRecords(OpenShared(dir / kExchangeFileName));
  const RangeLock whole(file.Fd(), LockKind::kRead, 0, 0);
  return TableOf(file.ReadAll());
}

void RewriteExchangeFile(const std::filesystem::path& dir,
                         const std::function<ExchangeTable(ExchangeTable)>& change, FileSync& sync,
                         const ExchangeStep& step) {
  const RecordFile file = ExchangeRecords(OpenShared(dir / kExchangeFileName));
  const RangeLock whole(file.Fd(), LockKind::kWrite, 0, 0);
  CountExchangeChange(dir);
  const std::string old = file.ReadAll();
  const off_t end = lseek(file.Fd(), 0, SEEK_END);
  if (end < 0)
    ThrowErrno(errno, kPlaceExchangeRead, std::string("cannot read ") + kExchangeFileName);
  const auto old_length = static_cast<std::uint64_t>(end);
  const ExchangeTable next = change(TableOf(old));

  std::vector<std::string> entries;
  entries.reserve(next.entries.size());
  for (const ExchangeEntry& e : next.entries) entries.push_back(PackExchangeEntry(e));
  const std::string_view old_entries =
      old.size() > kExchangeRecordSize ? std::string_view(old).substr(kExchangeRecordSize) : "";
  const std::vector<std::size_t> layout = Layout(old_entries, entries);

  // The new file, record by record: what differs from the old one is written, the old bytes
  // first to the journal, with those of whatever the new length cuts off.
  const std::size_t old_count = old.size() / kExchangeRecordSize;
  const std::size_t new_count = entries.size() + 1;
  const std::string header = PackExchangeHeader(next.header);
  const auto new_record = [&](std::size_t r) -> std::string_view {
    return r == 0 ? std::string_view(header) : std::string_view(entries[layout[r - 1]]);
  };
  std::vector<std::size_t> changed;
  for (std::size_t r = 0; r < new_count; ++r) {
    if (r >= old_count ||
        new_record(r) != std::string_view(old).substr(r * kExchangeRecordSize, kExchangeRecordSize))
      changed.push_back(r);
  }
  if (changed.empty() && new_count == old_count) return;
  const std::uint64_t new_length = std::uint64_t(new_count) * kExchangeRecordSize;
  std::vector<Piece> pieces;
  for (const std::size_t r : changed) {
    if (r >= old_count) break;
    pieces.push_back({std::uint64_t(r) * kExchangeRecordSize,
                      old.substr(r * kExchangeRecordSize, kExchangeRecordSize)});
  }
  const std::uint64_t kept = std::min<std::uint64_t>(new_length, old.size());
  if (old_length > kept) {
    std::string cut = old.substr(kept);
    if (old_length > old.size()) {
      // The partial record at the end, which the entries read leave out.
      std::string tail(old_length - old.size(), '\0');
      if (pread(file.Fd(), tail.data(), tail.size(), static_cast<off_t>(old.size())) !=
          static_cast<ssize_t>(tail.size()))
        ThrowErrno(errno, kPlaceExchangeRead, std::string("cannot read ") + kExchangeFileName);
      cut += tail;
    }
    pieces.push_back({kept, std::move(cut)});
  }
  const std::string journal = (dir / kExchangeJournalName).string();
  ReplaceFile(journal, JournalBytes(old_length, pieces), kPlaceExchangeJournal, sync);
  if (step) step("isc:journaled");
  for (std::size_t c = 0; c < changed.size();) {
    // Runs of records one after another in one write.
    std::size_t last = c;
    while (last + 1 < changed.size() && changed[last + 1] == changed[last] + 1) ++last;
    std::string run;
    for (std::size_t k = c; k <= last; ++k) run += new_record(changed[k]);
    file.Write(static_cast<long long>(changed[c]) + 1, run);
    c = last + 1;
  }
  if (new_length != old_length) CutTo(file, new_length);
  file.Sync(sync);
  if (step) step("isc:rewritten");
  RemoveJournal(journal);
}

bool RecoverExchangeJournal(const std::filesystem::path& dir, FileSync& sync) {
  const std::string journal = (dir / kExchangeJournalName).string();
  if (access(journal.c_str(), F_OK) != 0) return false;
  const RecordFile file = ExchangeRecords(OpenShared(dir / kExchangeFileName));
  const RangeLock whole(file.Fd(), LockKind::kWrite, 0, 0);
  CountExchangeChange(dir);
  const auto bytes = ReadWholeFile(journal, std::size_t(1) << 30);
  if (!bytes) ThrowErrno(errno, kPlaceExchangeJournal, "cannot read " + journal);
  if (const auto pieces = JournalPieces(*bytes)) {
    for (const Piece& piece : pieces->second) {
      WriteAllAt(file.Fd(), static_cast<off_t>(piece.offset), piece.bytes, kPlaceExchangeWrite,
                 kExchangeFileName);
    }
    CutTo(file, pieces->first);
    file.Sync(sync);
  } else {
    WriteWhole(file, *bytes, sync);
  }
  RemoveJournal(journal);
  return true;
}

}  // namespace gramble
