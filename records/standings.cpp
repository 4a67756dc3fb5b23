#include "records/standings.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/file_names.h"
#include "base/fixed_record.h"
#include "records/bulletins.h"
#include "records/player_record.h"

namespace gramble {
namespace {

namespace entry = exchange_entry_fields;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kBulletinTitle = "    I n t e r - B B S    S T A N D I N G S";
constexpr std::string_view kBulletinColumns =
    "Player Name..............   Score Plays BBS Name.......................... LOC";

constexpr int kFirstEntryRow = 7;
constexpr int kLastEntryRow = 21;  // 15 entries to a page

std::string RightAligned(long long value, std::size_t width) {
  const std::string digits = std::to_string(value);
  return std::string(digits.size() < width ? width - digits.size() : 0, ' ') + digits;
}

bool IsShown(const StandingsEntry& e) { return e.Score > 0; }

std::string PriorScoreText(const ExchangeHeader& header) {
  return std::to_string(WholeExchangeScore(header.PriorWinnerScore));
}

// The 78 characters of an entry in the bulletins.
std::string EntryText(const StandingsEntry& e) {
  return Shown(e.Name, kExchangeNameWidth) + RightAligned(e.Score, 8) + " " + Shown(e.Plays, 5) +
         " " + Shown(e.PlayerBbs, 34) + " " + Shown(e.Location, 3);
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

void ShowHeading(Kit& kit, const ExchangeHeader& header) {
  ClearScreen(kit, 0);
  DisplayText(kit, " " + kit.DoorName + " Inter-BBS Standings ",
              {.fg = 15, .bg = 4, .row = 1, .center = true});
  DisplayText(kit,
              "}Prior Winner:} @" + ShownTrimmed(header.PriorWinnerName) + ",@ }" +
                  ShownTrimmed(header.PriorWinnerBbs) + "} @" + PriorScoreText(header) + "@",
              {.fg = 15, .row = 3, .center = true, .codes = true});
  DisplayText(kit,
              "Player Name.............. "
              "  Score Plays BBS Name..........................  LOC",
              {.fg = 15, .bg = 4, .row = 5, .col = 1});
}

void ShowEntry(Kit& kit, const StandingsEntry& e, int row, bool own) {
  DisplayText(kit, Shown(e.Name, kExchangeNameWidth),
              {.fg = own ? 12 : 15, .blink = own, .row = row, .col = 1});
  DisplayText(kit, RightAligned(e.Score, 8), {.fg = 12, .row = row, .col = 26});
  DisplayText(kit, Shown(e.Plays, 5), {.fg = 10, .row = row, .col = 34});
  DisplayText(kit, Shown(e.PlayerBbs, 34), {.fg = 11, .row = row, .col = 41});
  DisplayText(kit, Shown(e.Location, 3), {.fg = 14, .row = row, .col = 77});
}

void ShowTopTen(Kit& kit, const std::filesystem::path& dir) {
  const std::string path = FindFileAnyCase((dir / kTopTenFileName).string());
  struct stat status;
  if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    DisplayFile(kit, path, true, 1);
  }
}

ExchangeWriter WriterOf(const Kit& kit, const RankingSettings& settings) {
  return {settings.BbsName, kit.DoorName, kit.DoorVersion};
}

void MergeWithNotice(Kit& kit, const RankingSettings& settings) {
  ClearScreen(kit, 0);
  DisplayText(kit, " One Moment Please.... ", {.fg = 15, .bg = 1, .row = 12, .center = true});
  MergeLocalPlayers(settings.Dir, WriterOf(kit, settings));
}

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
  // Stable, so equal scores keep file order.
  std::stable_sort(
      standings.entries.begin(), standings.entries.end(),
      [](const StandingsEntry& a, const StandingsEntry& b) { return a.Score > b.Score; });
  return standings;
}

}  // namespace

Standings LoadStandings(const std::filesystem::path& dir) { return LoadRanked(dir, false); }

Standings LoadShownStandings(const std::filesystem::path& dir) { return LoadRanked(dir, true); }

void ShowStandings(Kit& kit, const Standings& standings, const RankingSettings& settings,
                   std::string_view player_name) {
  const std::string own_name = ExchangeNameKey(player_name);
  const std::string own_bbs = ExchangeBbsKey(settings.BbsName);
  ShowHeading(kit, standings.header);
  int row = kFirstEntryRow;
  for (std::size_t i = 0; i < standings.entries.size(); ++i) {
    const StandingsEntry& e = standings.entries[i];
    if (IsShown(e)) {
      ShowEntry(kit, e, row,
                ExchangeNameKey(e.Name) == own_name && ExchangeBbsKey(e.PlayerBbs) == own_bbs);
      if (row == kLastEntryRow) {
        PressEnterOrExit(kit);
        if (IsExitAnswer(kit.InputText)) return;
        ShowHeading(kit, standings.header);
        row = kFirstEntryRow;
      } else {
        ++row;
      }
    }
    // A negative setting never reaches its count: every entry is listed.
    if (settings.MaxListEntries > 0 && static_cast<long long>(i) + 1 >= settings.MaxListEntries) {
      break;
    }
  }
  PressEnter(kit);
  FlushInput(kit);
  ShowTopTen(kit, settings.Dir);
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
    if (IsShown(e)) AddLine(text, EntryText(e));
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
    if (IsShown(e)) AddLine(text, entry_color + EntryText(e));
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

void ShowInterBbsScores(Kit& kit, const RankingSettings& settings, std::string_view player_name) {
  MergeWithNotice(kit, settings);
  ShowStandings(kit, LoadShownStandings(settings.Dir), settings, player_name);
}

void ShowAndWriteStandings(Kit& kit, const RankingSettings& settings,
                           std::string_view player_name) {
  MergeWithNotice(kit, settings);
  const Standings standings = LoadShownStandings(settings.Dir);
  ShowStandings(kit, standings, settings, player_name);
  WriteStandingsBulletins(standings, settings, kit.DoorName);
}

}  // namespace gramble
