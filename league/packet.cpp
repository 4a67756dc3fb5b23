/*
 * Turns a Packet into the bytes of one file and back, and tells by its name whether a file can be
 * such a packet. The field offsets below serve both directions: PackPacket writes the header with
 * a zero checksum, appends the sections in a fixed order and fills in the checksum last, while
 * ReadPacket checks size, magic, version, counts and checksum before it unpacks the sections in
 * that same order. Entries packed beforehand by PackEntries bring their own CRC, which
 * Crc32Combine joins to the header's without reading their bytes again. The name functions at the
 * end accept what PacketFileName makes and the forms a mailer may turn it into.
 */
#include "league/packet.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "base/fixed_record.h"

namespace league {
namespace {

using gramble::DoubleField;
using gramble::Int32Field;
using gramble::RecordReader;
using gramble::RecordWriter;
using gramble::TextField;

constexpr std::string_view kMagic = "GRLEAGUE";
// Both versions are read, but only kVersion is written.
constexpr std::int32_t kFirstVersion = 1;
constexpr std::int32_t kVersion = 2;

namespace header {
// Offsets count from the start of the file and are the format itself, so moving one makes packets
// already written unreadable. Bytes 18 and 19 belong to no field and stay zero.
constexpr TextField kMagicField{0, 8};
constexpr Int32Field kVersionField{8};
constexpr TextField kFrom{12, 3};
constexpr TextField kTo{15, 3};
constexpr Int32Field kWrittenMonth{20};
constexpr Int32Field kWrittenDay{24};
constexpr Int32Field kSequence{28};
constexpr Int32Field kEntryCount{32};
constexpr Int32Field kMessageCount{36};
constexpr Int32Field kTopTenLength{40};  // -1: none
constexpr Int32Field kLeagueMonth{44};
constexpr TextField kPriorWinnerName{48, 25};
constexpr TextField kPriorWinnerBbs{73, 35};
constexpr DoubleField kPriorWinnerScore{108};
constexpr Int32Field kStart{116};
constexpr Int32Field kKind{120};
// Lies within the first 128 bytes, at the same place in both versions, so that ChecksumOf needs no
// version.
constexpr Int32Field kChecksum{124};
static_assert(kChecksum.end() == kFirstPacketHeaderSize);
// From the second version on.
constexpr Int32Field kAppliedStart{128};
constexpr Int32Field kAppliedSequence{132};
constexpr Int32Field kAppliedRevision{136};
constexpr Int32Field kRevision{140};
constexpr Int32Field kBase{144};
constexpr Int32Field kRemovedCount{148};
constexpr Int32Field kNodeFileLength{152};  // -1: none
constexpr Int32Field kFlags{156};           // 1: asks for the whole table
static_assert(kFlags.end() == kPacketHeaderSize);
}  // namespace header

namespace removed {
constexpr TextField kBbs{0, 35};
constexpr TextField kName{35, 25};
static_assert(kName.end() == kPacketRemovedSize);
}  // namespace removed

namespace message {
constexpr TextField kOrigin{0, 3};
constexpr Int32Field kSerial{4};
constexpr Int32Field kOriginRecord{8};
// The fields above end at byte 12; bytes 12 to 15 stay zero. The record need not fill the rest of
// the item, only fit in it.
constexpr std::size_t kRecordAt = 16;
static_assert(kRecordAt + gramble::kMessageRecordSize <= kPacketMessageSize);
}  // namespace message

// Eight tables, so that the CRC takes eight bytes a step: table[k][n] is the CRC of byte n
// followed by k zero bytes. Hub answers carry the whole league, and a byte a step made the CRC
// a large part of a hub's run.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
// Evaluated while compiling, since kCrcTables is constexpr: a run pays nothing for building the
// tables.
constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  // Each table moves the one before it on by one more zero byte, so k must go upwards from the
  // finished t[0].
  for (std::size_t k = 1; k < t.size(); ++k) {
    for (std::uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  }
  return t;
}
constexpr CrcTables kCrcTables = MakeCrcTables();

// Four bytes as a little-endian number, whatever the machine's byte order.
std::uint32_t Little32(const unsigned char* p) {
  // Each byte is widened to unsigned before its shift; as an int, a byte of 0x80 or more shifted
  // by 24 would reach the sign bit. The bytes 01 02 03 04 give 0x04030201.
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// The header is taken with its checksum field as zero.
std::uint32_t ChecksumOf(std::string_view bytes) {
  // Only the header is copied to blank the field; the rest is summed in place, carried on from the
  // header's CRC. The caller must have checked that there are at least 128 bytes, as substr throws
  // past the end.
  std::string head(bytes.substr(0, kFirstPacketHeaderSize));
  RecordWriter(head).Put(header::kChecksum, 0);
  return Crc32(bytes.substr(kFirstPacketHeaderSize), Crc32(head));
}

// Keeps all 32 bits for the signed fields of the header: 0xFFFFFFFF is stored as -1, and the cast
// back in ReadPacket gives 0xFFFFFFFF again.
std::int32_t Signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }

}  // namespace

// Both expect 01 to 12 in the last two digits. At the turn of the year 202612 goes to 202701, and
// PreviousMonth takes 202701 back to 202612; other months just move by one.
MonthNumber NextMonth(MonthNumber m) { return m % 100 == 12 ? (m / 100 + 1) * 100 + 1 : m + 1; }
MonthNumber PreviousMonth(MonthNumber m) { return m % 100 == 1 ? (m / 100 - 1) * 100 + 12 : m - 1; }

// crc is the finished CRC of the bytes before these, not a raw register: inverting it undoes the
// last step of the earlier call, so Crc32(b, Crc32(a)) is the CRC of a followed by b. The default
// 0 starts a new sum.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
  const auto& t = kCrcTables;
  crc = ~crc;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  for (; left >= 8; left -= 8, p += 8) {
    // The running CRC only reaches the first four bytes. The first byte of the eight has seven
    // after it and so goes through t[7], the last has none and goes through t[0].
    const std::uint32_t low = crc ^ Little32(p);
    const std::uint32_t high = Little32(p + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^
          t[0][high >> 24];
  }
  // The last 0 to 7 bytes go one at a time, with the same result as if all had.
  for (; left > 0; --left, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

namespace {

// a·b modulo the CRC's polynomial, in the CRC's reflected bit order (bit 31 is x⁰).
std::uint32_t MultiplyModP(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  // Takes a's terms from x⁰ (bit 31) up to x³¹ (bit 0) and adds b, multiplied by x once more at
  // each step, wherever a has the term. Shifting right multiplies by x; a bit that falls off the
  // low end is x³², which the XOR with the polynomial reduces.
  for (std::uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
    if (a & bit) product ^= b;
    b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
  }
  return product;
}

}  // namespace

// The CRC of a then b is a's CRC moved on past b's length in zero bytes (a multiplication by
// x to the power of b's bits), taken with b's: the conditioning of the two cancels out.
std::uint32_t Crc32Combine(std::uint32_t crc_a, std::uint32_t crc_b, std::size_t length_b) {
  std::uint32_t power = 1u << 31;   // x⁰
  std::uint32_t square = 1u << 23;  // x⁸, one byte
  // Squares and multiplies, so the steps grow with the number of bits in length_b, not with
  // length_b. A length of 5 (binary 101) takes x⁸ and x³², together x⁴⁰, the 40 bits of five
  // bytes. A length of 0 leaves x⁰, and with an empty b's CRC of 0 the result is crc_a.
  for (std::size_t n = length_b; n != 0; n >>= 1) {
    if (n & 1) power = MultiplyModP(power, square);
    square = MultiplyModP(square, square);
  }
  return MultiplyModP(power, crc_a) ^ crc_b;
}

std::shared_ptr<const PackedRecords> PackEntries(
    const std::vector<gramble::ExchangeEntry>& entries) {
  auto packed = std::make_shared<PackedRecords>();
  packed->count = entries.size();
  packed->bytes.reserve(entries.size() * kPacketEntrySize);
  // Each packed entry has to be kPacketEntrySize bytes long: ReadPacket cuts the section at that
  // step and refuses a file whose length does not fit the count.
  for (const gramble::ExchangeEntry& e : entries) packed->bytes += gramble::PackExchangeEntry(e);
  packed->crc = Crc32(packed->bytes);
  return packed;
}

std::string PackPacket(const Packet& p) {
  std::string bytes(kPacketHeaderSize, '\0');
  RecordWriter out(bytes);
  out.Put(header::kMagicField, kMagic);
  out.Put(header::kVersionField, kVersion);
  out.Put(header::kFrom, p.from);
  out.Put(header::kTo, p.to);
  out.Put(header::kWrittenMonth, p.written_month);
  out.Put(header::kWrittenDay, p.written_day);
  out.Put(header::kSequence, static_cast<std::int32_t>(p.sequence));
  // EntryCount looks at packed_entries first, as the writing of the entries below does, so the
  // count matches what is written even if p.entries holds something else.
  out.Put(header::kEntryCount, static_cast<std::int32_t>(EntryCount(p)));
  out.Put(header::kMessageCount, static_cast<std::int32_t>(p.messages.size()));
  // -1 and 0 differ: 0 is a top ten that is there but empty, and the reader sets has_top_ten for
  // it. The node file's length works the same way.
  out.Put(header::kTopTenLength, p.has_top_ten ? static_cast<std::int32_t>(p.top_ten.size()) : -1);
  out.Put(header::kLeagueMonth, p.league_month);
  out.Put(header::kPriorWinnerName, p.prior_winner_name);
  out.Put(header::kPriorWinnerBbs, p.prior_winner_bbs);
  out.Put(header::kPriorWinnerScore, p.prior_winner_score);
  out.Put(header::kStart, Signed(p.start));
  out.Put(header::kKind, static_cast<std::int32_t>(p.kind));
  out.Put(header::kAppliedStart, Signed(p.applied_start));
  out.Put(header::kAppliedSequence, Signed(p.applied_sequence));
  out.Put(header::kAppliedRevision, Signed(p.applied_revision));
  out.Put(header::kRevision, Signed(p.revision));
  out.Put(header::kBase, Signed(p.base));
  out.Put(header::kRemovedCount, static_cast<std::int32_t>(p.removed.size()));
  out.Put(header::kNodeFileLength,
          p.has_node_file ? static_cast<std::int32_t>(p.node_file.size()) : -1);
  out.Put(header::kFlags, p.asks_whole ? 1 : 0);
  bytes.reserve(kPacketHeaderSize + EntryCount(p) * kPacketEntrySize +
                p.messages.size() * kPacketMessageSize + p.removed.size() * kPacketRemovedSize +
                p.top_ten.size() + p.node_file.size());
  // The checksum is taken as the bytes are added, its own field still zero.
  std::uint32_t crc = Crc32(bytes);
  if (p.packed_entries) {
    bytes += p.packed_entries->bytes;
    // The shared bytes are copied but not summed again; their stored CRC must therefore belong to
    // exactly these bytes.
    crc = Crc32Combine(crc, p.packed_entries->crc, p.packed_entries->bytes.size());
  } else {
    for (const gramble::ExchangeEntry& e : p.entries) bytes += gramble::PackExchangeEntry(e);
    crc = Crc32(std::string_view(bytes).substr(kPacketHeaderSize), crc);
  }
  // The checksum covers everything up to here already. What follows is added in one pass once all
  // of it is in place.
  const std::size_t after_entries = bytes.size();
  for (const PacketMessage& m : p.messages) {
    // Zeroed first, so that the bytes no field covers are the same in every packet.
    std::string item(kPacketMessageSize, '\0');
    RecordWriter w(item);
    w.Put(message::kOrigin, m.origin);
    w.Put(message::kSerial, static_cast<std::int32_t>(m.serial));
    w.Put(message::kOriginRecord, m.origin_record);
    // copy takes at most kMessageRecordSize bytes and adds no terminator, so it stays within the
    // item, as the assertion beside kRecordAt ensures.
    gramble::PackMessageRecord(m.record).copy(item.data() + message::kRecordAt,
                                              gramble::kMessageRecordSize);
    bytes += item;
  }
  for (const RemovedEntry& r : p.removed) {
    std::string item(kPacketRemovedSize, ' ');
    RecordWriter w(item);
    w.Put(removed::kBbs, r.bbs);
    w.Put(removed::kName, r.name);
    bytes += item;
  }
  if (p.has_top_ten) bytes += p.top_ten;
  if (p.has_node_file) bytes += p.node_file;
  crc = Crc32(std::string_view(bytes).substr(after_entries), crc);
  // Has to come last: the sum was taken with this field zero, which is how ChecksumOf takes it
  // when the packet is read.
  RecordWriter(std::span<char>(bytes.data(), kPacketHeaderSize))
      .Put(header::kChecksum, static_cast<std::int32_t>(crc));
  return bytes;
}

// A refusal returns no packet and the reason in problem. Every check stands before the first
// section is unpacked, so the loops below can cut their pieces without looking at the length
// again.
PacketRead ReadPacket(std::string_view bytes) {
  const auto refuse = [](std::string why) { return PacketRead{std::nullopt, std::move(why)}; };
  if (bytes.size() < kFirstPacketHeaderSize) return refuse("shorter than a packet header");
  if (bytes.size() > kLargestPacket) return refuse("longer than any packet");
  // Sees only the 128 bytes that both versions have, as the version is not known yet.
  const RecordReader first(bytes.substr(0, kFirstPacketHeaderSize));
  if (first.Get(header::kMagicField) != kMagic) return refuse("not a league packet");
  const std::int32_t version = first.Get(header::kVersionField);
  if (version != kVersion && version != kFirstVersion) return refuse("a packet version not known");
  const std::size_t header_size =
      version == kFirstVersion ? kFirstPacketHeaderSize : kPacketHeaderSize;
  // Catches a packet of the second version cut off between 128 and 159 bytes, which the first
  // check lets through.
  if (bytes.size() < header_size) return refuse("shorter than a packet header");
  // A packet of the first version is read as one of today's with the new fields zero.
  std::string head(bytes.substr(0, header_size));
  head.resize(kPacketHeaderSize, '\0');
  // A zero here would mean a node file that is present but empty; -1 says there is none.
  if (version == kFirstVersion) RecordWriter(head).Put(header::kNodeFileLength, -1);
  const RecordReader in(head);
  const std::int32_t entries = in.Get(header::kEntryCount);
  const std::int32_t messages = in.Get(header::kMessageCount);
  const std::int32_t top_ten = in.Get(header::kTopTenLength);
  const std::int32_t removals = in.Get(header::kRemovedCount);
  const std::int32_t node_file = in.Get(header::kNodeFileLength);
  // Has to precede the casts below, where a negative count would turn into a huge one. Only the
  // two lengths may be -1.
  if (entries < 0 || messages < 0 || top_ten < -1 || removals < 0 || node_file < -1)
    return refuse("a negative count");
  // In 64 bits, so that no count can wrap the sum.
  const std::uint64_t expected =
      header_size + std::uint64_t(entries) * kPacketEntrySize +
      std::uint64_t(messages) * kPacketMessageSize + std::uint64_t(removals) * kPacketRemovedSize +
      std::uint64_t(top_ten < 0 ? 0 : top_ten) + std::uint64_t(node_file < 0 ? 0 : node_file);
  // Bytes left over are refused as well as missing ones. One entry and one message with nothing
  // else must make 160 + 251 + 1008 = 1419 bytes.
  if (expected != bytes.size()) return refuse("its length does not match its counts");
  // Taken over the bytes as they came, not over head, which was lengthened and changed for a
  // first-version packet.
  if (static_cast<std::uint32_t>(in.Get(header::kChecksum)) != ChecksumOf(bytes)) {
    return refuse("its checksum does not match");
  }
  Packet p;
  p.from = in.Get(header::kFrom);
  p.to = in.Get(header::kTo);
  p.written_month = in.Get(header::kWrittenMonth);
  p.written_day = in.Get(header::kWrittenDay);
  p.sequence = static_cast<std::uint32_t>(in.Get(header::kSequence));
  p.league_month = in.Get(header::kLeagueMonth);
  p.prior_winner_name = in.Get(header::kPriorWinnerName);
  p.prior_winner_bbs = in.Get(header::kPriorWinnerBbs);
  p.prior_winner_score = in.Get(header::kPriorWinnerScore);
  p.start = static_cast<std::uint32_t>(in.Get(header::kStart));
  const std::int32_t kind = in.Get(header::kKind);
  // A number that is neither of the other two kinds is read as kWhole rather than refused.
  p.kind = kind == static_cast<std::int32_t>(AnswerKind::kChanges)   ? AnswerKind::kChanges
           : kind == static_cast<std::int32_t>(AnswerKind::kRefusal) ? AnswerKind::kRefusal
                                                                     : AnswerKind::kWhole;
  p.applied_start = static_cast<std::uint32_t>(in.Get(header::kAppliedStart));
  p.applied_sequence = static_cast<std::uint32_t>(in.Get(header::kAppliedSequence));
  p.applied_revision = static_cast<std::uint32_t>(in.Get(header::kAppliedRevision));
  p.revision = static_cast<std::uint32_t>(in.Get(header::kRevision));
  p.base = static_cast<std::uint32_t>(in.Get(header::kBase));
  // Only the lowest bit is looked at; other bits do not affect the reading.
  p.asks_whole = (in.Get(header::kFlags) & 1) != 0;
  // Starts after the header as it is in the file, 128 or 160 bytes, though head is always 160.
  // From here at moves through the sections in the order PackPacket wrote them.
  std::size_t at = header_size;
  // The length check has bounded the count by the size of the file, so this cannot reserve for
  // entries that are not there.
  p.entries.reserve(static_cast<std::size_t>(entries));
  for (std::int32_t i = 0; i < entries; ++i, at += kPacketEntrySize) {
    p.entries.push_back(gramble::UnpackExchangeEntry(bytes.substr(at, kPacketEntrySize)));
  }
  for (std::int32_t i = 0; i < messages; ++i, at += kPacketMessageSize) {
    const std::string_view item = bytes.substr(at, kPacketMessageSize);
    const RecordReader m(item);
    p.messages.push_back({m.Get(message::kOrigin),
                          static_cast<std::uint32_t>(m.Get(message::kSerial)),
                          m.Get(message::kOriginRecord),
                          gramble::UnpackMessageRecord(
                              item.substr(message::kRecordAt, gramble::kMessageRecordSize))});
  }
  for (std::int32_t i = 0; i < removals; ++i, at += kPacketRemovedSize) {
    const RecordReader r(bytes.substr(at, kPacketRemovedSize));
    p.removed.push_back({r.Get(removed::kBbs), r.Get(removed::kName)});
  }
  if (top_ten >= 0) {
    p.has_top_ten = true;
    p.top_ten = std::string(bytes.substr(at, static_cast<std::size_t>(top_ten)));
    at += static_cast<std::size_t>(top_ten);
  }
  // The last section, so at is not moved on; it ends where the file does.
  if (node_file >= 0) {
    p.has_node_file = true;
    p.node_file = std::string(bytes.substr(at, static_cast<std::size_t>(node_file)));
  }
  return {std::move(p), ""};
}

// From 001 to 002 with sequence 26 the name is gl0010020000001a.glp. The number is padded to eight
// digits, the most a 32-bit value needs, and HasPacketStem counts on that width and on IBBS
// numbers of three characters.
std::string PacketFileName(std::string_view from, std::string_view to, std::uint32_t sequence) {
  char number[16];
  std::snprintf(number, sizeof number, "%08x", sequence);
  return "gl" + std::string(from) + std::string(to) + number + kPacketExtension;
}

namespace {

// The cast matters here and below: the character functions are undefined for a negative char,
// which a name with bytes above 127 can hold.
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsDigits(std::string_view text) {
  // all_of is true for an empty text, so a name that ends in a dot needs the first test.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}
// Only text is folded; lower must be in lower case already.
bool Lower(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// "gl", from and to (three letters or digits each), the sequence number in hexadecimal.
constexpr std::size_t kStemLength = 2 + 3 + 3 + 8;

}  // namespace

bool HasPacketStem(std::string_view name) {
  // The length is tested first, so that name[kStemLength] exists. The dot has to be at position
  // 16, directly after the sequence number.
  if (name.size() <= kStemLength || name[kStemLength] != '.' || !Lower(name.substr(0, 2), "gl"))
    return false;
  return std::all_of(name.begin() + 2, name.begin() + 8, IsAlnum) &&
         std::all_of(name.begin() + 8, name.begin() + kStemLength, IsHex);
}

bool IsReceivedPacketName(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  // A number added after a dot, as many times as the mailer needed.
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0 && IsDigits(name.substr(dot + 1))) {
    // Each call takes off one number, so x.glp.1.2 is tried as x.glp.1 and then as x.glp. The name
    // gets shorter each time, which ends the recursion.
    const std::string_view before = name.substr(0, dot);
    if (IsReceivedPacketName(before)) return true;
  }
  if (name.size() > 4 && Lower(name.substr(name.size() - 4), kPacketExtension)) return true;
  // The extension's last characters changed: only on a name the league itself gives.
  if (!HasPacketStem(name) || name.size() != kStemLength + 4) return false;
  const std::string_view extension = name.substr(kStemLength + 1);
  // The first letter must still be g and the other two may be any letters or digits:
  // gl0010020000001a.gl0 is accepted, notes.gl0 is not, having no packet's stem.
  return std::tolower(static_cast<unsigned char>(extension[0])) == 'g' &&
         std::all_of(extension.begin(), extension.end(), IsAlnum);
}

}  // namespace league
