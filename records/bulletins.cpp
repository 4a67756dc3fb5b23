#include "records/bulletins.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "base/door_error.h"
#include "base/file_names.h"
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

constexpr off_t kMarkCountSize = 8;
constexpr off_t kWriterByte = 8;
constexpr off_t kMarkByte = 16;

// Takes a write lock on one byte without waiting: false when another node holds it.
bool TryLockByte(int fd, off_t start, const std::filesystem::path& path) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) return false;
  ThrowErrno(errno, kPlaceBulletinMark, "lock " + path.string());
}

void UnlockByte(int fd, off_t start) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = 1;
  fcntl(fd, F_OFD_SETLK, &lock);
}

// The count of marks; a new or damaged file counts 0.
std::uint64_t ReadMarkCount(int fd) {
  unsigned char bytes[kMarkCountSize] = {};
  if (pread(fd, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return 0;
  std::uint64_t count = 0;
  for (int i = kMarkCountSize - 1; i >= 0; --i) count = (count << 8) | bytes[i];
  return count;
}

void WriteMarkCount(int fd, std::uint64_t count, const std::filesystem::path& path) {
  std::string bytes(kMarkCountSize, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(count >> (8 * i));
  WriteAllAt(fd, 0, bytes, kPlaceBulletinMark, path.string());
}

}  // namespace

void WriteBulletinsCombined(const std::filesystem::path& mark_path,
                            const std::function<void()>& write) {
  const int opened = OpenFileForWriting(mark_path.string(), O_RDWR | O_CREAT);
  if (opened == -1) {
    // Without the mark file (a refused link is told at its open) each node writes its own, one
    // after another: slower, still whole.
    write();
    return;
  }
  const UniqueFd fd(opened);
  if (!TryLockByte(fd.Get(), kWriterByte, mark_path)) {
    // The writer checks the count under the mark lock before it lets go of the writer's byte, so
    // a mark raised while it is held is always seen; a writer gone meanwhile leaves the byte free.
    const RangeLock mark(fd.Get(), LockKind::kWrite, kMarkByte, 1);
    if (!TryLockByte(fd.Get(), kWriterByte, mark_path)) {
      WriteMarkCount(fd.Get(), ReadMarkCount(fd.Get()) + 1, mark_path);
      return;
    }
  }
  // Closing fd on a throw lets go of the writer's byte.
  for (;;) {
    std::uint64_t seen = 0;
    {
      const RangeLock mark(fd.Get(), LockKind::kWrite, kMarkByte, 1);
      seen = ReadMarkCount(fd.Get());
    }
    write();
    const RangeLock mark(fd.Get(), LockKind::kWrite, kMarkByte, 1);
    if (ReadMarkCount(fd.Get()) == seen) {
      UnlockByte(fd.Get(), kWriterByte);
      return;
    }
  }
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
