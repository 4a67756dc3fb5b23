#include "records/hall_of_fame.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <optional>
#include <vector>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/fixed_record.h"
#include "base/link_rule.h"
#include "base/numbers.h"
#include "base/record_file.h"
#include "base/replace_file.h"
#include "records/bulletins.h"
#include "records/player_record.h"
#include "records/ranking.h"

namespace gramble {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kTitle = "Grambles       Hall of Fame";
constexpr std::size_t kLabelWidth = 5;
// The lines are centred for the 80 columns of a caller's screen.
constexpr std::size_t kScreenColumns = 80;

// (80 - length) / 2 blanks, the half going to the even neighbour; none for a text of 80 or
// more, which starts at column 1.
std::string Centered(std::string_view text) {
  if (text.size() >= kScreenColumns) return std::string(text);
  const std::size_t room = kScreenColumns - text.size();
  std::size_t blanks = room / 2;
  if (room % 2 == 1 && blanks % 2 == 1) ++blanks;
  return std::string(blanks, ' ').append(text);
}

std::string DottedName(std::string_view name) {
  std::string dotted(TrimTrailingBlanks(ShownName(name.substr(0, kPlayerNameWidth))));
  dotted.resize(kPlayerNameWidth, '.');
  return dotted;
}

std::string PlainHeader(std::string_view bbs_name) {
  std::string text = Centered(bbs_name);
  text.append(kCrLf).append(Centered(kTitle)).append(kCrLf).append(" ").append(kCrLf);
  return text;
}

std::string AnsiHeader(std::string_view bbs_name) {
  std::string text(kCsi);
  text.append("2J").append(kCrLf);
  text.append(kCsi).append("1;34m").append(Centered(bbs_name)).append(kCrLf);
  text.append(kCsi).append("1;31m").append(Centered(kTitle)).append(kCrLf);
  text.append(" ").append(kCrLf);
  return text;
}

// The ANSI file indents by the plain text's width rounded down, unlike every other centring.
std::string AnsiEntryLine(const HallOfFameEntry& entry) {
  const std::string plain = HallOfFameEntryText(entry.name, entry.score, entry.label);
  const std::size_t blanks =
      plain.size() < kScreenColumns ? (kScreenColumns - plain.size()) / 2 : 0;
  std::string line(blanks, ' ');
  line.append(kCsi).append("1;33m").append(entry.label.substr(0, kLabelWidth)).append("  ");
  line.append(kCsi).append("1;36m").append(DottedName(entry.name)).append(" ");
  line.append(kCsi).append("1;37m").append(ScoreText(entry.score));
  return line;
}

bool Exists(const std::filesystem::path& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// Appends to the file, made with its header when it is missing; a last line without its line
// end is ended first, so that the new line stands on its own.
void AppendLine(const std::filesystem::path& path, const std::string& header,
                const std::string& line) {
  const bool existed = Exists(path);
  const int opened = OpenFileForWriting(path.string(), O_RDWR | O_APPEND | O_CREAT);
  if (opened == -1) {
    // The month still closes; the refusal has been told.
    if (errno == EACCES && RefusedLinkAt(path.string())) return;
    ThrowErrno(errno, kPlaceHallOfFameOpen, "open " + path.string());
  }
  UniqueFd fd(opened);

  std::string text;
  if (!existed) text = header;
  struct stat status;
  if (existed && fstat(fd.Get(), &status) == 0 && status.st_size > 0) {
    char last = '\n';
    if (pread(fd.Get(), &last, 1, status.st_size - 1) == 1 && last != '\n' && last != '\r') {
      text.append(kCrLf);
    }
  }
  text.append(line).append(kCrLf);
  WriteAllBytes(fd.Get(), text, kPlaceHallOfFameWrite, path.string());
  SyncFile(fd.Get(), kPlaceHallOfFameWrite, path.string());
  CloseFile(std::move(fd), kPlaceHallOfFameWrite, path.string());
}

// The file's lines; nullopt when it does not exist.
std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path& path) {
  const auto data = ReadWholeFile(path.string());
  if (!data) {
    if (errno == ENOENT) return std::nullopt;
    ThrowErrno(errno, kPlaceHallOfFameRead, "read " + path.string());
  }
  return SplitTextLines(*data);
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append(kCrLf);
  return text;
}

// The number of months kept, or nullopt to keep them all.
std::optional<std::size_t> MonthsKept(const std::string& setting) {
  const double kept = std::nearbyint(LeadingNumber(setting));
  // A negative count, like 0, keeps every month: a setting cannot ask for the entries to go.
  if (!(kept >= 1) || kept > 1e9) return std::nullopt;
  return static_cast<std::size_t>(kept);
}

bool ValidDate(std::string_view date) {
  if (date.size() != 8 || date[2] != '-' || date[5] != '-') return false;
  for (std::size_t i : {0, 1, 3, 4, 6, 7}) {
    if (date[i] < '0' || date[i] > '9') return false;
  }
  const int month = (date[0] - '0') * 10 + (date[1] - '0');
  const int day = (date[3] - '0') * 10 + (date[4] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace

std::string MonthLabel(std::string_view month, std::string_view last_play_date,
                       const PlayDay& today) {
  std::string label(month.substr(0, 2));
  label.resize(2, ' ');
  label += '/';
  if (ValidDate(last_play_date)) return label.append(last_play_date.substr(6, 2));
  const int year = today.month == 1 ? today.year - 1 : today.year;
  const int two_digits = ((year % 100) + 100) % 100;
  label += static_cast<char>('0' + two_digits / 10);
  label += static_cast<char>('0' + two_digits % 10);
  return label;
}

std::string HallOfFameEntryText(std::string_view name, double score, std::string_view label) {
  std::string text(label.substr(0, kLabelWidth));
  return text.append("  ").append(DottedName(name)).append(" ").append(ScoreText(score));
}

void AppendHallOfFameEntry(const std::filesystem::path& dir, const HallOfFameEntry& entry,
                           std::string_view bbs_name) {
  AppendLine(dir / kPlainHallOfFame, PlainHeader(bbs_name),
             Centered(HallOfFameEntryText(entry.name, entry.score, entry.label)));
  AppendLine(dir / kAnsiHallOfFame, AnsiHeader(bbs_name), AnsiEntryLine(entry));
}

void PublishHallOfFame(const RankingSettings& settings) {
  const std::pair<const char*, const std::string*> copies[] = {
      {kPlainHallOfFame, &settings.HallOfFameCopyPath},
      {kAnsiHallOfFame, &settings.HallOfFameAnsiCopyPath},
  };
  for (const auto& [file_name, copy_path] : copies) {
    if (IsNonePath(*copy_path)) continue;
    const std::filesystem::path source = settings.Dir / file_name;
    // Not written this month, and what such a link names is not ours to copy.
    if (RefusedLinkAt(source.string())) continue;
    // Only the month change writes the hall of fame, and one node at a time makes it.
    const auto lines = ReadLines(source);
    if (!lines) ThrowErrno(ENOENT, kPlaceHallOfFameRead, "read " + source.string());
    WriteBulletinFile(*copy_path, JoinLines(*lines));
  }
}

void TrimHallOfFame(const RankingSettings& settings, std::string_view file_name) {
  const std::optional<std::size_t> kept = MonthsKept(settings.MaxHallOfFameEntries);
  if (!kept) return;
  const std::filesystem::path path = settings.Dir / file_name;
  if (RefusedLinkAt(path.string())) return;
  const auto lines = ReadLines(path);
  if (!lines) return;
  const std::size_t header = file_name == kPlainHallOfFame ? 3 : 4;
  if (lines->size() <= header + *kept) return;
  std::vector<std::string> trimmed(lines->begin(), lines->begin() + header);
  trimmed.insert(trimmed.end(), lines->end() - static_cast<std::ptrdiff_t>(*kept), lines->end());
  ReplaceFile(path.string(), JoinLines(trimmed), kPlaceHallOfFameTrimWrite);
}

}  // namespace gramble
