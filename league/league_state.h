// What the league program keeps between its runs, in the door's directory: per other BBS the
// next sequence number to send and the ones taken from it, when it was last heard from; the
// league's open month, its prior winner and the last monthly winners; at the hub the messages
// waiting to be routed on. The hub's league table (every BBS's entries, by month) is a file
// of its own, as it is large and changes only when packets come in. The state is replaced
// whole; the table is replaced whole now and then, and between times a round adds to it a
// batch of the entries it changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/file_sync.h"
#include "base/local_time.h"
#include "league/packet.h"
#include "records/exchange_file.h"

namespace league {

// The league program's own files, in the door's directory (its log by default too).
inline constexpr char kStateFileName[] = "GRAMBLE.LEAGUE.DAT";
inline constexpr char kTableFileName[] = "GRAMBLE.LEAGUE.TBL";
// Locked by every run, so that one runs at a time; never written.
inline constexpr char kRunLockName[] = "GRAMBLE.LEAGUE.LCK";
inline constexpr char kLogName[] = "GRAMBLE.LEAGUE.LOG";
// At a node the hub refuses: the hub's reason, until the hub takes its packets.
inline constexpr char kRefusedName[] = "GRAMBLE.LEAGUE.REFUSED";
// Sequence numbers taken out of order that are remembered one by one.
inline constexpr std::size_t kOutOfOrderKept = 8;
inline constexpr std::size_t kWinnersKept = 12;

struct PeerState {
  std::string ibbs;
  std::uint32_t next_out = 1;              // the sequence number of the next packet to it
  std::uint32_t taken_below = 1;           // every number below this one has been taken from it
  std::vector<std::uint32_t> taken_above;  // and these, above it
  std::int32_t heard_day = 0;              // YYYYMMDD of its last packet taken, 0 never
  std::int32_t heard_time = 0;             // HHMMSS
  // Its numbering start the numbers above count in, and the newest number taken in it (0:
  // none); the start before, and the newest taken in that one.
  std::uint32_t start = 0;
  std::uint32_t newest = 0;
  std::uint32_t previous_start = 0;
  std::uint32_t previous_newest = 0;
  std::uint32_t previous_below = 1;  // every number below this one was taken in that start
  // At the hub, of a node: the answer it last said it applied (the hub's start, the table's
  // revision and month it brought), and whether it asked for the whole table.
  std::uint32_t confirmed_start = 0;
  std::uint32_t confirmed_revision = 0;
  MonthNumber confirmed_month = 0;
  bool asks_whole = false;
  // At a node, of the hub: the answer last applied (start 0: none), and whether the next packet
  // asks for the whole table (an answer of changes could not be applied).
  std::uint32_t applied_start = 0;
  std::uint32_t applied_sequence = 0;
  std::uint32_t applied_revision = 0;
  MonthNumber applied_month = 0;
  bool wants_whole = false;
  // What the last packet to it said: the answer it confirmed (the hub's start and the revision
  // that answer brought), and a checksum of its entries and month, so that a node sends only
  // when something changed.
  std::uint32_t sent_applied_start = 0;
  std::uint32_t sent_applied_revision = 0;
  std::uint32_t sent_entries = 0;

  bool Taken(std::uint32_t sequence) const;
  void Take(std::uint32_t sequence);
  // Its numbering starts again at start: what was taken is counted in the start before.
  void StartAgain(std::uint32_t start);
};

struct Winner {
  MonthNumber month = 0;
  std::string name;  // 25 characters
  std::string bbs;   // 35 characters
  double score = 0;
};

struct QueuedMessage {
  std::string to;  // IBBS number of the BBS it goes to
  PacketMessage message;
};

struct LeagueState {
  // This BBS's numbering start, chosen when the state is new (NewStart).
  std::uint32_t start = 0;
  MonthNumber open_month = 0;     // the league's month; 0 before the first exchange
  std::uint32_t next_serial = 1;  // for this BBS's messages that leave it
  // At the hub: the table's revision (raised by every round that changes it), and the revision
  // at which the top ten last changed, with its checksum.
  std::uint32_t revision = 0;
  std::uint32_t top_ten_revision = 0;
  std::uint32_t top_ten_crc = 0;
  // At the hub: the revision at which its node file last changed, with its checksum.
  std::uint32_t node_file_revision = 0;
  std::uint32_t node_file_crc = 0;
  // When the last receive or send ran: YYYYMMDD and HHMMSS, 0 never.
  std::int32_t last_run_day = 0;
  std::int32_t last_run_time = 0;
  std::vector<PeerState> peers;
  std::vector<Winner> winners;  // oldest first, the last kWinnersKept
  std::vector<QueuedMessage> queue;
  Winner prior;  // month 0: none yet

  PeerState& Peer(const std::string& ibbs);
  // The peer's state as it stands; a fresh one's when it has none.
  PeerState PeerOf(const std::string& ibbs) const;
};

struct TableEntry {
  MonthNumber month = 0;
  gramble::ExchangeEntry entry;
  std::uint32_t changed = 0;  // the table's revision that last changed it
  bool removed = false;       // gone from the table: kept until every node has been told
};

// A numbering start for a new state: the seconds from 2000 to now, so that a start chosen
// later is larger.
std::uint32_t NewStart(const gramble::LocalTime& now);

// A missing file is a fresh state; a damaged one is nullopt (never started afresh silently,
// which could send messages twice).
std::optional<LeagueState> LoadState(const std::string& door_dir);
// Both replaced whole, flushed through sync.
void SaveState(const std::string& door_dir, const LeagueState& state, gramble::FileSync& sync);
// The hub's table as its file holds it, and how much of the file that is.
struct LoadedTable {
  std::vector<TableEntry> entries;
  // Where the changes a round logs go (an incomplete batch a stopped run left is written over);
  // 0 when the file is missing or of an older version, which is saved whole.
  std::uint64_t end = 0;
  std::size_t logged = 0;  // entries in the changes logged since it was saved whole
};
// A missing file is an empty table; a damaged one nullopt.
std::optional<LoadedTable> LoadTable(const std::string& door_dir);
// The whole table in place of the file, its log of changes gone.
void SaveTable(const std::string& door_dir, const std::vector<TableEntry>& table,
               gramble::FileSync& sync);
// The entries of table at places (a place one past the end of what was loaded adds it) logged
// after the file loaded holds, in one batch flushed through sync: a round writes what it changed.
void LogTableChanges(const std::string& door_dir, const LoadedTable& loaded,
                     const std::vector<TableEntry>& table, const std::vector<std::size_t>& places,
                     gramble::FileSync& sync);

}  // namespace league
