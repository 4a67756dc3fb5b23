#include "records/bulletins.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/file_stamp.h"
#include "base/link_rule.h"
#include "base/record_file.h"
#include "records/player_record.h"

namespace gramble {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCsi = "\x1b[";
constexpr std::size_t kIndent = 16;

// The start of a line of a bulletin: the indent and an optional colour.
void StartLine(std::string& text, std::string_view color) {
  text.append(kIndent, ' ');
  if (!color.empty()) text.append(kCsi).append(color);
}

// One line of a bulletin: the indent, an optional colour, the text, the line end.
void AddLine(std::string& text, std::string_view color, std::string_view line) {
  StartLine(text, color);
  text.append(line).append(kCrLf);
}

// An entry's line, appended in place: a full month's bulletins are a line a player.
void AddEntryLine(std::string& text, std::string_view color, const RankingEntry& entry) {
  StartLine(text, color);
  AppendShown(text, entry.Name, kPlayerNameWidth);
  text.append("  ");
  AppendScoreText(text, entry.Score);
  text.append(kCrLf);
}

// A bulletin's lines, plain text and ANSI (whose heading is spaced differently) with the ANSI
// colour of each; the entries follow.
struct BulletinLine {
  std::string_view plain;
  std::string_view ansi;
  std::string_view color;
};

constexpr BulletinLine kHeading[] = {
    {"Gramble           TOP          PLAYERS", "Gramble         TOP          PLAYERS", "1;32;40m"},
    {"========================================", "========================================",
     "1;37;40m"},
    {"Player's Name                     Score", "Player's Name                     Score",
     "1;31;40m"},
    {"________________________________________", "________________________________________",
     "1;37;40m"},
};
constexpr std::string_view kEntryColor = "1;36;40m";

// The bulletin's bytes into text, which is emptied first: one buffer serves both bulletins.
void BuildBulletin(std::string& text, const Ranking& ranking, bool ansi) {
  const std::size_t listed = ListedCount(ranking);
  text.clear();
  text.reserve((listed + 6) * 70);
  if (ansi) text.append(kCsi).append("2J").append(kCrLf);
  for (const BulletinLine& line : kHeading) {
    AddLine(text, ansi ? line.color : "", ansi ? line.ansi : line.plain);
  }
  text.append(" ").append(kCrLf);
  for (std::size_t i = 0; i < listed; ++i) {
    AddEntryLine(text, ansi ? kEntryColor : "", ranking[i]);
  }
}

std::string Bulletin(const Ranking& ranking, bool ansi) {
  std::string text;
  BuildBulletin(text, ranking, ansi);
  return text;
}

}  // namespace

std::string PlainBulletin(const Ranking& ranking) { return Bulletin(ranking, false); }

std::string AnsiBulletin(const Ranking& ranking) { return Bulletin(ranking, true); }

void WriteTopPlayerBulletins(const Ranking& ranking, const RankingSettings& settings) {
  // One buffer for both: a full month's bulletin is megabytes of fresh pages.
  std::string text;
  if (!IsNonePath(settings.BulletinPath)) {
    BuildBulletin(text, ranking, false);
    WriteBulletinFile(settings.BulletinPath, text);
  }
  if (!IsNonePath(settings.AnsiBulletinPath)) {
    BuildBulletin(text, ranking, true);
    WriteBulletinFile(settings.AnsiBulletinPath, text);
  }
}

namespace {

// GRAMBLE.BUL: the change count of GRAMBLE.ISC, then for each standings bulletin that of the
// standings it was last written from, each 8 bytes, lowest first; a byte only ever locked (the
// merge's turn); then for each bulletin what it was made from (BulletinMadeFrom), 8 bytes each.
constexpr off_t kChangeCountAt = 0;
constexpr off_t kCountSize = 8;
// The merge's turn: a lock on the byte after the counts, never written.
constexpr off_t kMergeTurnAt = 3 * kCountSize;

off_t WrittenCountAt(StandingsBulletin bulletin) {
  return kCountSize * (1 + static_cast<off_t>(bulletin));
}

// After the turn's byte: for each bulletin, what it was last written from (BulletinMadeFrom).
off_t MadeFromAt(StandingsBulletin bulletin) {
  return kCountSize * (4 + static_cast<off_t>(bulletin));
}

// The count at offset; a new, short or unreadable file counts 0.
std::uint64_t ReadCount(int fd, off_t at) {
  unsigned char bytes[kCountSize] = {};
  if (pread(fd, bytes, sizeof bytes, at) != static_cast<ssize_t>(sizeof bytes)) return 0;
  std::uint64_t count = 0;
  for (int i = kCountSize - 1; i >= 0; --i) count = (count << 8) | bytes[i];
  return count;
}

bool WriteCount(int fd, off_t at, std::uint64_t count) {
  unsigned char bytes[kCountSize];
  for (int i = 0; i < kCountSize; ++i) bytes[i] = static_cast<unsigned char>(count >> (8 * i));
  return pwrite(fd, bytes, sizeof bytes, at) == static_cast<ssize_t>(sizeof bytes);
}

// GRAMBLE.BUL opened for reading and writing, or -1 (a refused link is told at its open).
int OpenCounts(const std::filesystem::path& dir, int flags) {
  return OpenFileForWriting((dir / kBulletinCountFileName).string(), flags);
}

}  // namespace

void CountExchangeChange(const std::filesystem::path& dir) {
  const int opened = OpenCounts(dir, O_RDWR | O_CREAT);
  if (opened == -1) return;
  const UniqueFd fd(opened);
  // Whatever fails here only costs a bulletin write a node could have left out.
  WriteCount(fd.Get(), kChangeCountAt, ReadCount(fd.Get(), kChangeCountAt) + 1);
}

MergeTurn::MergeTurn(const std::filesystem::path& dir) : fd_(OpenCounts(dir, O_RDWR | O_CREAT)) {
  if (fd_.Get() != -1)
    turn_.emplace(fd_.Get(), LockKind::kWrite, kMergeTurnAt, 1, std::try_to_lock);
}

void MergeTurn::WaitForHolder() const {
  if (fd_.Get() == -1 || Held()) return;
  const RangeLock waited(fd_.Get(), LockKind::kRead, kMergeTurnAt, 1);
}

std::uint64_t ExchangeChangeCount(const std::filesystem::path& dir) {
  const int opened = OpenFileForReading((dir / kBulletinCountFileName).string());
  if (opened == -1) return 0;
  const UniqueFd fd(opened);
  return ReadCount(fd.Get(), kChangeCountAt);
}

std::uint64_t BulletinMadeFrom(std::uint64_t exchange_stamp, std::string_view path,
                               std::string_view door_name) {
  return StampWith(StampWith(StampWith(exchange_stamp, path), std::string_view("\0", 1)),
                   door_name);
}

bool WriteBulletinOfChange(const std::filesystem::path& dir, StandingsBulletin bulletin,
                           std::uint64_t change, std::uint64_t made_from, const std::string& path,
                           const std::function<void()>& write) {
  const int opened = OpenCounts(dir, O_RDWR | O_CREAT);
  if (opened == -1) {
    // Without the counts each node writes its own, one after another: slower, still whole.
    write();
    return true;
  }
  const UniqueFd fd(opened);
  const off_t at = WrittenCountAt(bulletin);
  const RangeLock writing(fd.Get(), LockKind::kWrite, at, kCountSize);
  const std::uint64_t written = ReadCount(fd.Get(), at);
  if (written > change) return false;
  // Equal counts are written again unless the exchange file was the same to the byte of its
  // size and times: a program that changed GRAMBLE.ISC without counting it may have been read
  // since.
  if (written == change && made_from != 0 &&
      ReadCount(fd.Get(), MadeFromAt(bulletin)) == made_from && access(path.c_str(), F_OK) == 0)
    return false;
  // Cleared first: a bulletin half written over is never taken for the one it replaced.
  const off_t made_at = MadeFromAt(bulletin);
  if (!WriteCount(fd.Get(), made_at, 0)) {
    ThrowErrno(errno, kPlaceBulletinCount, (dir / kBulletinCountFileName).string());
  }
  write();
  if (!WriteCount(fd.Get(), at, change) || !WriteCount(fd.Get(), made_at, made_from)) {
    ThrowErrno(errno, kPlaceBulletinCount, (dir / kBulletinCountFileName).string());
  }
  return true;
}

void WriteBulletinFile(const std::string& path, std::string_view bytes) {
  const int opened = OpenFileForWriting(path, O_WRONLY | O_CREAT);
  if (opened == -1) {
    const int error = errno;
    // The BBS shows an older bulletin; the refusal has been told.
    if (error == EACCES && RefusedLinkAt(path)) return;
    // The configured directory is not there: "Path not found" (76), not a missing file.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (error == ENOENT && !parent.empty() && !std::filesystem::is_directory(parent, ignored)) {
      throw DoorFailure(kErrPathNotFound, kPlaceBulletinOpen, "open " + path + ": no directory");
    }
    ThrowErrno(error, kPlaceBulletinOpen, "open " + path);
  }
  UniqueFd fd(opened);
  {
    // Written only once locked: another node writing the same bulletin finishes first. Written
    // over the old bytes and then cut to length, so that the file's pages are reused rather than
    // freed and taken again while other nodes wait for the lock. Not synced: every session's end
    // writes it afresh, and a sync a node would make every other node wait for.
    const RangeLock whole(fd.Get(), LockKind::kWrite, 0, 0);
    WriteAllAt(fd.Get(), 0, bytes, kPlaceBulletinWrite, path);
    if (ftruncate(fd.Get(), static_cast<off_t>(bytes.size())) == -1) {
      ThrowErrno(errno, kPlaceBulletinEmpty, "cut " + path);
    }
  }
  CloseFile(std::move(fd), kPlaceBulletinClose, path);
}

}  // namespace gramble
