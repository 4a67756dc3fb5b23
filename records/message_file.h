// GRAMBLE.MSG, the players' messages: 991-byte records with no header, each addressed by player
// name and BBS name; a record whose message has been read is free for the next message saved
// on any node. Messages for other BBSes stay in the file for the outside exchange program.
//
// Locks, always taken: saving holds a write lock on the whole file from the search for a free
// record until the message is written, so two nodes never choose one record; marking a message
// read holds its record's write lock while it reads the record again and changes its Deleted
// field alone; readers take a read lock of the bytes they read.
//
// The league program takes out the messages that leave this BBS and puts in those that come
// from others, under the whole file's write lock, by the same rules: the same free record as a
// save, the same "still the same message" test before one is marked. A message from another BBS
// carries where it was written in the record's unused bytes, so that it is never put in twice.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_sync.h"
#include "base/fixed_record.h"
#include "records/door_names.h"

namespace gramble {
inline constexpr std::size_t kMessageRecordSize = 991;
inline constexpr std::size_t kMessageLines = 7;
inline constexpr std::size_t kMessageLineWidth = 80;
inline constexpr std::size_t kMessageTextLength = kMessageLines * kMessageLineWidth;
// Records read at a time by a search or a listing (some 15 KiB): the memory they take stays
// that of one block whatever the file's size, and a save whose free record is near the start
// reads little more than that record.
inline constexpr long long kMessageRecordsPerRead = 16;

// Place codes of the failures reported from here.
enum MessageFilePlace : int {
  kPlaceMessageRead = 2501,
  kPlaceMessageWrite = 2502,
};

namespace message_fields {
inline constexpr Int16Field kDeleted{0};
inline constexpr TextField kToName{2, 25};
inline constexpr TextField kFromName{27, 25};
inline constexpr TextField kPostDate{52, 10};
inline constexpr TextField kFromBbs{62, 35};
inline constexpr TextField kToBbs{97, 35};
inline constexpr TextField kText{132, kMessageTextLength};
inline constexpr BytesField kUnused{692, 241};
inline constexpr TextField kSubject{933, 35};
inline constexpr DoubleField kChecksum{968};
inline constexpr TextField kTail{976, 15};  // blanks
static_assert(kTail.end() == kMessageRecordSize);
constexpr TextField TextLine(std::size_t n) {  // n from 1
  return {kText.offset + kMessageLineWidth * (n - 1), kMessageLineWidth};
}
}  // namespace message_fields

// Texts at their full width, padding included.
struct MessageRecord {
  std::int16_t Deleted = 0;  // 0 waiting, 1 read (the record is free); any other value: free
  std::string ToName;
  std::string FromName;
  std::string PostDate;  // MM-DD-YYYY
  std::string FromBbs;
  std::string ToBbs;
  std::array<std::string, kMessageLines> Text;
  std::string Subject;
  double Checksum = 0;
  // The bytes no field names, kept as read: zero bytes and blanks in the records the door writes.
  std::string Unused = std::string(message_fields::kUnused.width, '\0');
  std::string Tail = std::string(message_fields::kTail.width, ' ');

  bool operator==(const MessageRecord&) const = default;
};

// Where a message from another BBS was written: that BBS's IBBS number and its own number for the
// message, which together make the message unique in a league.
struct MessageOrigin {
  std::string bbs;  // 3 characters
  std::uint32_t serial = 0;
  bool operator==(const MessageOrigin&) const = default;
};
// The origin a record carries in its unused bytes; none in the door's own messages.
std::optional<MessageOrigin> OriginOf(const MessageRecord& record);
void SetOrigin(MessageRecord& record, const MessageOrigin& origin);

// A message from another BBS as it may reach the door's file: waiting, every text cleaned
// (CleanText), the bytes no field names as the door writes them.
MessageRecord CleanedMessage(const MessageRecord& record);

std::string PackMessageRecord(const MessageRecord& record);
MessageRecord UnpackMessageRecord(std::string_view bytes);

// The sum of the character codes of the sender's player name at 30 characters, then ToName,
// Subject and line 1 of the text as the packed record stores them. The door never reads it.
double MessageChecksum(std::string_view sender_player_name, std::string_view packed);

// Whether a record is a waiting message for the player at the BBS: Deleted 0, ToName the
// player's name at its first 25 characters and ToBbs the BBS's name at its first 35, both
// trailing blanks aside and upper-cased.
bool IsAddressedTo(std::string_view packed, std::string_view player_name,
                   std::string_view bbs_name);

// The entered text cut into lines of whole words, each word followed by one blank; runs of
// blanks count as one. A line is shorter than 80 characters unless one word is longer. As many
// lines as the text needs; only the first 7 are stored.
std::vector<std::string> WrapMessageText(std::string_view text);

// Who sends, and when.
struct MessageSender {
  std::string PlayerName;  // 30 characters, upper case
  std::string BbsName;     // ConfigBbsName
  std::string PostDate;    // MM-DD-YYYY
};

struct ComposedMessage {
  std::string ToName;  // upper case
  std::string ToBbs;
  std::string Subject;  // upper case
  std::string Text;     // as entered, wrapped when saved
};

// The record a message is saved as.
MessageRecord MessageRecordOf(const MessageSender& sender, const ComposedMessage& message);

// Saves the message into the first record that is not waiting, or after the last complete one,
// under the whole file's write lock, which is held while the records are read up to the first
// free one and the message is written; returns its record number. A missing file is created.
long long SaveMessage(const std::filesystem::path& dir, const MessageSender& sender,
                      const ComposedMessage& message);

// A waiting message as read: its record number and its bytes.
struct WaitingMessage {
  long long record_number = 0;
  std::string bytes;
};

// The messages waiting for the player at the BBS, in file order, from one pass over the file
// under a read lock of the whole of it, a block of records at a time. A missing file is created.
std::vector<WaitingMessage> MessagesFor(const std::filesystem::path& dir,
                                        std::string_view player_name, std::string_view bbs_name);
// How many there are, from the same pass, with no message kept.
int CountWaitingMessages(const std::filesystem::path& dir, std::string_view player_name,
                         std::string_view bbs_name);

// Marks the message read if its record still holds it, changing only Deleted; true when it did.
// A record that changed since it was read (read on another node, and maybe a new message saved
// into it) is left as it is.
bool MarkMessageRead(const std::filesystem::path& dir, const WaitingMessage& message);

// The waiting messages addressed to a BBS other than bbs_name (compared trimmed and upper-cased
// at the width the record holds), in file order, under a read lock of the whole file: those
// that leave this BBS.
std::vector<WaitingMessage> MessagesLeaving(const std::filesystem::path& dir,
                                            std::string_view bbs_name);

// Marks read, as MarkMessageRead does, each message whose record still holds it, under the
// whole file's write lock, and flushes the file through sync. Returns how many it marked.
int MarkMessagesRead(const std::filesystem::path& dir, const std::vector<WaitingMessage>& messages,
                     FileSync& sync);

// Puts each message from another BBS, cleaned and with its origin, into a free record as a save
// does, under the whole file's write lock; a message whose origin a record of the file already
// carries (put in by a program stopped before it noted so) is not put in again. Flushed through
// sync; step, when set, is called with "msg:delivered" after each record is written. Returns how
// many went in.
int DeliverMessages(const std::filesystem::path& dir,
                    const std::vector<std::pair<MessageOrigin, MessageRecord>>& messages,
                    FileSync& sync, const std::function<void(const std::string&)>& step = {});

}  // namespace gramble
