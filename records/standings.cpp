#include "records/standings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "base/file_names.h"
#include "base/fixed_record.h"
#include "base/replace_file.h"
#include "records/bulletins.h"
#include "records/player_record.h"
#include "records/ranking.h"

namespace gramble {
namespace {

namespace entry = exchange_entry_fields;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kBulletinTitle = "    I n t e r - B B S    S T A N D I N G S";
constexpr std::string_view kBulletinColumns =
    "Player Name..............   Score Plays BBS Name.......................... LOC";

// The 78 characters of an entry in the bulletins and the line's end, appended in place: a
// network's standings are a line an entry, built in a buffer of its own and appended whole.
void AddEntryLine(std::string& text, const StandingsEntry& e) {
  constexpr std::size_t kScoreAt = kExchangeNameWidth;  // 8 characters
  constexpr std::size_t kPlaysAt = kScoreAt + 9;        // 5, after a blank
  constexpr std::size_t kBbsAt = kPlaysAt + 6;          // 34
  constexpr std::size_t kLocationAt = kBbsAt + 35;      // 3
  constexpr std::size_t kLength = kLocationAt + 3;
  static_assert(kLength == 78);
  char line[kLength + 2];
  std::memset(line, ' ', kLength);
  line[kLength] = '\r';
  line[kLength + 1] = '\n';
  FillShown(line, e.Name, kExchangeNameWidth);
  char digits[24];
  const auto length =
      static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, e.Score).ptr - digits);
  if (length <= 8) {
    std::memcpy(line + kScoreAt + 8 - length, digits, length);
  } else {
    // A score too long for its field pushes the rest of the line along, as the text has it.
    text.append(line, kScoreAt).append(digits, length);
    std::string rest(line + kScoreAt + 8, kLength + 2 - kScoreAt - 8);
    FillShown(rest.data() + 1, e.Plays, 5);
    FillShown(rest.data() + 7, e.PlayerBbs, 34);
    FillShown(rest.data() + 42, e.Location, 3);
    text.append(rest);
    return;
  }
  FillShown(line + kPlaysAt, e.Plays, 5);
  FillShown(line + kBbsAt, e.PlayerBbs, 34);
  FillShown(line + kLocationAt, e.Location, 3);
  text.append(line, sizeof line);
}

std::string PriorWinnerText(const ExchangeHeader& header) {
  return "Prior Winner: " + ShownTrimmed(header.PriorWinnerName) + ", " +
         ShownTrimmed(header.PriorWinnerBbs) + " " + PriorScoreText(header);
}

// The bulletins centre a line of length k behind 41 - (k + 1) / 2 blanks.
std::string CentringBlanks(std::string_view line) {
  const long long blanks = 41 - static_cast<long long>(line.size() + 1) / 2;
  return std::string(blanks > 0 ? static_cast<std::size_t>(blanks) : 0, ' ');
}

void AddLine(std::string& text, std::string_view line) { text.append(line).append(kCrLf); }

// The exchange file ranked, every entry or only those the standings show. The file is scanned a
// block at a time, and what the entries need of each record kept is set aside in one buffer;
// the entries are made once they are ordered, so that what a list reads of them lies in its
// order in memory (made in file order and then sorted, every entry's texts would be a jump
// away from the last one's).
Standings LoadRanked(const std::filesystem::path& dir, bool shown_only) {
  constexpr std::size_t kUsed = entry::kPlays.end();  // the fields an entry holds end here
  static_assert(entry::kPlayerBbs.end() <= kUsed && entry::kName.end() <= kUsed &&
                entry::kScoreDate.end() <= kUsed && entry::kLocation.end() <= kUsed);
  std::string kept;
  std::vector<long long> scores;
  // Room for every record at once, as the file's size says: a full network's buffer grown bit
  // by bit is copied over and over.
  std::error_code no_size;
  const std::uintmax_t size = std::filesystem::file_size(dir / kExchangeFileName, no_size);
  if (!no_size) {
    const std::size_t records = static_cast<std::size_t>(size / kExchangeRecordSize);
    kept.reserve(records * kUsed);
    scores.reserve(records);
  }
  Standings standings;
  standings.header = ScanExchangeFile(
      dir,
      [&](std::string_view record) {
        const long long score = WholeExchangeScore(RecordReader(record).Get(entry::kScore));
        if (shown_only && score <= 0) return;
        kept.append(record.substr(0, kUsed));
        scores.push_back(score);
      },
      &standings.change, &standings.stamp);
  // Equal scores keep file order. The sign bit flipped, a score's bits order as the numbers do.
  std::vector<std::uint64_t> keys(scores.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    keys[i] = static_cast<std::uint64_t>(scores[i]) ^ (std::uint64_t{1} << 63);
  }
  standings.entries.reserve(scores.size());
  for (const std::uint32_t i : OrderFromHighest(std::move(keys))) {
    const std::string_view record = std::string_view(kept).substr(i * kUsed, kUsed);
    const auto field = [&](TextField f) { return record.substr(f.offset, f.width); };
    standings.entries.push_back({field(entry::kPlayerBbs), field(entry::kName), scores[i],
                                 field(entry::kScoreDate), field(entry::kLocation),
                                 field(entry::kPlays)});
  }
  return standings;
}

}  // namespace

void AppendStandingsScoreText(std::string& text, long long score) {
  char digits[24];
  const auto length =
      static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, score).ptr - digits);
  if (length < 8) text.append(8 - length, ' ');
  text.append(digits, length);
}

bool IsShownEntry(const StandingsEntry& entry) { return entry.Score > 0; }

std::string StandingsScoreText(long long score) {
  std::string text;
  AppendStandingsScoreText(text, score);
  return text;
}

std::string PriorScoreText(const ExchangeHeader& header) {
  return std::to_string(WholeExchangeScore(header.PriorWinnerScore));
}

Standings LoadStandings(const std::filesystem::path& dir) { return LoadRanked(dir, false); }

Standings LoadShownStandings(const std::filesystem::path& dir) { return LoadRanked(dir, true); }

void WriteTopTenFile(const std::filesystem::path& dir, std::string_view bytes, FileSync& sync) {
  const std::string path = (dir / kTopTenFileName).string();
  if (const auto old = ReadWholeFile(path); old && *old == bytes) return;
  ReplaceFile(path, bytes, kPlaceTopTenWrite, sync);
}

std::string PlainStandingsBulletin(const Standings& standings, std::string_view door_name) {
  std::string text;
  text.reserve((standings.entries.size() + 6) * 80);
  const std::string title = std::string(door_name).append(kBulletinTitle);
  const std::string winner = PriorWinnerText(standings.header);
  AddLine(text, CentringBlanks(title) + title);
  AddLine(text, " ");
  AddLine(text, CentringBlanks(winner) + winner);
  AddLine(text, " ");
  AddLine(text, kBulletinColumns);
  AddLine(text, " ");
  for (const StandingsEntry& e : standings.entries) {
    if (IsShownEntry(e)) AddEntryLine(text, e);
  }
  return text;
}

std::string AnsiStandingsBulletin(const Standings& standings, std::string_view door_name) {
  std::string text;
  text.reserve((standings.entries.size() + 8) * 90);
  const std::string title = " " + std::string(door_name).append(kBulletinTitle).append(" ");
  const std::string winner = PriorWinnerText(standings.header);
  const auto csi = [](std::string_view code) { return std::string(kCsi).append(code); };
  AddLine(text, csi("2J"));
  AddLine(text, CentringBlanks(title) + csi("1;37;41m") + title);
  AddLine(text, csi("1;37;40m") + " ");
  AddLine(text, CentringBlanks(winner) + csi("1;33;40m") + winner);
  AddLine(text, csi("1;37;40m") + " ");
  AddLine(text, csi("1;37;41m").append(kBulletinColumns));
  AddLine(text, csi("1;37;40m") + " ");
  const std::string entry_color = csi("1;36;40m");
  for (const StandingsEntry& e : standings.entries) {
    if (!IsShownEntry(e)) continue;
    text.append(entry_color);
    AddEntryLine(text, e);
  }
  return text;
}

void WriteStandingsBulletins(const Standings& standings, const RankingSettings& settings,
                             std::string_view door_name) {
  // Standings read before another node's merge (this caller may have paged through them for
  // minutes) never replace the bulletins that node wrote, and the same standings are not written
  // twice.
  for (const auto& [bulletin, path] :
       {std::pair{StandingsBulletin::kPlain, &settings.BulletinPath},
        std::pair{StandingsBulletin::kAnsi, &settings.AnsiBulletinPath}}) {
    if (IsNonePath(*path)) continue;
    WriteBulletinOfChange(settings.Dir, bulletin, standings.change,
                          BulletinMadeFrom(standings.stamp, *path, door_name), *path, [&] {
                            WriteBulletinFile(*path,
                                              bulletin == StandingsBulletin::kPlain
                                                  ? PlainStandingsBulletin(standings, door_name)
                                                  : AnsiStandingsBulletin(standings, door_name));
                          });
  }
}

}  // namespace gramble
