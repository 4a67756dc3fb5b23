// The inter-BBS standings screen in pages of 15, and the scores option and session end that
// merge this BBS's players into the exchange file before showing it. Other BBSes' names reach
// the screen with their printable characters only.
#include <sys/stat.h>

#include "base/file_names.h"
#include "base/link_rule.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "game/score_screens.h"
#include "records/exchange_file.h"
#include "records/player_record.h"

namespace gramble {
namespace {

constexpr int kFirstEntryRow = 7;
constexpr int kLastEntryRow = 21;  // 15 entries to a page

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
  DisplayText(kit, StandingsScoreText(e.Score), {.fg = 12, .row = row, .col = 26});
  DisplayText(kit, Shown(e.Plays, 5), {.fg = 10, .row = row, .col = 34});
  DisplayText(kit, Shown(e.PlayerBbs, 34), {.fg = 11, .row = row, .col = 41});
  DisplayText(kit, Shown(e.Location, 3), {.fg = 14, .row = row, .col = 77});
}

void ShowTopTen(Kit& kit, const std::filesystem::path& dir) {
  const std::string path = FindFileAnyCase((dir / kTopTenFileName).string());
  // Another user's link would show the caller whatever file it leads to.
  if (const auto link = RefusedLinkAt(path)) {
    AppendErrorLogNotice(kit, RefusedLinkText(*link));
    return;
  }
  struct stat status;
  if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    DisplayFile(kit, path);
  }
}

ExchangeWriter WriterOf(const Kit& kit, const RankingSettings& settings) {
  return {settings.BbsName, kit.DoorName, kit.DoorVersion};
}

void MergeWithNotice(Kit& kit, const RankingSettings& settings) {
  ClearScreen(kit, 0);
  DisplayText(kit, " One Moment Please.... ", {.fg = 15, .bg = 1, .row = 12, .center = true});
  // The caller reads it while the merge waits for the other nodes.
  Present(kit);
  MergeLocalPlayers(settings.Dir, WriterOf(kit, settings));
}

}  // namespace

void ShowStandings(Kit& kit, const Standings& standings, const RankingSettings& settings,
                   std::string_view player_name) {
  const std::string own_name = ExchangeNameKey(player_name);
  const std::string own_bbs = ExchangeBbsKey(settings.BbsName);
  ShowHeading(kit, standings.header);
  int row = kFirstEntryRow;
  for (std::size_t i = 0; i < standings.entries.size(); ++i) {
    const StandingsEntry& e = standings.entries[i];
    if (IsShownEntry(e)) {
      ShowEntry(kit, e, row,
                ExchangeNameKey(e.Name) == own_name && ExchangeBbsKey(e.PlayerBbs) == own_bbs);
      if (row == kLastEntryRow) {
        if (PressEnterOrExit(kit)) return;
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
