// The top-player bulletins the BBS shows its callers between sessions, plain and ANSI, and the
// one way every bulletin file is written: locked as a whole before it is written, so that two
// nodes ending at once leave one whole bulletin, never a mix of both.
#pragma once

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

}  // namespace gramble
