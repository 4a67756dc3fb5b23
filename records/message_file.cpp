#include "records/message_file.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "base/file_locks.h"
#include "base/record_file.h"
#include "base/text.h"
#include "records/exchange_file.h"
#include "records/player_record.h"

namespace gramble {
namespace {

namespace field = message_fields;

constexpr RecordPlaces kPlaces{.read = kPlaceMessageRead, .write = kPlaceMessageWrite};

// The record in file order, for packing and unpacking alike; texts at their full width, the
// bytes no field names kept as they are.
constexpr auto kLayout = std::tuple{Bound(&MessageRecord::Deleted, field::kDeleted),
                                    Bound(&MessageRecord::ToName, field::kToName),
                                    Bound(&MessageRecord::FromName, field::kFromName),
                                    Bound(&MessageRecord::PostDate, field::kPostDate),
                                    Bound(&MessageRecord::FromBbs, field::kFromBbs),
                                    Bound(&MessageRecord::ToBbs, field::kToBbs),
                                    BoundRun(&MessageRecord::Text, field::TextLine(1)),
                                    Bound(&MessageRecord::Unused, field::kUnused),
                                    Bound(&MessageRecord::Subject, field::kSubject),
                                    Bound(&MessageRecord::Checksum, field::kChecksum),
                                    Bound(&MessageRecord::Tail, field::kTail)};

// An origin in the unused bytes: this mark, the IBBS number, the serial (int32).
constexpr std::string_view kOriginMark = "GRLM";
constexpr TextField kOriginBbs{kOriginMark.size(), 3};
constexpr Int32Field kOriginSerial{kOriginBbs.end()};
constexpr std::size_t kOriginLength = kOriginSerial.end();

RecordFile MessageRecords(const std::filesystem::path& dir) {
  return RecordFile(OpenShared(dir / kMessageFileName), kMessageRecordSize, kPlaces,
                    kMessageFileName);
}

std::string_view Field(std::string_view packed, TextField f) {
  return packed.substr(f.offset, f.width);
}
std::string_view Field(std::string_view packed, BytesField f) {
  return packed.substr(f.offset, f.width);
}

double CodeSum(std::string_view text) {
  double sum = 0;
  for (const char c : text) sum += static_cast<unsigned char>(c);
  return sum;
}

// A record that a message may be saved into: its message has been read, or it never held one.
bool IsFreeRecord(std::string_view record) {
  return RecordReader(record).Get(field::kDeleted) != 0;
}

// Whether a record still holds the message as it was read: then it is marked read (Deleted 1,
// the rest untouched). The caller holds a lock of the record.
bool MarkIfUnchanged(const RecordFile& file, const WaitingMessage& message) {
  if (message.record_number < 1 || message.record_number > file.Count() ||
      file.Read(message.record_number) != message.bytes) {
    return false;
  }
  std::string deleted(field::kDeleted.width, '\0');
  RecordWriter(deleted).Put(Int16Field{0}, 1);
  WriteAllAt(file.Fd(), file.Offset(message.record_number) + field::kDeleted.offset, deleted,
             kPlaceMessageWrite, kMessageFileName);
  return true;
}

// Whether a record is a waiting message for the keys of a player and a BBS.
bool IsAddressedToKeys(std::string_view packed, std::string_view name_key,
                       std::string_view bbs_key) {
  return RecordReader(packed).Get(field::kDeleted) == 0 &&
         HasExchangeKey(Field(packed, field::kToName), name_key) &&
         HasExchangeKey(Field(packed, field::kToBbs), bbs_key);
}

// Calls visit(n, bytes of record n) for the complete records in order until it returns true, and
// returns that n, or 0 when none did. The records are read kMessageRecordsPerRead at a time, so
// a scan holds one block however long the file is. The caller holds a lock of the whole file.
template <typename Visit>
long long ScanMessages(const RecordFile& file, Visit visit) {
  const long long count = file.Count();
  for (long long first = 1; first <= count; first += kMessageRecordsPerRead) {
    const long long length = std::min(kMessageRecordsPerRead, count - first + 1);
    const std::string block = file.Read(first, length);
    for (long long i = 0; i < length; ++i) {
      const std::string_view record = std::string_view(block).substr(
          static_cast<std::size_t>(i) * kMessageRecordSize, kMessageRecordSize);
      if (visit(first + i, record)) return first + i;
    }
  }
  return 0;
}

// The first free record from record from on, or the record after the last complete one. The
// caller holds a lock of the whole file.
long long FreeRecordFrom(const RecordFile& file, long long from) {
  const long long count = file.Count();
  for (long long first = from; first <= count; first += kMessageRecordsPerRead) {
    const long long length = std::min(kMessageRecordsPerRead, count - first + 1);
    const std::string block = file.Read(first, length);
    for (long long i = 0; i < length; ++i) {
      if (IsFreeRecord(std::string_view(block).substr(
              static_cast<std::size_t>(i) * kMessageRecordSize, kMessageRecordSize))) {
        return first + i;
      }
    }
  }
  return count + 1;
}

// The origin carried by unused bytes.
std::optional<MessageOrigin> OriginIn(std::string_view unused) {
  if (unused.size() < kOriginLength || !unused.starts_with(kOriginMark)) return std::nullopt;
  const RecordReader in(unused);
  return MessageOrigin{in.Get(kOriginBbs), static_cast<std::uint32_t>(in.Get(kOriginSerial))};
}

// Calls found(n, bytes) for each message waiting for the player at the BBS, in file order, under
// a read lock of the whole file: a save or an exchange program's rewrite is seen whole or not.
template <typename Found>
void ScanWaiting(const std::filesystem::path& dir, std::string_view player_name,
                 std::string_view bbs_name, Found found) {
  const std::string name_key = ExchangeNameKey(player_name);
  const std::string bbs_key = ExchangeBbsKey(bbs_name);
  const RecordFile file = MessageRecords(dir);
  const RangeLock whole(file.Fd(), LockKind::kRead, 0, 0);
  ScanMessages(file, [&](long long n, std::string_view record) {
    if (IsAddressedToKeys(record, name_key, bbs_key)) found(n, record);
    return false;
  });
}

}  // namespace

std::string PackMessageRecord(const MessageRecord& r) {
  std::string bytes(kMessageRecordSize, '\0');
  RecordWriter out(bytes);
  PutFields(out, r, kLayout);
  return bytes;
}

MessageRecord UnpackMessageRecord(std::string_view bytes) {
  MessageRecord r;
  GetFields(RecordReader(bytes), r, kLayout);
  return r;
}

double MessageChecksum(std::string_view sender_player_name, std::string_view packed) {
  std::string name(sender_player_name.substr(0, kPlayerNameWidth));
  name.resize(kPlayerNameWidth, ' ');
  return CodeSum(name) + CodeSum(Field(packed, field::kToName)) +
         CodeSum(Field(packed, field::kSubject)) + CodeSum(Field(packed, field::TextLine(1)));
}

bool IsAddressedTo(std::string_view packed, std::string_view player_name,
                   std::string_view bbs_name) {
  return IsAddressedToKeys(packed, ExchangeNameKey(player_name), ExchangeBbsKey(bbs_name));
}

std::vector<std::string> WrapMessageText(std::string_view text) {
  std::vector<std::string> lines(1);
  std::string word;
  bool after_space = false;
  const auto place = [&] {
    if (lines.back().size() + word.size() >= kMessageLineWidth) lines.emplace_back();
    lines.back() += word;
    word.clear();
  };
  // The blank added at the end places the last word.
  for (const char c : std::string(text) + " ") {
    if (c != ' ') {
      word += c;
      after_space = false;
    } else if (!after_space) {
      word += c;
      place();
      after_space = true;
    }
  }
  return lines;
}

MessageRecord MessageRecordOf(const MessageSender& sender, const ComposedMessage& message) {
  MessageRecord r;
  r.Deleted = 0;
  r.ToName = message.ToName;
  r.FromName = sender.PlayerName;
  r.PostDate = sender.PostDate;
  r.FromBbs = sender.BbsName;
  r.ToBbs = message.ToBbs;
  const std::vector<std::string> lines = WrapMessageText(message.Text);
  for (std::size_t n = 0; n < kMessageLines && n < lines.size(); ++n) r.Text[n] = lines[n];
  r.Subject = message.Subject;
  r.Checksum = MessageChecksum(sender.PlayerName, PackMessageRecord(r));
  return r;
}

long long SaveMessage(const std::filesystem::path& dir, const MessageSender& sender,
                      const ComposedMessage& message) {
  const std::string packed = PackMessageRecord(MessageRecordOf(sender, message));
  const RecordFile file = MessageRecords(dir);
  // One lock from the choice of the record to its write: no other node can choose it too. The
  // search ends at the first free record, so a file with a free record near its start is held
  // for little more than one record's read and write.
  const RangeLock whole(file.Fd(), LockKind::kWrite, 0, 0);
  const long long slot = FreeRecordFrom(file, 1);
  file.Write(slot, packed);
  return slot;
}

std::vector<WaitingMessage> MessagesFor(const std::filesystem::path& dir,
                                        std::string_view player_name, std::string_view bbs_name) {
  std::vector<WaitingMessage> waiting;
  ScanWaiting(dir, player_name, bbs_name, [&](long long n, std::string_view record) {
    waiting.push_back({n, std::string(record)});
  });
  return waiting;
}

int CountWaitingMessages(const std::filesystem::path& dir, std::string_view player_name,
                         std::string_view bbs_name) {
  int count = 0;
  ScanWaiting(dir, player_name, bbs_name, [&](long long, std::string_view) { ++count; });
  return count;
}

bool MarkMessageRead(const std::filesystem::path& dir, const WaitingMessage& message) {
  if (message.record_number < 1) return false;
  const RecordFile file = MessageRecords(dir);
  const RangeLock record(file.Fd(), LockKind::kWrite, file.Offset(message.record_number),
                         kMessageRecordSize);
  return MarkIfUnchanged(file, message);
}

std::optional<MessageOrigin> OriginOf(const MessageRecord& r) { return OriginIn(r.Unused); }

void SetOrigin(MessageRecord& r, const MessageOrigin& origin) {
  r.Unused.resize(field::kUnused.width, '\0');
  RecordWriter out(r.Unused);
  out.Put(BytesField{0, kOriginMark.size()}, kOriginMark);
  out.Put(kOriginBbs, origin.bbs);
  out.Put(kOriginSerial, static_cast<std::int32_t>(origin.serial));
}

MessageRecord CleanedMessage(const MessageRecord& record) {
  MessageRecord r;
  r.Deleted = 0;
  r.ToName = CleanText(record.ToName, field::kToName.width);
  r.FromName = CleanText(record.FromName, field::kFromName.width);
  r.PostDate = CleanText(record.PostDate, field::kPostDate.width);
  r.FromBbs = CleanText(record.FromBbs, field::kFromBbs.width);
  r.ToBbs = CleanText(record.ToBbs, field::kToBbs.width);
  for (std::size_t n = 0; n < kMessageLines; ++n) {
    r.Text[n] = CleanText(record.Text[n], kMessageLineWidth);
  }
  r.Subject = CleanText(record.Subject, field::kSubject.width);
  r.Checksum = record.Checksum;
  return r;
}

std::vector<WaitingMessage> MessagesLeaving(const std::filesystem::path& dir,
                                            std::string_view bbs_name) {
  const std::string own = ExchangeBbsKey(TrimBlanks(bbs_name));
  const RecordFile file = MessageRecords(dir);
  const RangeLock whole(file.Fd(), LockKind::kRead, 0, 0);
  std::vector<WaitingMessage> leaving;
  ScanMessages(file, [&](long long n, std::string_view record) {
    if (RecordReader(record).Get(field::kDeleted) == 0 &&
        ExchangeBbsKey(TrimBlanks(Field(record, field::kToBbs))) != own) {
      leaving.push_back({n, std::string(record)});
    }
    return false;
  });
  return leaving;
}

int MarkMessagesRead(const std::filesystem::path& dir, const std::vector<WaitingMessage>& messages,
                     FileSync& sync) {
  if (messages.empty()) return 0;
  const RecordFile file = MessageRecords(dir);
  const RangeLock whole(file.Fd(), LockKind::kWrite, 0, 0);
  int marked = 0;
  for (const WaitingMessage& m : messages) marked += MarkIfUnchanged(file, m) ? 1 : 0;
  file.Sync(sync);
  return marked;
}

int DeliverMessages(const std::filesystem::path& dir,
                    const std::vector<std::pair<MessageOrigin, MessageRecord>>& messages,
                    FileSync& sync, const std::function<void(const std::string&)>& step) {
  if (messages.empty()) return 0;
  const RecordFile file = MessageRecords(dir);
  const RangeLock whole(file.Fd(), LockKind::kWrite, 0, 0);
  const auto key = [](const MessageOrigin& o) {
    return std::pair(CleanText(o.bbs, kOriginBbs.width), o.serial);
  };
  std::set<std::pair<std::string, std::uint32_t>> present;
  ScanMessages(file, [&](long long, std::string_view record) {
    if (const auto origin = OriginIn(Field(record, field::kUnused))) present.insert(key(*origin));
    return false;
  });
  int delivered = 0;
  long long search_from = 1;
  for (const auto& [origin, message] : messages) {
    if (!present.insert(key(origin)).second) continue;
    MessageRecord record = CleanedMessage(message);
    SetOrigin(record, origin);
    const long long slot = FreeRecordFrom(file, search_from);
    file.Write(slot, PackMessageRecord(record));
    search_from = slot + 1;
    ++delivered;
    if (step) step("msg:delivered");
  }
  file.Sync(sync);
  return delivered;
}

}  // namespace gramble
