// The top-player bulletins the BBS shows its callers between sessions, plain and ANSI, and the
// one way every bulletin file is written: locked as a whole before it is written, so that two
// nodes ending at once leave one whole bulletin, never a mix of both.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/file_locks.h"
#include "records/ranking.h"
#include "records/rankings_settings.h"

namespace gramble {

// Place codes of the failures reported from here.
enum BulletinPlace : int {
  kPlaceBulletinOpen = 2201,
  kPlaceBulletinEmpty = 2202,
  kPlaceBulletinWrite = 2203,
  kPlaceBulletinSync = 2204,
  kPlaceBulletinClose = 2205,
  kPlaceBulletinMark = 2206,
};

// The bytes of the two bulletins: their heading, then every listed entry (MaxListEntries limits
// only the screen).
std::string PlainBulletin(const Ranking& ranking);
std::string AnsiBulletin(const Ranking& ranking);

// Writes both bulletins unless their paths are "NONE".
void WriteTopPlayerBulletins(const Ranking& ranking, const RankingSettings& settings);

// Replaces the file at path with bytes: opened without emptying it, locked as a whole, then
// written over and cut to their length; not synced, as every session's end writes it again. Any
// failure (no such directory, no permission, a full disk,
// something else than a regular file there: a FIFO, a device, a directory) throws DoorFailure
// with the place code of its step; the open never waits. A symbolic link there that
// base/link_rule.h refuses leaves the file as it is: a bulletin is not worth a session.
void WriteBulletinFile(const std::string& path, std::string_view bytes);

// The small file in the door's folder through which nodes ending at once combine their
// bulletin writes (WriteBulletinsCombined): its first 8 bytes count the writes asked for while
// another node was writing; byte 8 is locked by the node writing, byte 16 while the count is read
// or raised.
inline constexpr const char* kBulletinMarkFileName = "GRAMBLE.BUL";

// Runs write, which builds bulletins from the shared files as they stand and writes them, unless
// another node is running its own write through the same mark file: then this node only marks
// the bulletins stale and returns at once, and that node, once written, runs its write again
// from the files as they then stand. So no node waits for another's bulletins, and the last
// write includes every score merged before any node asked for one. A mark file that cannot be
// opened (a refused link, no permission) leaves each node to write on its own; a failure of
// write is thrown, the marks it had not yet served left for the next session's end.
void WriteBulletinsCombined(const std::filesystem::path& mark_path,
                            const std::function<void()>& write);

}  // namespace gramble
