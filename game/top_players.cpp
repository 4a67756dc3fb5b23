// The top-player screen of the month's ranking and the hall of fame shown after it.
#include <sys/stat.h>

#include "doorkit/output.h"
#include "game/score_screens.h"
#include "records/bulletins.h"
#include "records/hall_of_fame.h"
#include "records/player_file.h"
#include "records/player_record.h"

namespace gramble {
namespace {

// The current row once a heading is drawn: the first page's entries start on the row below it,
// a later page's on it, as the prompt for the next page comes before that page's heading.
constexpr int kFirstListRow = 6;
constexpr int kPromptRow = 20;  // an entry that would go here waits for the next page

std::string Fitted(std::string_view text, std::size_t width) {
  std::string fitted(text.substr(0, width));
  fitted.resize(width, ' ');
  return fitted;
}

// Clears the screen and draws the heading; the entries follow on the rows after kFirstListRow.
void ShowTopPlayersHeading(Kit& kit) {
  ClearScreen(kit, 0);
  DisplayText(kit, "Grambles         TOP         PLAYERS", {.fg = 13, .row = 1, .col = 20});
  DisplayText(kit, std::string(39, '='), {.fg = 7, .row = 2, .col = 20});
  DisplayText(kit, "Player's Name" + std::string(21, ' ') + "Score" + "     Last  Play",
              {.fg = 11, .row = 3, .col = 13});
  DisplayText(kit, std::string(54, '_'), {.fg = 7, .row = 4, .col = 13});
}

}  // namespace

void ShowTopPlayers(Kit& kit, const Ranking& ranking, const RankingSettings& settings) {
  ShowTopPlayersHeading(kit);
  int row = kFirstListRow;
  bool exited = false;
  for (std::size_t i = 0; i < ranking.size(); ++i) {
    if (++row == kPromptRow) {
      if (PressEnterOrExit(kit)) {
        exited = true;
        break;
      }
      ShowTopPlayersHeading(kit);
      row = kFirstListRow;
    }
    const RankingEntry& entry = ranking[i];
    if (!IsListed(entry)) break;
    DisplayText(kit,
                Fitted(ShownName(entry.Name), kPlayerNameWidth) + "  " + ScoreText(entry.Score) +
                    std::string(6, ' ') + Fitted(entry.LastPlayDate, 8),
                {.fg = 10, .row = row, .col = 13});
    // A negative setting never reaches its count: every entry is listed.
    if (settings.MaxListEntries > 0 && static_cast<long long>(i) + 1 >= settings.MaxListEntries) {
      break;
    }
  }
  if (!exited) PressEnter(kit);
  ShowHallOfFame(kit, settings.Dir);
}

void ShowScores(Kit& kit, const RankingSettings& settings) {
  ShowTopPlayers(kit, BuildRanking(settings.Dir), settings);
}

void ShowAndWriteRankings(Kit& kit, const RankingSettings& settings, std::string_view player_name,
                          double unsaved_points) {
  const Ranking ranking = BuildRanking(settings.Dir, PointsToSave{player_name, unsaved_points});
  const std::uint64_t read = PlayerFileStamp(settings.Dir);
  ShowTopPlayers(kit, ranking, settings);
  // The bulletins show the ranking as it stands when the caller leaves: one who read the list
  // for minutes must not put back the list of before another node's caller left.
  if (PlayerFileStamp(settings.Dir) != read) {
    WriteTopPlayerBulletins(BuildRanking(settings.Dir), settings);
  } else {
    WriteTopPlayerBulletins(ranking, settings);
  }
}

void ShowHallOfFame(Kit& kit, const std::filesystem::path& dir) {
  const bool ansi = kit.caller.AnsiGraphics && kit.caller.ColorOn;
  const std::filesystem::path path = dir / (ansi ? kAnsiHallOfFame : kPlainHallOfFame);
  struct stat status;
  if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    DisplayFile(kit, path.string());
  }
}

}  // namespace gramble
