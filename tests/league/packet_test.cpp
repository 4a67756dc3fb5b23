// The packet: what is written is read back; every truncation and every flipped byte is refused;
// and at a run, a packet that fails, is addressed elsewhere or comes from a BBS the node file
// does not list goes to bad/ with a log line, a repeat is dropped, and none changes the door's
// files.
#include <gtest/gtest.h>

#include "league/packet.h"
#include "league/top_ten.h"
#include "records/message_file.h"
#include "tests/league/league_world.h"

namespace league::testing {
namespace {

// Gives values to the header fields and one item to each list, so that a field lost in writing or
// reading shows up as a difference. Callers that need a smaller packet take this one and clear
// parts of it.
Packet Sample() {
  Packet p;
  p.from = "002";
  p.to = "001";
  p.written_month = 202606;
  p.written_day = 20260610;
  p.sequence = 7;
  p.league_month = 202606;
  // Padded by hand to the full width, 5 + 20 = 25 characters here and 6 + 29 = 35 for the BBS
  // below, because these two strings are compared after reading without trimming.
  p.prior_winner_name = std::string("ALICE") + std::string(20, ' ');
  p.prior_winner_bbs = std::string("NODE A") + std::string(29, ' ');
  p.prior_winner_score = 1234;
  gramble::ExchangeEntry e;
  e.PlayerBbs = "Node A";
  e.Name = "ALICE";
  e.Score = 900;
  e.ScoreDate = "06-10";
  p.entries = {e};
  gramble::MessageRecord m;
  m.ToName = "BOB";
  m.ToBbs = "NODE B";
  m.Text[0] = "HI";
  p.messages = {{"002", 5, 3, m}};
  p.has_top_ten = true;
  // Holds an escape sequence on purpose: packing and reading carry the screen byte for byte, and
  // control bytes are dropped only when it is shown.
  p.top_ten = "\x1b[2JTOP TEN\r\n";
  p.start = 900;
  p.kind = AnswerKind::kChanges;
  p.applied_start = 800;
  p.applied_sequence = 4;
  p.applied_revision = 12;
  p.revision = 15;
  p.base = 12;
  p.asks_whole = true;
  p.removed = {{"NODE B", "GONE"}};
  p.has_node_file = true;
  p.node_file = "001 NY  HUB BBS\r\n";
  return p;
}

TEST(PacketTest, WhatIsWrittenIsReadBack) {
  const PacketRead read = ReadPacket(PackPacket(Sample()));
  // An ASSERT, since the next line dereferences the packet; on a refusal the reader's own reason
  // is printed instead.
  ASSERT_TRUE(read.packet) << read.problem;
  const Packet& p = *read.packet;
  const Packet s = Sample();
  EXPECT_EQ(p.from, s.from);
  EXPECT_EQ(p.to, s.to);
  EXPECT_EQ(p.written_month, s.written_month);
  EXPECT_EQ(p.written_day, s.written_day);
  EXPECT_EQ(p.sequence, s.sequence);
  EXPECT_EQ(p.league_month, s.league_month);
  EXPECT_EQ(p.prior_winner_name, s.prior_winner_name);
  EXPECT_EQ(p.prior_winner_bbs, s.prior_winner_bbs);
  EXPECT_EQ(p.prior_winner_score, s.prior_winner_score);
  ASSERT_EQ(p.entries.size(), 1u);
  // Entries are compared in packed form, which covers the whole record in one step and makes a
  // name given as "ALICE" equal to one read back with trailing blanks. The message record below is
  // compared the same way.
  EXPECT_EQ(gramble::PackExchangeEntry(p.entries[0]), gramble::PackExchangeEntry(s.entries[0]));
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].origin, "002");
  EXPECT_EQ(p.messages[0].serial, 5u);
  EXPECT_EQ(p.messages[0].origin_record, 3);
  EXPECT_EQ(gramble::PackMessageRecord(p.messages[0].record),
            gramble::PackMessageRecord(s.messages[0].record));
  EXPECT_TRUE(p.has_top_ten);
  EXPECT_EQ(p.top_ten, s.top_ten);
  EXPECT_EQ(p.start, s.start);
  EXPECT_EQ(p.kind, s.kind);
  EXPECT_EQ(p.applied_start, s.applied_start);
  EXPECT_EQ(p.applied_sequence, s.applied_sequence);
  EXPECT_EQ(p.applied_revision, s.applied_revision);
  EXPECT_EQ(p.revision, s.revision);
  EXPECT_EQ(p.base, s.base);
  EXPECT_TRUE(p.asks_whole);
  ASSERT_EQ(p.removed.size(), 1u);
  EXPECT_EQ(gramble::TrimTrailingBlanks(p.removed[0].name), "GONE");
  EXPECT_EQ(p.node_file, s.node_file);
}

// Entries packed once for many packets make the same bytes as each packet packing its own, with
// every header field, message, removal, top ten and node file around them.
TEST(PacketTest, EntriesPackedOnceMakeTheSamePacket) {
  // Builds each packet twice, once from the entries list and once from bytes packed beforehand,
  // and asks for identical output. Two entries with different names and scores, one of them
  // fractional, would expose a wrong order or a wrong record length.
  Packet own = Sample();
  gramble::ExchangeEntry second = own.entries[0];
  second.Name = "BOB";
  second.Score = 12.5;
  own.entries.push_back(second);
  for (const bool with_messages : {true, false}) {
    SCOPED_TRACE(with_messages ? "with a message" : "without");
    // Clears the messages of the outer packet for good, so the pass with messages has to come
    // first.
    if (!with_messages) own.messages.clear();
    Packet shared = own;
    shared.packed_entries = PackEntries(own.entries);
    // With the list empty, the two entries can come only from the packed bytes, and the count of 2
    // below must be taken from them too.
    shared.entries.clear();
    EXPECT_EQ(EntryCount(shared), 2u);
    const std::string bytes = PackPacket(shared);
    EXPECT_EQ(bytes, PackPacket(own));
    EXPECT_TRUE(ReadPacket(bytes).packet);
  }
  // Zero entries can be given as an empty list or as the packed form of one; both must make the
  // same bytes.
  Packet none = Sample();
  none.entries.clear();
  Packet packed_none = none;
  packed_none.packed_entries = PackEntries({});
  EXPECT_EQ(PackPacket(packed_none), PackPacket(none));
}

// A packet of the first version (a 128-byte header, no numbering start, confirmation or kind)
// is still read, as a whole table with its new fields zero.
TEST(PacketTest, APacketOfTheFirstVersionIsStillRead) {
  Packet s = Sample();  // with nothing the first version had no room for
  s.removed.clear();
  s.has_node_file = false;
  s.node_file.clear();
  const std::string today = PackPacket(s);
  // Cuts out the header bytes between the old size and today's and keeps the body as it is. What
  // is left in the old header still has today's values, so the fields below are patched in place.
  std::string first = today.substr(0, kFirstPacketHeaderSize) + today.substr(kPacketHeaderSize);
  // Writes straight into the string's own bytes; the span stops at the old header's end, so the
  // body is out of its reach.
  gramble::RecordWriter head(std::span<char>(first.data(), kFirstPacketHeaderSize));
  head.Put(gramble::Int32Field{8}, 1);    // the version
  head.Put(gramble::Int32Field{116}, 0);  // bytes the first version left zero
  head.Put(gramble::Int32Field{120}, 0);
  head.Put(gramble::Int32Field{124}, 0);  // the checksum, taken as zero
  // The inner call runs over the header and its result seeds the outer call over the body, which
  // gives one checksum of the whole packet. It has to follow the other patches, with the
  // checksum's own field still zero.
  const std::uint32_t crc = Crc32(std::string_view(first).substr(kFirstPacketHeaderSize),
                                  Crc32(std::string_view(first).substr(0, kFirstPacketHeaderSize)));
  head.Put(gramble::Int32Field{124}, static_cast<std::int32_t>(crc));

  const PacketRead read = ReadPacket(first);
  ASSERT_TRUE(read.packet) << read.problem;
  // The sample had start 900 and kind kChanges; neither survives in the old header, so zero and
  // kWhole are what the reader supplies for such a packet.
  EXPECT_EQ(read.packet->start, 0u);
  EXPECT_EQ(read.packet->kind, AnswerKind::kWhole);
  EXPECT_EQ(read.packet->sequence, s.sequence);
  ASSERT_EQ(read.packet->entries.size(), 1u);
  EXPECT_EQ(gramble::TrimTrailingBlanks(read.packet->entries[0].Name), "ALICE");
  ASSERT_EQ(read.packet->messages.size(), 1u);
  EXPECT_EQ(read.packet->top_ten, s.top_ten);
  EXPECT_FALSE(read.packet->has_node_file);
}

// Tries each length from zero to one byte short, then a changed bit in each byte, header and
// checksum field included, and last one byte too many.
TEST(PacketTest, EveryTruncationAndEveryFlippedByteIsRefused) {
  const std::string bytes = PackPacket(Sample());
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length));
    ASSERT_FALSE(ReadPacket(std::string_view(bytes).substr(0, length)).packet);
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    SCOPED_TRACE("byte " + std::to_string(at));
    std::string flipped = bytes;
    // XOR with 0x10 turns over exactly one bit, so the byte differs from the original whatever its
    // value was.
    flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
    ASSERT_FALSE(ReadPacket(flipped).packet);
  }
  EXPECT_FALSE(ReadPacket(bytes + "x").packet);
}

TEST(PacketTest, CountsThatDoNotMatchTheLengthAreRefusedWithoutReadingThem) {
  // A count of two billion entries in a short packet, its checksum made right.
  std::string bytes = PackPacket(Sample());
  // Overwrites the entry count in place. The text expected below is the one about counts, so the
  // lengths are weighed before the checksum and before room is made for 2147483647 entries.
  gramble::RecordWriter(bytes).Put(gramble::Int32Field{32}, 0x7fffffff);
  EXPECT_EQ(ReadPacket(bytes).problem, "its length does not match its counts");
  // A negative count has its own answer: turned into an unsigned size it would become a huge
  // number instead of an impossible one.
  gramble::RecordWriter(bytes).Put(gramble::Int32Field{32}, -1);
  EXPECT_EQ(ReadPacket(bytes).problem, "a negative count");
}

// Checks the checksum against known values in three ways: in one call, chained over two parts, and
// combined from two separate results.
TEST(PacketTest, ACrcOfKnownBytes) {
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
  // Values as zip computes them; lengths below, at and past the eight bytes taken a step.
  const struct {
    std::string bytes;
    std::uint32_t crc;
  } kCases[] = {
      {"", 0},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {every_byte, 0x29058C73u},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes.substr(0, 12));
    EXPECT_EQ(Crc32(c.bytes), c.crc);
    // Taken in two parts split anywhere, so that no part starts on an eight-byte boundary.
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
      const std::string_view all(c.bytes);
      // Chained: the first part's result seeds the second, as when a header is followed by its
      // body.
      ASSERT_EQ(Crc32(all.substr(split), Crc32(all.substr(0, split))), c.crc) << split;
      // Here the second part is computed from a fresh start, so the combination also needs its
      // length. For "123456789" split at 4, that is the checksum of "1234", the checksum of
      // "56789" and the length 5.
      ASSERT_EQ(Crc32Combine(Crc32(all.substr(0, split)), Crc32(all.substr(split)),
                             c.bytes.size() - split),
                c.crc)
          << split;
    }
  }
}

// Packets that reach the hub's inbound, and what the hub does with them.
TEST(PacketAtARunTest, RefusedRepeatedAndForeignPacketsChangeNothing) {
  LeagueWorld world;
  world.Play(world.a(), {{"ALICE", 900}});
  world.Message(world.a(), "ALICE", "BOB", "NODE B", "ONCE ONLY");
  ASSERT_EQ(world.Run(world.a(), "send", kJune10), kExitDone);
  const std::string name = PacketFileName("002", "001", 1);
  const std::string good = ReadFile(world.a().out() + "/" + name);
  // Guards the lines below, which dereference the packet read from these bytes without asking.
  ASSERT_FALSE(good.empty());

  // Packing again makes a fresh checksum, so the altered packets are whole and get refused for
  // what their header says, not for damage.
  const auto resealed = [](Packet p) { return PackPacket(p); };
  Packet elsewhere = *ReadPacket(good).packet;
  elsewhere.to = "003";
  Packet unknown = *ReadPacket(good).packet;
  unknown.from = "009";
  Packet from_self = *ReadPacket(good).packet;
  from_self.from = "001";
  Packet from_node_b = *ReadPacket(good).packet;  // B cannot speak for A's players
  from_node_b.from = "003";
  from_node_b.messages.clear();
  std::string flipped = good;
  // Changed in the raw bytes and not resealed, so here the stored checksum no longer fits.
  flipped[200] ^= 1;

  const struct {
    const char* name;
    std::string bytes;
    std::string log;  // the line the hub logs
    bool to_bad;
  } cases[] = {
      {"flipped byte", flipped, "its checksum does not match", true},
      {"truncated", good.substr(0, good.size() - 1), "its length does not match its counts", true},
      {"addressed elsewhere", resealed(elsewhere), "addressed to 003, not to 001", true},
      {"unknown node", resealed(unknown), "from 009, which the node file does not list", true},
      {"from itself", resealed(from_self), "which does not exchange with this BBS", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(world.hub().in() + "/" + name, c.bytes);
    ASSERT_EQ(world.Run(world.hub(), "receive", kJune10), kExitDone);
    EXPECT_FALSE(fs::exists(world.hub().in() + "/" + name));
    // The refused file is moved unchanged, byte for byte, under the name it came with.
    EXPECT_EQ(ReadFile(world.hub().in() + "/bad/" + name), c.bytes);
    EXPECT_NE(ReadFile(world.hub().door() + "/GRAMBLE.LEAGUE.LOG").find(c.log), std::string::npos);
    EXPECT_TRUE(LeagueWorld::Standings(world.hub()).empty());
    // The cases share one file name, so the copy in bad/ goes before the next case is compared
    // with it.
    fs::remove(world.hub().in() + "/bad/" + name);
  }

  // B's packet with A's entries: taken as B's packet, A's entries not among them.
  WriteFile(world.hub().in() + "/" + name, resealed(from_node_b));
  ASSERT_EQ(world.Run(world.hub(), "receive", kJune10), kExitDone);
  EXPECT_TRUE(LeagueWorld::Standings(world.hub()).empty());

  // The good one, then the mailer delivers it a second time: taken once.
  for (int delivery = 1; delivery <= 2; ++delivery) {
    SCOPED_TRACE("delivery " + std::to_string(delivery));
    // Several refused files above carried 002 as sender and sequence 1, as this one does. It is
    // still taken, so a refusal must not mark that number as received; nor does packet 1 from 003
    // use up packet 1 from 002.
    WriteFile(world.hub().in() + "/" + name, good);
    ASSERT_EQ(world.Run(world.hub(), "run", kJune10), kExitDone);
    EXPECT_FALSE(fs::exists(world.hub().in() + "/" + name));
    EXPECT_EQ(LeagueWorld::Standings(world.hub()),
              std::multiset<std::string>{"ALICE@Node A=900 CA "});
  }
  EXPECT_NE(
      ReadFile(world.hub().door() + "/GRAMBLE.LEAGUE.LOG").find("a repeat of packet 1 from 002"),
      std::string::npos);
  // The hub had no separate send: its "run" above also packed what B is due. The message came to
  // the hub twice and must reach B once.
  world.Carry();
  ASSERT_EQ(world.Run(world.b(), "receive", kJune10), kExitDone);
  EXPECT_EQ(LeagueWorld::Waiting(world.b()),
            std::vector<std::string>{"BOB@NODE B ALICE: ONCE ONLY"});
}

TEST(PacketAtARunTest, TextsFromAPacketReachTheDoorPrintableOnly) {
  LeagueWorld world;
  gramble::ExchangeEntry e;
  e.PlayerBbs = "Node A";
  // Only the escape byte is removed on the way to the door; the harmless rest "[2J" stays as text
  // in the name.
  e.Name = "EVIL\x1b[2J";
  e.Score = 50;
  e.ScoreDate = "06-10";
  Packet p;
  p.from = "002";
  p.to = "001";
  p.written_month = 202606;
  p.sequence = 1;
  p.entries = {e};
  WriteFile(world.hub().in() + "/x.glp", PackPacket(p));
  ASSERT_EQ(world.Run(world.hub(), "receive", kJune10), kExitDone);
  EXPECT_EQ(LeagueWorld::Standings(world.hub()),
            std::multiset<std::string>{"EVIL[2J@Node A=50 CA "});
}

TEST(TopTenTest, AScreenFromAnotherBbsKeepsItsColoursAndDropsEveryOtherControl) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    // A std::string, because one case holds a zero byte, which the s suffix on its literal keeps.
    // Literals are split after some \x escapes, since a following B or 2 would be read as another
    // hex digit.
    std::string screen;
    // An unwanted escape sequence loses its control byte but not its printable tail: ESC[6nY
    // becomes [6nY. CR and LF stay, as do CP437 letters such as 0x82, while 0x9b and 0xff go.
    std::string shown;
  } cases[] = {
      {"the hub's own screen", TopTenScreen(202606, {}, {}), TopTenScreen(202606, {}, {})},
      {"C0 controls and DEL",
       "A\x07"
       "B\0C\x08"
       "D\x7f"
       "E\tF\r\n"s,
       "ABCDEF\r\n"},
      {"a title, a query and a cursor move", "\x1b]0;t\x07X\x1b[6nY\x1b[5;5HZ", "]0;tX[6nY[5;5HZ"},
      {"8-bit CSI and CP437 letters",
       "\x9b"
       "2J\x82t\xe9\xff",
       "2J\x82t\xe9"},
      {"a colour sequence cut short", "\x1b[1;3", "[1;3"},
      {"a colour sequence too long to be one", "\x1b[" + std::string(20, '1') + "m",
       "[" + std::string(20, '1') + "m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShownTopTen(c.screen), c.shown);
  }
}

TEST(PacketAtARunTest, ATopTenAndHeaderFieldsWithControlBytesReachFilesAndTheLogPrintable) {
  using namespace std::string_literals;
  LeagueWorld world;
  Packet p;
  p.from = "001";
  p.to = "002";
  p.written_month = 202606;
  p.written_day = 20260610;
  p.sequence = 1;
  p.league_month = 202606;
  p.prior_winner_name = std::string(25, ' ');
  p.prior_winner_bbs = std::string(35, ' ');
  p.has_top_ten = true;
  p.top_ten =
      "\x1b[2J\x1b[1;37mTOP\x07 TEN\0\x9b"
      "6n\r\n\x1b]2;x\x07\x1b[0m"s;
  WriteFile(world.a().in() + "/" + PacketFileName("001", "002", 1), PackPacket(p));
  ASSERT_EQ(world.Run(world.a(), "receive", kJune10), kExitDone);
  // The clear-screen and both colour sequences come through whole. The bell, zero byte and 0x9b
  // vanish, leaving TEN6n, and the title sequence shrinks to ]2;x.
  EXPECT_EQ(ReadFile(world.a().door() + "/GRAMBLE.T10"),
            "\x1b[2J\x1b[1;37mTOP TEN6n\r\n]2;x\x1b[0m");

  // A header field and a file name with a control byte and a line end: one line each, escaped.
  Packet odd = p;
  odd.from = "002";
  odd.to = "\x1b\n1";
  // The file name has an escape, an 8-bit control and a line end, yet still ends in .glp, so the
  // hub picks it up as a packet.
  WriteFile(world.hub().in() + "/gl\x1b\x9b\n.glp", PackPacket(odd));
  ASSERT_EQ(world.Run(world.hub(), "receive", kJune10), kExitDone);
  const std::string log = ReadFile(world.hub().door() + "/GRAMBLE.LEAGUE.LOG");
  EXPECT_NE(log.find("moved gl\\x1b\\x9b\\x0a.glp to bad/: addressed to \\x1b\\x0a1, not to 001"),
            std::string::npos)
      << log;
  for (const char c : log) {
    // Where char is signed, 0x9b would be negative and the range check and the printed number
    // would mislead.
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte < 0x7f)) << int{byte};
  }
  // The line ends in the address and the file name must appear as \x0a; a raw one would split the
  // entry and raise the count above 1.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(PacketTest, TheNamesAMailerGivesAReceivedPacket) {
  const struct {
    const char* name;
    bool packet;
    bool stem;
  } cases[] = {
      {"gl0010020000000a.glp", true, true},
      {"GL0010020000000A.GLP", true, true},    // a mailer that upper-cases
      {"gl0010020000000a.glp.1", true, true},  // a number added to a name taken
      {"gl0010020000000a.glp.1.12", true, true},
      {"gl0010020000000a.gl0", true, true},  // the extension's last character changed
      {"gl0010020000000a.gmz", true, true},
      {"Gl0010020000000a.Gl1", true, true},
      {"x.glp", true, false},  // carried by hand under another name
      {"x.glp.3", true, false},
      {".gl0010020000000a.glp.tmp", false, false},  // a temporary, of the mailer's or ours
      {".glp", false, false},
      {"gl0010020000000a.glp.part", false, true},
      {"gl0010020000000a.pkt", false, true},
      {"gl0010020000000a.123", false, true},
      {"x.gl0", false, false},  // another program's file
      {"0000001a.pkt", false, false},
      {"x.glp.1a", false, false},
      {"gl001002000000xa.gl0", false, false},  // no sequence number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsReceivedPacketName(c.name), c.packet);
    EXPECT_EQ(HasPacketStem(c.name), c.stem);
  }
}

TEST(PacketAtARunTest, EveryNameAMailerGivesAPacketIsTakenAndStatusNamesWhatIsNot) {
  LeagueWorld world;
  // Makes the bytes of a whole packet to the hub with one player's score, so the file name can be
  // chosen freely for each.
  const auto packet = [](const std::string& from, const std::string& bbs, std::uint32_t sequence,
                         const std::string& player, double score) {
    gramble::ExchangeEntry e;
    e.PlayerBbs = bbs;
    e.Name = player;
    e.Score = score;
    e.ScoreDate = "06-10";
    Packet p;
    p.from = from;
    p.to = "001";
    p.written_month = 202606;
    p.written_day = 20260610;
    p.sequence = sequence;
    p.entries = {e};
    return PackPacket(p);
  };
  const std::string in = world.hub().in() + "/";
  // A's second packet came while its first was still there; B's mailer changes extensions.
  WriteFile(in + PacketFileName("002", "001", 1), packet("002", "Node A", 1, "ALICE", 100));
  // The name repeats sequence 1 but the packet inside says 2, and the inside decides. Judged by
  // name it would be dropped as a repeat and ALICE would stay at 100.
  WriteFile(in + PacketFileName("002", "001", 1) + ".1", packet("002", "Node A", 2, "ALICE", 250));
  WriteFile(in + "GL0030010000000A.GL0", packet("003", "Node B", 10, "BOB", 70));
  WriteFile(in + "gl0020010000000b.glp.part", "half");
  WriteFile(in + "0000001a.pkt", "netmail, not the league's");

  std::string out;
  // Status only reports: the three packets it counts are still there for the receive below. The
  // .part file has the league's stem but is no packet name, so it is named; the netmail has
  // neither and is passed over.
  ASSERT_EQ(world.Run(world.hub(), "status", kJune10, &out), kExitDone);
  EXPECT_NE(out.find("Packets waiting in: 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Cannot take gl0020010000000b.glp.part in the inbound"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("0000001a.pkt"), std::string::npos) << out;

  ASSERT_EQ(world.Run(world.hub(), "receive", kJune10), kExitDone);
  EXPECT_EQ(LeagueWorld::Standings(world.hub()),
            (std::multiset<std::string>{"ALICE@Node A=250 CA ", "BOB@Node B=70 TX "}));
  // A set, because a directory is listed in no particular order. The two files that are not
  // packets must stay where they are, neither taken nor moved to bad/.
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(world.hub().in()))
    left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"gl0020010000000b.glp.part", "0000001a.pkt"}));
}

}  // namespace
}  // namespace league::testing
