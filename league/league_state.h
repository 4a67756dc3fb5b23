// What the league program keeps between its runs, in the door's directory: per other BBS the
// next sequence number to send and the ones taken from it, when it was last heard from; the
// league's open month, its prior winner and the last monthly winners; at the hub the messages
// waiting to be routed on. The hub's league table (every BBS's entries, by month) is a file
// of its own, as it is large and changes only when packets come in. Both are replaced whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/file_sync.h"
#include "league/packet.h"
#include "records/exchange_file.h"

namespace league {

// The league program's own files, in the door's directory (its log by default too).
inline constexpr char kStateFileName[] = "GRAMBLE.LEAGUE.DAT";
inline constexpr char kTableFileName[] = "GRAMBLE.LEAGUE.TBL";
// Locked by every run, so that one runs at a time; never written.
inline constexpr char kRunLockName[] = "GRAMBLE.LEAGUE.LCK";
inline constexpr char kLogName[] = "GRAMBLE.LEAGUE.LOG";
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

  bool Taken(std::uint32_t sequence) const;
  void Take(std::uint32_t sequence);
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
  MonthNumber open_month = 0;     // the league's month; 0 before the first exchange
  std::uint32_t next_serial = 1;  // for this BBS's messages that leave it
  std::vector<PeerState> peers;
  std::vector<Winner> winners;  // oldest first, the last kWinnersKept
  std::vector<QueuedMessage> queue;
  Winner prior;  // month 0: none yet

  PeerState& Peer(const std::string& ibbs);
};

struct TableEntry {
  MonthNumber month = 0;
  gramble::ExchangeEntry entry;
};

// A missing file is a fresh state; a damaged one is nullopt (never started afresh silently,
// which could send messages twice).
std::optional<LeagueState> LoadState(const std::string& door_dir);
// Both replaced whole, flushed through sync.
void SaveState(const std::string& door_dir, const LeagueState& state, gramble::FileSync& sync);
std::optional<std::vector<TableEntry>> LoadTable(const std::string& door_dir);
void SaveTable(const std::string& door_dir, const std::vector<TableEntry>& table,
               gramble::FileSync& sync);

}  // namespace league
