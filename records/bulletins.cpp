#include "records/bulletins.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
