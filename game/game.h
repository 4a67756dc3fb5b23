// The game's state for one call and the routines of its flow: the title screen, the cycle of
// games, the board and its prompt loop, scoring, and the rules that limit play.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "doorkit/session.h"
#include "game/dictionary.h"
#include "game/game_config.h"
#include "game/letters.h"
#include "game/word_rules.h"
#include "records/player_file.h"
#include "records/rankings_settings.h"

namespace gramble {

inline constexpr char kInstructionsFile[] = "GRAMBLE.INS";
inline constexpr char kPlayerFile[] = "GRAMBLE.USR";

struct Game {
  explicit Game(Kit& session) : kit(session) {}

  Kit& kit;
  GameConfig config;
  // The door's working directory, where the shared files live.
  std::string Dir = ".";
  // Where the dictionary, its index and the instructions are looked for, in order (none
  // given: Dir alone).
  std::vector<std::filesystem::path> DataDirs;

  std::string PlayerName;  // 30 characters, upper case
  int PlayerRecordNumber = 0;
  double SessionScore = 0;
  int MinutesAllowed = 0;
  int StartMinute = 0;
  bool IsFirstGame = true;
  int WaitingMessages = 0;  // counted at the first game, one less for each message shown
  // The colour the caller's typing is echoed in: 15, or 14 while a word is typed.
  int InputColor = 15;
  // The carry-over rule and the second refusal of the daily limit, once per session.
  bool CarryOverApplied = false;
  bool LimitReachedBefore = false;

  LetterGenerator Generator;
  DictionaryIndex Index{};
  Dictionary Words;  // brimlow.dic, read once at the start

  // This game.
  DealtLetters Letters{};
  std::array<std::vector<std::string>, kLongestWord - kShortestWord + 1> Columns;
  PlayedWords Played{};
  int PlayedCount = 0;
  double GameScore = 0;
  int GameNumber = 0;
};

// The game's one way of reading an answer: upper case, or "-1" after a quiet time-out; any
// other time-out ends the session through EndSessionRankings.
std::string ReadAnswer(Game& game, int max_length, bool quiet_timeout = false,
                       std::int32_t timeout = -1);
// ReadAnswer for one key, which answers at once (ENTER alone gives "").
std::string ReadKey(Game& game);
// Digits of a non-negative whole number, blank-padded on the left to the width.
std::string RightAlignNumber(long long value, int width);

void ShowTitleScreen(Game& game);
// From the player lookup to the letters dealt on the board.
void StartGame(Game& game);
// The player's record for a game start. A month found ended is closed first, behind its notice,
// unless the MonthlyMaintenance setting is "N"; the player then starts the new month's file.
FoundPlayer FindOrCreateGamePlayer(Game& game, const PlayDay& today);
void OfferInstructions(Game& game);
// The whole call after the session opened: configuration, rules, title, the cycle of games.
[[noreturn]] void RunGame(Game& game, const CommandLine& command_line);

// The board.
void DrawBoard(Game& game);
void ShowCounters(Game& game);
void ShowLetters(Game& game);
void ShowColumns(Game& game);
void RefreshBoard(Game& game);
void PlaceWord(Game& game, const std::string& word);
// The prompt loop; returns when the caller quits the game with Q.
void PlayGame(Game& game);
// The full check of a typed word with its messages; true when it was placed.
bool CheckWord(Game& game, const std::string& typed);

// GRAMBLE.INS in the first of the data directories that has it.
std::optional<std::string> InstructionsPath(const Game& game);
// The board's colour option: flips colour output and remembers it in the player's record.
void ToggleGameColor(Game& game);
// The board's scores option: the top-player screen, or with inter-BBS play the standings.
void ShowGameScores(Game& game);
// The board's message option: the message center, asking through ReadAnswer.
void OpenMessageCenter(Game& game);

// Scoring.
void AddWordPoints(Game& game, const std::string& word);
// The end of a game; returns when the caller takes another one.
void EndGame(Game& game);
// Clears the words and score of the last game for another one.
void ClearGame(Game& game);

// Access rules.
void CheckBlackout(Game& game);
void CheckPlayTime(Game& game);
[[noreturn]] void ShowTimeExpired(Game& game);
[[noreturn]] void ShowDailyLimitScreen(Game& game);
// The carry-over rule: once per session, more games for days left unused this month.
void ApplyCarryOver(Game& game, int plays, int games_today, int day_of_month);

// What the rankings, bulletins and the month change take from the configuration.
RankingSettings RankingSettingsOf(const Game& game);

// The way out of every session the game ends itself.
[[noreturn]] void EndSessionRankings(Game& game);

}  // namespace gramble
