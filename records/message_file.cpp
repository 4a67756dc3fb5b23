#include "records/message_file.h"

#include <algorithm>
#include <tuple>

#include "base/file_locks.h"
#include "base/record_file.h"
#include "records/exchange_file.h"
#include "records/player_record.h"

namespace gramble {
namespace {

namespace field = message_fields;

constexpr RecordPlaces kPlaces{.read = kPlaceMessageRead, .write = kPlaceMessageWrite};

// The record in file order, for packing and unpacking alike; texts at their full width. The
// unused bytes stay zero and the tail blank on packing, and neither is read.
constexpr auto kLayout = std::tuple{Bound(&MessageRecord::Deleted, field::kDeleted),
                                    Bound(&MessageRecord::ToName, field::kToName),
                                    Bound(&MessageRecord::FromName, field::kFromName),
                                    Bound(&MessageRecord::PostDate, field::kPostDate),
                                    Bound(&MessageRecord::FromBbs, field::kFromBbs),
                                    Bound(&MessageRecord::ToBbs, field::kToBbs),
                                    BoundRun(&MessageRecord::Text, field::TextLine(1)),
                                    Bound(&MessageRecord::Subject, field::kSubject),
                                    Bound(&MessageRecord::Checksum, field::kChecksum)};

RecordFile MessageRecords(const std::filesystem::path& dir) {
  return RecordFile(OpenShared(dir / kMessageFileName), kMessageRecordSize, kPlaces,
                    kMessageFileName);
}

std::string_view Field(std::string_view packed, TextField f) {
  return packed.substr(f.offset, f.width);
}

double CodeSum(std::string_view text) {
  double sum = 0;
  for (const char c : text) sum += static_cast<unsigned char>(c);
  return sum;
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
  out.Put(field::kTail, "");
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
  long long slot = ScanMessages(file, [](long long, std::string_view record) {
    return RecordReader(record).Get(field::kDeleted) != 0;
  });
  if (slot == 0) slot = file.Count() + 1;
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
  if (message.record_number > file.Count() || file.Read(message.record_number) != message.bytes) {
    return false;
  }
  std::string deleted(field::kDeleted.width, '\0');
  RecordWriter(deleted).Put(Int16Field{0}, 1);
  WriteAllAt(file.Fd(), file.Offset(message.record_number) + field::kDeleted.offset, deleted,
             kPlaceMessageWrite, kMessageFileName);
  return true;
}

}  // namespace gramble
