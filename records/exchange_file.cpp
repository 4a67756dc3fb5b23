#include "records/exchange_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/door_error.h"
#include "base/file_locks.h"
#include "base/file_names.h"
#include "base/record_file.h"
#include "base/text.h"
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

std::string NewEntryBytes(const PlayerRecord& player, const ExchangeWriter& writer) {
  ExchangeEntry e;
  e.PlayerBbs = writer.BbsName;
  e.Name = UpperAscii(std::string_view(player.Name).substr(0, kExchangeNameWidth));
  e.Score = ExchangeScore(player.Score);
  e.GameTag = writer.DoorName + "0";
  e.ScoreDate = player.LastPlayDate.substr(0, 5);
  e.Spare = " ";
  e.Location = "   ";
  e.Plays = PlaysText(player.Plays);
  return PackExchangeEntry(e);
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

// Writes the runs of changed entries; entry i is record i + 2.
void WriteChangedRuns(const RecordFile& file, const std::string& entries,
                      const std::vector<char>& changed) {
  for (std::size_t i = 0; i < changed.size();) {
    if (!changed[i]) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < changed.size() && changed[end]) ++end;
    file.Write(
        static_cast<long long>(i) + 2,
        std::string_view(entries).substr(i * kExchangeRecordSize, (end - i) * kExchangeRecordSize));
    i = end;
  }
}

}  // namespace

std::string PackExchangeHeader(const ExchangeHeader& h) {
  std::string bytes(kExchangeRecordSize, '\0');
  RecordWriter out(bytes);
  out.Put(header::kMonth, h.Month);
  out.Put(header::kPriorWinnerName, h.PriorWinnerName);
  out.Put(header::kWriterVersion, h.WriterVersion);
  out.Put(header::kPriorWinnerScore, h.PriorWinnerScore);
  out.Put(header::kPriorWinnerBbs, h.PriorWinnerBbs);
  return bytes;
}

ExchangeHeader UnpackExchangeHeader(std::string_view bytes) {
  const RecordReader in(bytes);
  return {in.Get(header::kMonth), in.Get(header::kPriorWinnerName), in.Get(header::kWriterVersion),
          in.Get(header::kPriorWinnerScore), in.Get(header::kPriorWinnerBbs)};
}

std::string PackExchangeEntry(const ExchangeEntry& e) {
  std::string bytes(kExchangeRecordSize, '\0');
  RecordWriter out(bytes);
  out.Put(entry::kPlayerBbs, e.PlayerBbs);
  out.Put(entry::kName, e.Name);
  out.Put(entry::kScore, e.Score);
  out.Put(entry::kGameTag, e.GameTag);
  out.Put(entry::kScoreDate, e.ScoreDate);
  out.Put(entry::kSpare, e.Spare);
  out.Put(entry::kLocation, e.Location);
  out.Put(entry::kPlays, e.Plays);
  out.Put(entry::kFiller, e.Filler);
  out.Put(entry::kKept, e.Kept);
  return bytes;
}

ExchangeEntry UnpackExchangeEntry(std::string_view bytes) {
  const RecordReader in(bytes);
  ExchangeEntry e;
  e.PlayerBbs = in.Get(entry::kPlayerBbs);
  e.Name = in.Get(entry::kName);
  e.Score = in.Get(entry::kScore);
  e.GameTag = in.Get(entry::kGameTag);
  e.ScoreDate = in.Get(entry::kScoreDate);
  e.Spare = in.Get(entry::kSpare);
  e.Location = in.Get(entry::kLocation);
  e.Plays = in.Get(entry::kPlays);
  e.Filler = in.Get(entry::kFiller);
  e.Kept = in.Get(entry::kKept);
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

MergeCounts MergeLocalPlayers(const std::filesystem::path& dir, const ExchangeWriter& writer) {
  const RecordFile file = ExchangeRecords(OpenShared(dir / kExchangeFileName));
  const RangeLock whole(file.Fd(), LockKind::kWrite, 0, 0);

  // Missing (just created empty), or too short to hold even its header: begun afresh below.
  const long long records = file.Count();
  const std::size_t old_count = records > 1 ? static_cast<std::size_t>(records - 1) : 0;
  std::string entries = old_count > 0 ? file.Read(2, static_cast<long long>(old_count)) : "";

  // This BBS's entries by name, the first of each name: only they can match a local player.
  const std::string bbs_key = ExchangeBbsKey(writer.BbsName);
  std::unordered_map<std::string, std::size_t> ours;
  for (std::size_t i = 0; i < old_count; ++i) {
    const std::string_view record =
        std::string_view(entries).substr(i * kExchangeRecordSize, kExchangeRecordSize);
    if (ExchangeBbsKey(Field(record, entry::kPlayerBbs)) == bbs_key) {
      ours.try_emplace(ExchangeNameKey(Field(record, entry::kName)), i);
    }
  }

  // The last wait comes before the first write: a wait that the session's end stops leaves
  // the file as it was.
  std::vector<PlayerRecord> players;
  {
    const PlayerFileGuard guard(PlayerLockFilePath(dir), PlayerFileGuard::Mode::kShared);
    players = ReadAllPlayers(OpenPlayerFile(dir));
  }

  const std::string version = Fitted(writer.DoorVersion, header::kWriterVersion.width);
  if (records == 0) {
    file.Write(1, PackExchangeHeader(NewExchangeHeader(version)));
  } else if (Field(file.Read(1), header::kWriterVersion) != version) {
    WriteAllAt(file.Fd(), header::kWriterVersion.offset, version, kPlaceExchangeWrite,
               kExchangeFileName);
  }

  MergeCounts counts;
  std::vector<char> changed(old_count, 0);
  for (const PlayerRecord& player : players) {
    const auto [found, is_new] =
        ours.try_emplace(ExchangeNameKey(player.Name), entries.size() / kExchangeRecordSize);
    if (is_new) {
      // Later players of the same name find this entry too.
      entries += NewEntryBytes(player, writer);
      ++counts.appended;
      continue;
    }
    const std::size_t i = found->second;
    if (i >= old_count) {
      UpdateEntry(EntryAt(entries, i), player, writer);
      continue;
    }
    const std::string before(EntryAt(entries, i).data(), kExchangeRecordSize);
    UpdateEntry(EntryAt(entries, i), player, writer);
    if (!changed[i] &&
        before != std::string_view(EntryAt(entries, i).data(), kExchangeRecordSize)) {
      changed[i] = 1;
      ++counts.changed;
    }
  }

  WriteChangedRuns(file, entries, changed);
  if (entries.size() > old_count * kExchangeRecordSize) {
    // Over a partial record at the end, if there is one.
    file.Write(static_cast<long long>(old_count) + 2,
               std::string_view(entries).substr(old_count * kExchangeRecordSize));
  }
  return counts;
}

ExchangeSnapshot ReadExchangeFile(const std::filesystem::path& dir) {
  ExchangeSnapshot snapshot{NewExchangeHeader(""), ""};
  const std::filesystem::path path = dir / kExchangeFileName;
  const int fd = OpenFileForReading(path.string());
  if (fd == -1) {
    if (errno == ENOENT) return snapshot;
    ThrowErrno(errno, kPlaceExchangeRead, "open " + path.string());
  }
  const RecordFile file = ExchangeRecords(UniqueFd(fd));
  const RangeLock whole(file.Fd(), LockKind::kRead, 0, 0);
  const long long count = file.Count();
  if (count == 0) return snapshot;
  snapshot.header = UnpackExchangeHeader(file.Read(1));
  if (count > 1) snapshot.entries = file.Read(2, count - 1);
  return snapshot;
}

std::vector<std::string> BbsesOfPlayer(const std::filesystem::path& dir, std::string_view name) {
  const ExchangeSnapshot snapshot = ReadExchangeFile(dir);
  const std::string key = ExchangeNameKey(name);
  std::vector<std::string> bbses;
  for (std::size_t i = 0; i < snapshot.Count(); ++i) {
    const std::string_view record = snapshot.Entry(i);
    if (ExchangeNameKey(Field(record, entry::kName)) == key) {
      bbses.emplace_back(Field(record, entry::kPlayerBbs));
    }
  }
  return bbses;
}

}  // namespace gramble
