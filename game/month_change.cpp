// The month change as a game start meets it: the player lookup finds the month ended, the game
// shows its notice and closes the month while the lookup holds the player file for it, then the
// player starts the new month's file.
#include "doorkit/output.h"
#include "game/game.h"
#include "records/monthly_maintenance.h"
#include "records/player_file.h"

namespace gramble {
namespace {

// Stays on the screen after its three seconds, for the game to replace.
void ShowMonthChangeNotice(Kit& kit) {
  ClearScreen(kit, 0);
  DrawBox(kit, {.top = 9,
                .left = 16,
                .bottom = 15,
                .right = 64,
                .style = 2,
                .frame_fg = 14,
                .frame_bg = 1,
                .fill_fg = 1,
                .fill_bg = 1,
                .fill_char = 176});
  DisplayText(kit, "Performing Monthly Hall of Fame Maintenance",
              {.fg = 7, .bg = 1, .row = 11, .col = 19});
  DisplayText(kit, "- One Moment Please -", {.fg = 7, .bg = 1, .row = 13, .col = 31});
  WaitSeconds(kit, 3);
}

}  // namespace

FoundPlayer FindOrCreateGamePlayer(Game& game, const PlayDay& today) {
  const MonthRule rule =
      game.config.MonthlyMaintenance != "N" ? MonthRule::kClose : MonthRule::kKeep;
  PlayerLookup lookup = FindOrCreatePlayer(game.Dir, game.PlayerName, today, rule);
  if (const FoundPlayer* found = std::get_if<FoundPlayer>(&lookup)) return *found;
  MonthChange& change = std::get<MonthChange>(lookup);
  const RankingSettings settings = RankingSettingsOf(game);
  // The day as the close begins, which names the closed month when its winner's date is damaged.
  const LocalTime now = game.kit.clock.Now();
  const PlayDay closing_day{now.year, now.month, now.day};
  ShowMonthChangeNotice(game.kit);
  RunMonthlyMaintenance(settings, closing_day);
  return change.StartNewMonth();
}

}  // namespace gramble
