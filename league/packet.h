// The league's packet: what one BBS sends another in one file carried by the mailer. Fixed
// records as the door's shared files keep them:
//
//   header     160 bytes (layout in packet.cpp); 128 in a packet of the first version, which
//              has no numbering start, confirmation, kind, removals or node file
//   entries    entry_count records of 251 bytes, exchange-file entries as the door writes them
//   messages   message_count records of 1008 bytes: the message's origin (IBBS number and the
//              origin's serial number, which make it unique in the league), the record it was
//              taken from at its origin, then the 991-byte message record
//   removed    removed_count records of 60 bytes: the BBS name (35) and player name (25) of an
//              entry the hub's table no longer holds (only in an answer of changes)
//   top ten    top_ten_length bytes of GRAMBLE.T10 (only from the hub)
//   node file  node_file_length bytes: from the hub its IBBSNODE.HUB; from a node its own line
//              of its node file, so that a hub whose node file does not list it can answer
//
// The header's checksum is the CRC-32 of the whole file with the checksum field taken as zero.
// Nothing in a packet is trusted: the reader checks its length against its counts and its
// checksum, and texts are cleaned before they reach a door's file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/exchange_file.h"
#include "records/message_file.h"

namespace league {

inline constexpr std::size_t kPacketHeaderSize = 160;
inline constexpr std::size_t kFirstPacketHeaderSize = 128;  // of a packet of the first version
inline constexpr std::size_t kPacketEntrySize = 251;
inline constexpr std::size_t kPacketMessageSize = 1008;
inline constexpr std::size_t kPacketRemovedSize = 60;
// The most a packet may hold, so that a damaged count never makes the reader allocate much.
inline constexpr std::size_t kLargestPacket = 64u << 20;
inline constexpr char kPacketExtension[] = ".glp";

// A month as a number: 202606 for June 2026.
using MonthNumber = std::int32_t;
MonthNumber NextMonth(MonthNumber month);
MonthNumber PreviousMonth(MonthNumber month);

struct PacketMessage {
  std::string origin;              // IBBS number of the BBS where the message was written
  std::uint32_t serial = 0;        // the origin's number for it
  std::int32_t origin_record = 0;  // its record at the origin, 0 when it came through the hub
  gramble::MessageRecord record;
};

// What an answer of the hub carries.
enum class AnswerKind : std::int32_t {
  kWhole = 0,    // the league's whole table of the month (and every packet from a node)
  kChanges = 1,  // the entries changed and removed since the revision base
  // The hub does not take the addressee's packets: the reason is in the top-ten text. Numbered
  // 0, outside the hub's numbering.
  kRefusal = 2,
};

// An entry the hub's table no longer holds: BBS and player name, as stored.
struct RemovedEntry {
  std::string bbs;   // 35 characters
  std::string name;  // 25 characters
};

// Records packed as a packet holds them, with their CRC: the hub's answers of one round carry
// the same entries, which are packed and summed once for all of them.
struct PackedRecords {
  std::size_t count = 0;
  std::string bytes;
  std::uint32_t crc = 0;  // Crc32(bytes)
};

struct Packet {
  std::string from;  // IBBS numbers
  std::string to;
  MonthNumber written_month = 0;  // the sender's month when it wrote the packet
  std::int32_t written_day = 0;   // YYYYMMDD
  // A sender's packets are ordered by (start, sequence): start is chosen afresh whenever the
  // sender's state is new (a reinstall, a lost state file), so that its numbering starting again
  // from 1 is newer, not a repeat. 0 in a packet of the first version.
  std::uint32_t start = 0;
  std::uint32_t sequence = 0;  // per sender and addressee, from 1
  // From a node: the hub's answer it last applied (start 0: none), the table revision that
  // answer brought, and whether it asks for the whole table.
  std::uint32_t applied_start = 0;
  std::uint32_t applied_sequence = 0;
  std::uint32_t applied_revision = 0;
  bool asks_whole = false;
  // From the hub: the table's revision as of this answer and, for changes, the revision they
  // are counted from.
  AnswerKind kind = AnswerKind::kWhole;
  std::uint32_t revision = 0;
  std::uint32_t base = 0;
  std::vector<RemovedEntry> removed;
  // From the hub: the league's open month, the prior month's winner.
  MonthNumber league_month = 0;
  std::string prior_winner_name;  // 25 characters
  std::string prior_winner_bbs;   // 35 characters
  double prior_winner_score = 0;
  std::vector<gramble::ExchangeEntry> entries;
  // The entries packed already, written in place of entries when set (a packet read has entries).
  std::shared_ptr<const PackedRecords> packed_entries;
  std::vector<PacketMessage> messages;
  std::string top_ten;
  bool has_top_ten = false;
  std::string node_file;
  bool has_node_file = false;
};

// Whether packet a of a sender comes before packet b of the same sender.
inline bool Older(std::uint32_t a_start, std::uint32_t a_sequence, std::uint32_t b_start,
                  std::uint32_t b_sequence) {
  return a_start != b_start ? a_start < b_start : a_sequence < b_sequence;
}

std::shared_ptr<const PackedRecords> PackEntries(
    const std::vector<gramble::ExchangeEntry>& entries);

inline std::size_t EntryCount(const Packet& packet) {
  return packet.packed_entries ? packet.packed_entries->count : packet.entries.size();
}

std::string PackPacket(const Packet& packet);

// Why a packet was refused, or the packet.
struct PacketRead {
  std::optional<Packet> packet;
  std::string problem;
};
PacketRead ReadPacket(std::string_view bytes);

// The CRC-32 (as zip and PNG use it) of bytes.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);
// The CRC-32 of bytes a followed by bytes b, from the CRC-32 of each and b's length.
std::uint32_t Crc32Combine(std::uint32_t crc_a, std::uint32_t crc_b, std::size_t length_b);

// The name of a packet in the outbound: sender, addressee and sequence number make it unique.
std::string PacketFileName(std::string_view from, std::string_view to, std::uint32_t sequence);

// Whether a mailer may have stored a packet under this name in the inbound, in any letter case:
// NAME.glp, or a packet's own name changed because a file of that name was still there (a
// number added, NAME.glp.1; or the extension's last characters changed, NAME.gl0).
bool IsReceivedPacketName(std::string_view name);
// Whether name begins as a packet's own name does ("gl", two IBBS numbers, a sequence number
// and a dot): one the league would write, whatever a mailer did to its end.
bool HasPacketStem(std::string_view name);

}  // namespace league
