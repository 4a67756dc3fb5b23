// The top-player bulletins the BBS shows its callers between sessions, plain and ANSI, and the
// one way every bulletin file is written: locked as a whole before it is written, so that two
// nodes ending at once leave one whole bulletin, never a mix of both.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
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
  kPlaceBulletinCount = 2206,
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

// The small file in the door's folder that lets a node leave out a bulletin write that would
// put back older standings than the bulletins hold: it counts the changes the door's writers make
// to GRAMBLE.ISC, and holds the count of the standings the bulletins were last written from.
inline constexpr const char* kBulletinCountFileName = "GRAMBLE.BUL";

// Counts one change of GRAMBLE.ISC in dir; the caller holds the write lock of GRAMBLE.ISC. A
// count that cannot be kept is left as it is: nothing is lost but a write left out.
void CountExchangeChange(const std::filesystem::path& dir);
// The changes counted so far (0 when none were); read while holding a lock of GRAMBLE.ISC, it is
// that of what the holder reads.
std::uint64_t ExchangeChangeCount(const std::filesystem::path& dir);

// A node's turn to write its merge into GRAMBLE.ISC, a lock on a byte of GRAMBLE.BUL past the
// counts: nodes that end their sessions together plan their merges at once under the exchange
// file's read lock, and the one with the turn writes while the others wait for it together and
// then plan again, instead of queueing for the write lock one after another. Taken before the
// exchange file's write lock, never while holding a lock of GRAMBLE.ISC.
class MergeTurn {
 public:
  // Takes the turn if no other node has it; never waits.
  explicit MergeTurn(const std::filesystem::path& dir);
  MergeTurn(const MergeTurn&) = delete;
  MergeTurn& operator=(const MergeTurn&) = delete;

  // False when another node has the turn, or when GRAMBLE.BUL cannot be opened.
  bool Held() const { return turn_ && turn_->Held(); }
  // Waits until the node that has the turn lets it go (at once when none has).
  void WaitForHolder() const;

 private:
  UniqueFd fd_;
  std::optional<RangeLock> turn_;  // let go before fd_ closes
};

enum class StandingsBulletin { kPlain, kAnsi };

// Runs write, which writes that bulletin (at path) from standings read at change count change,
// unless it was already written from a later count: that one holds every score these do; or,
// while the bulletin is there, from the same count and the same made_from (the exchange file's
// stamp as ScanExchangeFile read it, with the path and the door's name: BulletinMadeFrom), which
// are these standings. Nodes wait for one another's writes of one bulletin, so the last written
// is the latest read. False when left out. A count file that cannot be opened (a refused link,
// no permission) writes every time; a made_from of 0 never matches.
bool WriteBulletinOfChange(const std::filesystem::path& dir, StandingsBulletin bulletin,
                           std::uint64_t change, std::uint64_t made_from, const std::string& path,
                           const std::function<void()>& write);

// What a bulletin of path is made from, for WriteBulletinOfChange: the exchange file's stamp (0
// when unknown gives 0) with the path and the door's name, which its text holds.
std::uint64_t BulletinMadeFrom(std::uint64_t exchange_stamp, std::string_view path,
                               std::string_view door_name);

}  // namespace gramble
