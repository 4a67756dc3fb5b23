// GRAMBLE.ISC, the inter-BBS exchange file: a 251-byte header with the prior month's overall
// winner, then one 251-byte entry per player per BBS, in no particular order. An outside
// exchange program carries the file between BBSes, brings in the other BBSes' entries and fills
// the header; this door creates the file, keeps its own BBS's entries up to date from the player
// file, and reads everything for the standings and the message center's addressees.
//
// Whoever changes the file holds a write lock on the whole of it (an OFD or POSIX fcntl lock,
// start 0, length 0: the two kinds exclude each other), the door's readers a read lock on the
// whole of it. So a reader never sees half a merge, and two nodes merging at once never append
// one player twice. The door writes nothing but the header's WriterVersion and its own BBS's
// entries, however the rest of the file looks.
//
// The league program rewrites the file (other BBSes' entries, the month, the prior winner) in
// place under the same lock: a door waiting for the lock holds the file open, so it is never
// renamed over. Only the records that change are written; their old bytes and the file's old
// length go first to a journal beside it (kExchangeJournalName), removed once the new ones are
// on the disk, so that a rewrite stopped half-way is undone by the next one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_sync.h"
#include "base/fixed_record.h"
#include "records/door_names.h"
#include "records/player_record.h"

namespace gramble {
inline constexpr std::size_t kExchangeRecordSize = 251;
inline constexpr std::size_t kExchangeNameWidth = 25;
inline constexpr std::size_t kExchangeBbsWidth = 35;
// Entries read at a time by the merge and the readers (some 63 KiB): the memory they take stays
// that of one block whatever the file's size.
inline constexpr long long kExchangeRecordsPerRead = 256;

// Place codes of the failures reported from here.
enum ExchangeFilePlace : int {
  kPlaceExchangeRead = 2401,
  kPlaceExchangeWrite = 2402,
  kPlaceExchangeJournal = 2403,
  kPlaceTopTenWrite = 2404,
};

namespace exchange_header_fields {
inline constexpr TextField kMonth{22, 2};
inline constexpr TextField kPriorWinnerName{24, 25};
inline constexpr TextField kWriterVersion{49, 5};
inline constexpr DoubleField kPriorWinnerScore{60};
inline constexpr TextField kPriorWinnerBbs{76, 35};
static_assert(kPriorWinnerBbs.end() + 140 == kExchangeRecordSize);
}  // namespace exchange_header_fields

namespace exchange_entry_fields {
inline constexpr TextField kPlayerBbs{0, kExchangeBbsWidth};
inline constexpr TextField kName{35, kExchangeNameWidth};
inline constexpr DoubleField kScore{60};
inline constexpr TextField kGameTag{68, 8};
inline constexpr TextField kScoreDate{76, 5};
inline constexpr TextField kSpare{81, 1};
inline constexpr TextField kLocation{82, 3};
inline constexpr TextField kPlays{85, 5};
inline constexpr TextField kFiller{90, 41};   // blanks on new entries
inline constexpr BytesField kKept{131, 120};  // zero bytes on new entries, else kept as read
static_assert(kKept.end() == kExchangeRecordSize);
}  // namespace exchange_entry_fields

// Record 1. Texts at their full width, padding included.
struct ExchangeHeader {
  std::string Month;
  std::string PriorWinnerName;
  std::string WriterVersion;
  double PriorWinnerScore = 0;
  std::string PriorWinnerBbs;
  // The record as read: the bytes no field above names are written back from it (zero bytes
  // in a header the door creates).
  std::string Kept = std::string(kExchangeRecordSize, '\0');
};

// Records 2 on. Texts at their full width, padding included.
struct ExchangeEntry {
  std::string PlayerBbs;
  std::string Name;
  double Score = 0;
  std::string GameTag;
  std::string ScoreDate;  // MM-DD
  std::string Spare;
  std::string Location;
  std::string Plays;  // right-aligned in 5 when this door wrote it
  std::string Filler = std::string(41, ' ');
  std::string Kept = std::string(120, '\0');

  bool operator==(const ExchangeEntry&) const = default;
};

std::string PackExchangeHeader(const ExchangeHeader& header);
ExchangeHeader UnpackExchangeHeader(std::string_view bytes);
std::string PackExchangeEntry(const ExchangeEntry& entry);
ExchangeEntry UnpackExchangeEntry(std::string_view bytes);

// The header the door writes into a file it creates, WriterVersion set.
ExchangeHeader NewExchangeHeader(std::string_view door_version);

// What names are matched on, at the width each file stores: the first 25 (a player) or 35 (a
// BBS) characters, trailing blanks removed, a-z upper-cased. So a 28-character player name is
// found again by its first 25, and a long BBS name by its first 35.
std::string ExchangeNameKey(std::string_view name);
std::string ExchangeBbsKey(std::string_view bbs_name);
// Whether a stored field of a name's width has the key ExchangeNameKey or ExchangeBbsKey makes of
// it, compared in place: a scan of a long file makes no string per entry.
bool HasExchangeKey(std::string_view field, std::string_view key);

// A score as the exchange counts it: one that is not a finite number, or is beyond the range of
// a 64-bit whole number (another BBS's file may hold anything), counts as 0.
double ExchangeScore(double stored);
// Its whole-number part.
long long WholeExchangeScore(double stored);

// The BBS and door whose players are merged.
struct ExchangeWriter {
  std::string BbsName;  // ConfigBbsName
  std::string DoorName = kDoorName;
  std::string DoorVersion = kDoorVersion;
};

struct MergeCounts {
  int changed = 0;   // existing entries of this BBS written back changed
  int appended = 0;  // new entries
};

// Brings every player of GRAMBLE.USR in dir into GRAMBLE.ISC: a player's entry of this BBS (the
// first of its name) takes a higher local score (with its ScoreDate and this BBS's name as
// configured) and always the local Plays; a player without one gets a new entry at the end. A
// missing file, or one shorter than its header, is created afresh. The file is read a block of
// entries at a time and the merge planned under the read lock, then written under the write lock
// once the file is found unchanged since (planned again otherwise, under the write lock after a few
// tries); entries are written only where their bytes change, and a merge that changes nothing
// writes nothing.
MergeCounts MergeLocalPlayers(const std::filesystem::path& dir, const ExchangeWriter& writer);

// The entry the merge makes for a player that has none.
ExchangeEntry NewLocalEntry(const PlayerRecord& player, const ExchangeWriter& writer);

// The file as it stands, read under a read lock of the whole file a block of entries at a time:
// returns the header (the one the door would create when the file is missing or shorter than a
// record) and calls on_entry with the bytes of each complete entry, in file order; a partial
// record at the end is left out. A missing file stays missing. With change, also the file's
// change count (ExchangeChangeCount) as it was while the entries were read; with stamp, which
// file it was, its size and its times in one number (0 when missing or unknown).
ExchangeHeader ScanExchangeFile(const std::filesystem::path& dir,
                                const std::function<void(std::string_view entry)>& on_entry,
                                std::uint64_t* change = nullptr, std::uint64_t* stamp = nullptr);

// The same, with every entry kept: memory in proportion to the file's size, so the door itself
// reads the file through ScanExchangeFile.
struct ExchangeSnapshot {
  ExchangeHeader header;
  std::string entries;

  std::size_t Count() const { return entries.size() / kExchangeRecordSize; }
  std::string_view Entry(std::size_t i) const {
    return std::string_view(entries).substr(i * kExchangeRecordSize, kExchangeRecordSize);
  }
};
ExchangeSnapshot ReadExchangeFile(const std::filesystem::path& dir);

// The PlayerBbs (35 characters, as stored) of every entry whose name is name, in file order:
// the BBSes a message to that name may go to, from one scan of the file. None when the file is
// missing.
std::vector<std::string> BbsesOfPlayer(const std::filesystem::path& dir, std::string_view name);

// A text from another BBS as it may reach the door's file: cut to the field's width, its
// printable characters only, padded to the width.
std::string CleanText(std::string_view text, std::size_t width);
// An entry from another BBS: every text cleaned, a score that is no number as 0.
ExchangeEntry CleanedEntry(const ExchangeEntry& entry);

// The whole file as a rewrite sees it and leaves it.
struct ExchangeTable {
  ExchangeHeader header;
  std::vector<ExchangeEntry> entries;
};

// The file as it stands, under a read lock of the whole of it; a missing file, or one shorter
// than its header, gives the header the door creates and no entries.
ExchangeTable ReadExchangeTable(const std::filesystem::path& dir);

// Called with the name of each step a rewrite has taken ("isc:journaled", "isc:rewritten"), so
// that a test can stop a program there.
using ExchangeStep = std::function<void(const std::string& name)>;

// Under the whole file's write lock: reads the file as ReadExchangeTable does, lets change make
// the new content and writes in place, through the journal, the records whose bytes differ,
// every write flushed through sync. The order of change's entries is a preference: an entry the
// file holds keeps its place, a changed one goes over the record of its BBS and name, new ones
// fill the places of those gone and then follow at the end, and the file's last entries move
// into places left empty.
void RewriteExchangeFile(const std::filesystem::path& dir,
                         const std::function<ExchangeTable(ExchangeTable)>& change, FileSync& sync,
                         const ExchangeStep& step = {});

// Puts back the old bytes of a rewrite that was stopped, from its journal; true when there was
// one.
bool RecoverExchangeJournal(const std::filesystem::path& dir, FileSync& sync);

}  // namespace gramble
