/*
 * Reads and changes the exchange, message and top-ten files in a door's directory. The exchange
 * file is handled as one block: read under a lock, passed to a callback, journaled, rewritten in
 * place and flushed, with RecoverExchangeJournal putting the old bytes back after a broken run.
 * Messages are handled record by record: OutgoingMessages copies them out, MarkMessagesSent later
 * frees those still unchanged, and DeliverMessages fills free records and stamps each one so that
 * a repeated delivery is recognised. Texts from packets pass through CleanText before they are
 * packed into records.
 */
#include "league/door_files.h"

#include <unistd.h>

#include <cerrno>
#include <set>

#include "base/door_error.h"
#include "base/file_locks.h"
#include "base/file_names.h"
#include "base/record_file.h"
#include "base/replace_file.h"
#include "base/text.h"
#include "records/exchange_file.h"
#include "records/message_file.h"
#include "records/player_record.h"

namespace league {
namespace {

using gramble::kExchangeRecordSize;
using gramble::kMessageRecordSize;
using gramble::LockKind;
using gramble::RangeLock;
using gramble::RecordFile;

constexpr int kPlaceIsc = 2703;
constexpr int kPlaceMsg = 2704;
constexpr int kPlaceTopTen = 2705;
// Where a delivered message carries its origin: in the record's unused bytes, which the door
// writes as zeros and never reads.
constexpr std::size_t kStampAt = gramble::message_fields::kUnused.offset;
constexpr std::string_view kStampMagic = "GRLM";

RecordFile Isc(const std::string& dir) {
  return RecordFile(gramble::OpenShared(dir + "/" + gramble::kExchangeFileName),
                    kExchangeRecordSize, {.read = kPlaceIsc, .write = kPlaceIsc},
                    gramble::kExchangeFileName);
}

RecordFile Msg(const std::string& dir) {
  return RecordFile(gramble::OpenShared(dir + "/" + gramble::kMessageFileName), kMessageRecordSize,
                    {.read = kPlaceMsg, .write = kPlaceMsg}, gramble::kMessageFileName);
}

// Splits the file into whole records, the first being the header. Bytes after the last whole
// record are dropped: 600 bytes give a header, one entry and 98 ignored bytes.
IscContent ContentOf(const std::string& all) {
  IscContent c;
  const std::size_t count = all.size() / kExchangeRecordSize;
  if (count == 0) {
    c.header = gramble::PackExchangeHeader(gramble::NewExchangeHeader(" 1.5"));
    return c;
  }
  c.header = all.substr(0, kExchangeRecordSize);
  c.entries.reserve(count - 1);
  for (std::size_t i = 1; i < count; ++i) {
    c.entries.push_back(all.substr(i * kExchangeRecordSize, kExchangeRecordSize));
  }
  return c;
}

// Overwrites from the start, then cuts the file to the new length, since shorter content would
// otherwise leave old entries behind it. The flush comes last because callers remove the journal
// right after this returns.
void WriteWhole(const RecordFile& file, const std::string& bytes, const std::string& what) {
  gramble::WriteAllAt(file.Fd(), 0, bytes, kPlaceIsc, what);
  if (ftruncate(file.Fd(), static_cast<off_t>(bytes.size())) != 0) {
    gramble::ThrowErrno(errno, kPlaceIsc, "cannot cut " + what);
  }
  file.Sync();
}

// Builds the 11 bytes that identify a message: the magic at 0, the origin at 4, padded with blanks
// to 3 characters, and the serial as a 32-bit number at 7. Equal origin and serial give equal
// stamps, which is what DeliverMessages compares.
std::string Stamp(const PacketMessage& m) {
  std::string stamp(11, '\0');
  std::string(kStampMagic).copy(stamp.data(), 4);
  std::string origin = m.origin.substr(0, 3);
  origin.resize(3, ' ');
  origin.copy(stamp.data() + 4, 3);
  gramble::RecordWriter(stamp).Put(gramble::Int32Field{7}, static_cast<std::int32_t>(m.serial));
  return stamp;
}

}  // namespace

// Cuts before cleaning and pads after it, so the result has exactly the given width even if
// cleaning changes the length.
std::string CleanText(std::string_view text, std::size_t width) {
  std::string clean = gramble::ShownName(text.substr(0, width));
  clean.resize(width, ' ');
  return clean;
}

std::string CleanEntry(std::string_view bytes) {
  gramble::ExchangeEntry e = gramble::UnpackExchangeEntry(bytes);
  namespace f = gramble::exchange_entry_fields;
  e.PlayerBbs = CleanText(e.PlayerBbs, f::kPlayerBbs.width);
  e.Name = CleanText(e.Name, f::kName.width);
  e.Score = gramble::ExchangeScore(e.Score);
  e.GameTag = CleanText(e.GameTag, f::kGameTag.width);
  e.ScoreDate = CleanText(e.ScoreDate, f::kScoreDate.width);
  e.Spare = CleanText(e.Spare, f::kSpare.width);
  e.Location = CleanText(e.Location, f::kLocation.width);
  e.Plays = CleanText(e.Plays, f::kPlays.width);
  e.Filler = CleanText(e.Filler, f::kFiller.width);
  return gramble::PackExchangeEntry(e);
}

std::string CleanMessage(std::string_view bytes) {
  gramble::MessageRecord r = gramble::UnpackMessageRecord(bytes);
  namespace f = gramble::message_fields;
  // A delivered message starts as waiting, whatever flag the packet carried.
  r.Deleted = 0;
  r.ToName = CleanText(r.ToName, f::kToName.width);
  r.FromName = CleanText(r.FromName, f::kFromName.width);
  r.PostDate = CleanText(r.PostDate, f::kPostDate.width);
  r.FromBbs = CleanText(r.FromBbs, f::kFromBbs.width);
  r.ToBbs = CleanText(r.ToBbs, f::kToBbs.width);
  for (std::string& line : r.Text) line = CleanText(line, gramble::kMessageLineWidth);
  r.Subject = CleanText(r.Subject, f::kSubject.width);
  return gramble::PackMessageRecord(r);
}

// The lock is taken before the read and held to the end, so change works on the very content that
// is replaced. Both change and step run while the lock is held.
void RewriteExchangeFile(const std::string& dir,
                         const std::function<IscContent(const IscContent&)>& change,
                         const StepHook& step) {
  const RecordFile file = Isc(dir);
  const RangeLock whole(file.Fd(), LockKind::kWrite, 0, 0);
  const std::string old = file.ReadAll();
  const IscContent next = change(ContentOf(old));
  std::string bytes = next.header;
  bytes.reserve(kExchangeRecordSize * (next.entries.size() + 1));
  for (const std::string& e : next.entries) bytes += e;
  // Unchanged content costs no journal and no write.
  if (bytes == old) return;
  const std::string journal = dir + "/" + kIscJournalName;
  // The journal must be complete before the first byte of the file is overwritten, as from then on
  // it is the one full copy of the old content.
  gramble::ReplaceFile(journal, old, kPlaceIsc);
  if (step) step("isc:journaled");
  WriteWhole(file, bytes, gramble::kExchangeFileName);
  if (step) step("isc:rewritten");
  // Removed only after WriteWhole has flushed; a journal still present means that the rewrite may
  // be incomplete.
  if (unlink(journal.c_str()) != 0)
    gramble::ThrowErrno(errno, kPlaceIsc, "cannot remove " + journal);
}

IscContent ReadExchangeContent(const std::string& dir) {
  const RecordFile file = Isc(dir);
  const RangeLock whole(file.Fd(), LockKind::kRead, 0, 0);
  return ContentOf(file.ReadAll());
}

// Run this before RewriteExchangeFile, which would replace a leftover journal with the
// half-written content and so lose the old bytes.
bool RecoverExchangeJournal(const std::string& dir) {
  const std::string journal = dir + "/" + kIscJournalName;
  if (access(journal.c_str(), F_OK) != 0) return false;
  const RecordFile file = Isc(dir);
  const RangeLock whole(file.Fd(), LockKind::kWrite, 0, 0);
  const auto old = gramble::ReadWholeFile(journal, std::size_t(1) << 30);
  if (!old) gramble::ThrowErrno(errno, kPlaceIsc, "cannot read " + journal);
  WriteWhole(file, *old, gramble::kExchangeFileName);
  // The journal goes last, so a recovery that is itself interrupted can simply be run again.
  if (unlink(journal.c_str()) != 0)
    gramble::ThrowErrno(errno, kPlaceIsc, "cannot remove " + journal);
  return true;
}

std::vector<StoredMessage> OutgoingMessages(const std::string& dir, std::string_view own_bbs) {
  const RecordFile file = Msg(dir);
  std::string all;
  {
    // The lock covers just the copy; the filtering below works on that snapshot. The file may
    // change afterwards, which is why each message keeps its bytes for MarkMessagesSent to
    // compare.
    const RangeLock whole(file.Fd(), LockKind::kWrite, 0, 0);
    all = file.ReadAll();
  }
  const std::string own = gramble::ExchangeBbsKey(gramble::TrimBlanks(own_bbs));
  std::vector<StoredMessage> out;
  for (std::size_t i = 0; i < all.size() / kMessageRecordSize; ++i) {
    const std::string_view record =
        std::string_view(all).substr(i * kMessageRecordSize, kMessageRecordSize);
    const gramble::RecordReader in(record);
    if (in.Get(gramble::message_fields::kDeleted) != 0) continue;
    if (gramble::ExchangeBbsKey(gramble::TrimBlanks(in.Get(gramble::message_fields::kToBbs))) ==
        own)
      continue;
    // Record numbers count from 1, while i counts from 0.
    out.push_back({static_cast<long long>(i) + 1, std::string(record)});
  }
  return out;
}

void MarkMessagesSent(const std::string& dir, const std::vector<StoredMessage>& messages) {
  if (messages.empty()) return;
  const RecordFile file = Msg(dir);
  const RangeLock whole(file.Fd(), LockKind::kWrite, 0, 0);
  const long long count = file.Count();
  for (const StoredMessage& m : messages) {
    // The record may have been freed or reused since it was read out. Only one that is still
    // identical, byte for byte, is marked, so a newer message in the same place stays waiting.
    if (m.record < 1 || m.record > count || file.Read(m.record) != m.bytes) continue;
    // Only the flag at the start of the record is overwritten; the text and the stamp stay.
    std::string deleted(2, '\0');
    gramble::RecordWriter(deleted).Put(gramble::Int16Field{0}, 1);
    gramble::WriteAllAt(file.Fd(), file.Offset(m.record), deleted, kPlaceMsg,
                        gramble::kMessageFileName);
  }
  file.Sync();
}

int DeliverMessages(const std::string& dir, const std::vector<PacketMessage>& messages,
                    const StepHook& step) {
  if (messages.empty()) return 0;
  const RecordFile file = Msg(dir);
  const RangeLock whole(file.Fd(), LockKind::kWrite, 0, 0);
  std::string all = file.ReadAll();
  std::size_t count = all.size() / kMessageRecordSize;
  std::set<std::string> present;
  // Freed records are scanned too, so a message already delivered and since deleted is not put in
  // again while its stamp remains.
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view stamp =
        std::string_view(all).substr(i * kMessageRecordSize + kStampAt, 11);
    if (stamp.substr(0, 4) == kStampMagic) present.emplace(stamp);
  }
  int delivered = 0;
  std::size_t search_from = 0;
  for (const PacketMessage& m : messages) {
    const std::string stamp = Stamp(m);
    // The insert also catches a message that occurs twice in the same batch.
    if (!present.insert(stamp).second) continue;
    std::string record = CleanMessage(m.record);
    // Stamped after cleaning, so these bytes come from the origin and serial and not from the
    // packet's record.
    stamp.copy(record.data() + kStampAt, stamp.size());
    // Starts as the append position and moves to the first free record, if there is one. With
    // three records and the second one free, the first message goes into record 2, the next into
    // record 4.
    std::size_t slot = count;
    for (std::size_t i = search_from; i < count; ++i) {
      if (gramble::RecordReader(std::string_view(all).substr(i * kMessageRecordSize, 2))
              .Get(gramble::Int16Field{0}) != 0) {
        slot = i;
        break;
      }
    }
    file.Write(static_cast<long long>(slot) + 1, record);
    if (slot == count) {
      all += record;
      ++count;
    } else {
      all.replace(slot * kMessageRecordSize, kMessageRecordSize, record);
    }
    // Records before this point are known to be taken, so the next search need not start over.
    search_from = slot + 1;
    ++delivered;
    if (step) step("msg:delivered");
  }
  file.Sync();
  return delivered;
}

void WriteTopTenFile(const std::string& dir, std::string_view bytes) {
  const std::string path = dir + "/GRAMBLE.T10";
  // Identical content leaves the file untouched.
  if (const auto old = gramble::ReadWholeFile(path); old && *old == bytes) return;
  gramble::ReplaceFile(path, bytes, kPlaceTopTen);
}

}  // namespace league
