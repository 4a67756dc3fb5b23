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

// One line of a bulletin: the indent, an optional colour, the text, the line end.
void AddLine(std::string& text, std::string_view color, std::string_view line) {
  text.append(kIndent, ' ');
  if (!color.empty()) text.append(kCsi).append(color);
  text.append(line).append(kCrLf);
}

std::string EntryText(const RankingEntry& entry) {
  std::string name = ShownName(entry.Name).substr(0, kPlayerNameWidth);
  name.resize(kPlayerNameWidth, ' ');
  return name + "  " + ScoreText(entry.Score);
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

std::string Bulletin(const Ranking& ranking, bool ansi) {
  const std::size_t listed = ListedCount(ranking);
  std::string text;
  text.reserve((listed + 6) * 70);
  if (ansi) text.append(kCsi).append("2J").append(kCrLf);
  for (const BulletinLine& line : kHeading) {
    AddLine(text, ansi ? line.color : "", ansi ? line.ansi : line.plain);
  }
  text.append(" ").append(kCrLf);
  for (std::size_t i = 0; i < listed; ++i) {
    AddLine(text, ansi ? kEntryColor : "", EntryText(ranking[i]));
  }
  return text;
}

}  // namespace

std::string PlainBulletin(const Ranking& ranking) { return Bulletin(ranking, false); }

std::string AnsiBulletin(const Ranking& ranking) { return Bulletin(ranking, true); }

void WriteTopPlayerBulletins(const Ranking& ranking, const RankingSettings& settings) {
  if (!IsNonePath(settings.BulletinPath)) {
    WriteBulletinFile(settings.BulletinPath, PlainBulletin(ranking));
  }
  if (!IsNonePath(settings.AnsiBulletinPath)) {
    WriteBulletinFile(settings.AnsiBulletinPath, AnsiBulletin(ranking));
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
    // Emptied only once locked: another node writing the same bulletin finishes first.
    const RangeLock whole(fd.Get(), LockKind::kWrite, 0, 0);
    if (ftruncate(fd.Get(), 0) == -1) {
      ThrowErrno(errno, kPlaceBulletinEmpty, "empty " + path);
    }
    WriteAllBytes(fd.Get(), bytes, kPlaceBulletinWrite, path);
    SyncFile(fd.Get(), kPlaceBulletinSync, path);
  }
  CloseFile(std::move(fd), kPlaceBulletinClose, path);
}

}  // namespace gramble
