#include "records/standings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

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
// network's standings are a line an entry.
void AddEntryLine(std::string& text, const StandingsEntry& e) {
  AppendShown(text, e.Name, kExchangeNameWidth);
  AppendStandingsScoreText(text, e.Score);
  text.push_back(' ');
  AppendShown(text, e.Plays, 5);
  text.push_back(' ');
  AppendShown(text, e.PlayerBbs, 34);
  text.push_back(' ');
  AppendShown(text, e.Location, 3);
  text.append(kCrLf);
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
// block at a time, so the memory taken is that of the entries kept.
Standings LoadRanked(const std::filesystem::path& dir, bool shown_only) {
  Standings standings;
  standings.header = ScanExchangeFile(dir, [&](std::string_view record) {
    const RecordReader in(record);
    const long long score = WholeExchangeScore(in.Get(entry::kScore));
    if (shown_only && score <= 0) return;
    standings.entries.push_back({in.Get(entry::kPlayerBbs), in.Get(entry::kName), score,
                                 in.Get(entry::kScoreDate), in.Get(entry::kLocation),
                                 in.Get(entry::kPlays)});
  });
  // Equal scores keep file order. The sign bit flipped, a score's bits order as the numbers do.
  std::vector<std::uint64_t> keys(standings.entries.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    keys[i] = static_cast<std::uint64_t>(standings.entries[i].Score) ^ (std::uint64_t{1} << 63);
  }
  ArrangeInOrder(standings.entries, OrderFromHighest(std::move(keys)));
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
  if (!IsNonePath(settings.BulletinPath)) {
    WriteBulletinFile(settings.BulletinPath, PlainStandingsBulletin(standings, door_name));
  }
  if (!IsNonePath(settings.AnsiBulletinPath)) {
    WriteBulletinFile(settings.AnsiBulletinPath, AnsiStandingsBulletin(standings, door_name));
  }
}

}  // namespace gramble
