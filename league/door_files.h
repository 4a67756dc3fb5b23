// The league's work on the door's own shared files, under the locks the door keeps: a write
// lock on the whole of GRAMBLE.ISC while it is read and rewritten in place (a door waiting for
// the lock holds the file open, so it is never renamed over), and on the whole of GRAMBLE.MSG
// while messages are taken out of it or put in. Before GRAMBLE.ISC is rewritten its old bytes
// go to a journal beside it, so that a run killed half-way is undone by the next one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "league/packet.h"

namespace league {

inline constexpr char kIscJournalName[] = "GRAMBLE.ISC.LEAGUE-JOURNAL";

// The exchange file as the rewrite sees it and leaves it: the header record, then entries.
struct IscContent {
  std::string header;                // 251 bytes
  std::vector<std::string> entries;  // 251 bytes each
};

// Under the whole-file write lock: reads GRAMBLE.ISC (a missing or too short file gives the
// door's new header and no entries), lets change compute the new content, and writes it in
// place. The door's version text in the header is the door's: a new file gets " 1.5".
// step, when set, is called once the journal is in place and once the file is rewritten.
using StepHook = std::function<void(const std::string&)>;
void RewriteExchangeFile(const std::string& door_dir,
                         const std::function<IscContent(const IscContent&)>& change,
                         const StepHook& step = {});
// The content as it stands, under a read lock.
IscContent ReadExchangeContent(const std::string& door_dir);
// Puts back a journal left by a killed run; true when there was one.
bool RecoverExchangeJournal(const std::string& door_dir);

// A message waiting in GRAMBLE.MSG: its record number and bytes.
struct StoredMessage {
  long long record = 0;
  std::string bytes;
};
// The waiting messages (Deleted 0) whose ToBbs is not own_bbs.
std::vector<StoredMessage> OutgoingMessages(const std::string& door_dir, std::string_view own_bbs);
// Marks free (Deleted 1) each message whose record still holds it; flushed.
void MarkMessagesSent(const std::string& door_dir, const std::vector<StoredMessage>& messages);
// Puts each message into the first free record (or after the last), as the door's save does,
// with its origin and serial in the record's unused bytes; one already there (a run killed
// after it wrote) is not put in twice. Flushed. Returns how many went in.
// step, when set, is called after each record is written.
int DeliverMessages(const std::string& door_dir, const std::vector<PacketMessage>& messages,
                    const StepHook& step = {});

// A text from another BBS as it may reach a door's file: printable characters only, at the
// field's width.
std::string CleanText(std::string_view text, std::size_t width);
// An entry or message record from a packet, its texts cleaned and its numbers made sane.
std::string CleanEntry(std::string_view bytes);
std::string CleanMessage(std::string_view bytes);

// GRAMBLE.T10, replaced whole (the door only reads it).
void WriteTopTenFile(const std::string& door_dir, std::string_view bytes);

}  // namespace league
