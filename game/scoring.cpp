// Points for words, the five-column bonus and the end of a game with the offer of another.
#include <string>

#include "doorkit/output.h"
#include "game/game.h"
#include "records/player_file.h"

namespace gramble {
namespace {

constexpr double kBonus = 1000;

bool AllColumnsFull(const Game& game) {
  for (const auto& column : game.Columns) {
    if (column.size() < kWordsPerColumn) return false;
  }
  return true;
}

}  // namespace

void AddWordPoints(Game& game, const std::string& word) {
  for (const char c : word) game.GameScore += static_cast<unsigned char>(c);
}

void ClearGame(Game& game) {
  game.IsFirstGame = false;
  game.GameScore = 0;
  game.Played = PlayedWords{};
  game.PlayedCount = 0;
  for (auto& column : game.Columns) column.clear();
  for (int row = 17; row <= 22; ++row) ClearLine(game.kit, row, 54, 0);
  for (int row = 5; row <= 17; ++row) ClearSpan(game.kit, row, 1, 49, 0);
}

void EndGame(Game& game) {
  Kit& kit = game.kit;
  double points = game.GameScore;
  if (AllColumnsFull(game)) {
    DisplayText(kit, " 1000 Pt. Bonus Applied ", {.fg = 15, .bg = 1, .row = 21, .col = 54});
    WaitSeconds(kit, 2);
    ClearLine(kit, 21, 54, 0);
    points += kBonus;
  }
  // Added to the record as it stands, not written over it: the same player may be finishing
  // games on another node, and each game counts once.
  const SavedScore saved = AddGamePoints(game.Dir, game.PlayerName, points);
  game.SessionScore = saved.records > 0 ? saved.score : game.SessionScore + points;

  if (game.GameNumber < game.config.MaxGamesPerDay) {
    DisplayText(kit, "Another Game (%}Y/n}): ", {.fg = 10, .row = 21, .col = 54, .codes = true});
    const std::string answer = ReadAnswer(game, 1);
    if (!answer.empty() && answer != "Y") EndSessionRankings(game);
    ClearGame(game);
    return;
  }
  DisplayText(kit, "Press ENTER to Continue ", {.fg = 10, .row = 21, .col = 54});
  ReadAnswer(game, 1);
  ShowDailyLimitScreen(game);
}

}  // namespace gramble
