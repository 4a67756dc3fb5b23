// The road of one call after the session opened: the game's configuration, the blackout check,
// the limits of the call, the title screen, and the cycle of games down to the way out.
#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <string>

#include "base/door_error.h"
#include "base/text.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "dropfiles/drop_format.h"
#include "game/access_rules.h"
#include "game/data_files.h"
#include "game/game.h"
#include "game/score_screens.h"
#include "records/message_file.h"
#include "records/player_file.h"

namespace gramble {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

PlayDay Today(Game& game) {
  const LocalTime now = game.kit.clock.Now();
  return {now.year, now.month, now.day};
}

// One more game in a 16-bit counter of the player record: it stops at its largest value
// rather than turn negative.
void CountOneMore(std::int16_t& counter) {
  if (counter < std::numeric_limits<std::int16_t>::max()) ++counter;
}

// The counting of the player's game start and the daily limit's decision on it. A player just
// created has the start counted already and may always play.
void ApplyDailyLimit(Game& game, FoundPlayer& found) {
  const PlayDay today = Today(game);
  const std::string today_text = DateText(today);
  for (;;) {
    PlayerRecord& r = found.record;
    if (found.created) {
      game.SessionScore = 0;
      ApplyCarryOver(game, r.Plays, r.GamesToday, today.day);
      return;
    }
    game.SessionScore = RunningScoreOf(r.Score);
    GameConfig& c = game.config;
    const bool same_day = r.LastPlayDate == today_text;
    if (same_day && c.MaxGamesPerDay <= r.GamesToday) {
      if (game.LimitReachedBefore) ShowDailyLimitScreen(game);
      game.LimitReachedBefore = true;
      ApplyCarryOver(game, r.Plays, r.GamesToday, today.day);
      if (r.GamesToday >= c.MaxGamesPerDay) ShowDailyLimitScreen(game);
      continue;
    }
    if (same_day) {
      CountOneMore(r.GamesToday);
    } else {
      r.LastPlayDate = today_text;
      r.GamesToday = 1;
    }
    CountOneMore(r.Plays);
    if (!WriteBackPlayer(game.Dir, found.record_number, r)) {
      // Another node reset the file since the lookup: count the start on the new file.
      found = FindOrCreateGamePlayer(game, today);
      game.PlayerRecordNumber = found.record_number;
      continue;
    }
    ApplyCarryOver(game, r.Plays, r.GamesToday, today.day);
    if (r.GamesToday > c.MaxGamesPerDay) ShowDailyLimitScreen(game);
    return;
  }
}

void ShowMessageCheck(Game& game) {
  ClearLine(game.kit, 22, 1, 0);
  DisplayText(game.kit, "Checking For Messages.....", {.fg = 15, .row = 22, .center = true});
  game.WaitingMessages =
      CountWaitingMessages(game.Dir, game.PlayerName, game.kit.config.ConfigBbsName);
}

std::string AskCaller(Game& game, int max_length, bool one_key, bool quiet_timeout,
                      std::int32_t timeout) {
  Kit& kit = game.kit;
  FlushInput(kit);
  const InputAnswer answer =
      GetInput(kit, {.max_length = max_length,
                     .timeout = timeout < 0 ? game.config.InputTimeoutSeconds : timeout,
                     .echo_fg = game.InputColor,
                     .return_at_max = one_key});
  if (answer.timed_out) {
    if (quiet_timeout) return "-1";
    EndSessionRankings(game);
  }
  game.InputColor = 15;
  return UpperAscii(answer.text);
}

// The directories the shipped files are looked for in.
std::vector<std::filesystem::path> DataDirsOf(const Game& game) {
  if (game.DataDirs.empty()) return {game.Dir};
  return game.DataDirs;
}

// A shipped file's path for its reader. One that is nowhere is read where the first directory
// would hold it, so that the reader fails with its own error as ever; the sysop is told where
// the door looked.
std::filesystem::path DataFilePath(Game& game, std::string_view name) {
  const auto dirs = DataDirsOf(game);
  if (const auto found = FindDataFile(dirs, name)) return *found;
  game.kit.ending.FailureNote = DataFileNotFoundText(name, dirs);
  return dirs.front() / std::filesystem::path(name);
}

}  // namespace

std::string ReadAnswer(Game& game, int max_length, bool quiet_timeout, std::int32_t timeout) {
  return AskCaller(game, max_length, false, quiet_timeout, timeout);
}

std::string ReadKey(Game& game) { return AskCaller(game, 1, true, false, -1); }

std::optional<std::string> InstructionsPath(const Game& game) {
  const auto found = FindDataFile(DataDirsOf(game), kInstructionsFile);
  if (!found || !Exists(found->string())) return std::nullopt;
  return found->string();
}

void ToggleGameColor(Game& game) {
  ToggleColor(game.Dir, game.PlayerRecordNumber, game.PlayerName, game.kit.caller.ColorOn);
}

void ShowGameScores(Game& game) {
  if (game.config.InterBbsMode == 0) {
    ShowScores(game.kit, RankingSettingsOf(game));
  } else {
    ShowInterBbsScores(game.kit, RankingSettingsOf(game), game.PlayerName);
  }
}

void ShowTitleScreen(Game& game) {
  Kit& kit = game.kit;
  ClearScreen(kit, 0);
  DrawBox(kit, {.top = 5, .left = 26, .bottom = 9, .right = 52, .style = 2, .frame_fg = 11});
  DisplayText(kit, "G R A M B L E", {.fg = 10, .row = 7, .center = true});
  DisplayText(
      kit,
      std::string(" %{Inter-BBS{   ") + (game.config.InterBbsMode != 0 ? "Active " : "Capable "),
      {.fg = 15, .bg = 1, .row = 11, .center = true, .codes = true});
  DisplayText(kit, "Version:", {.fg = 2, .row = 16, .col = 24});
  DisplayText(kit, "Date: ", {.fg = 2, .row = 16, .col = 41});
  DisplayText(kit, kit.DoorVersion, {.fg = 15, .row = 16, .col = 32});
  DisplayText(kit, "07/03/95", {.fg = 15, .row = 16, .col = 47});
}

void OfferInstructions(Game& game) {
  const bool enter_means_no = game.config.InstructionsDefault == "N";
  for (;;) {
    ClearLine(game.kit, 22, 1, 0);
    DisplayText(game.kit,
                std::string(" Want Instructions? ") + (enter_means_no ? "<%}y/N}> " : "<%}y/n}> "),
                {.fg = 15, .row = 22, .center = true, .codes = true});
    const std::string answer = ReadAnswer(game, 1);
    if (answer == "Y") {
      if (const auto instructions = InstructionsPath(game)) {
        DisplayFile(game.kit, *instructions);
        return;
      }
    }
    if (answer == "N" || (answer.empty() && enter_means_no)) return;
  }
}

void StartGame(Game& game) {
  if (game.IsFirstGame) ShowMessageCheck(game);
  const PlayDay today = Today(game);
  FoundPlayer found = FindOrCreateGamePlayer(game, today);
  // After the month change the call starts over with the message check; the player is already
  // in the new month's file. In a later game of the call the maintenance screen covers the
  // board, which is drawn again.
  if (found.closed_month && game.IsFirstGame) ShowMessageCheck(game);
  if (found.closed_month && !game.IsFirstGame) DrawBoard(game);
  game.PlayerRecordNumber = found.record_number;
  ApplyDailyLimit(game, found);
  const PlayerRecord& record = found.record;

  game.kit.caller.ColorOn = record.UseColor == "Y";
  game.GameNumber = record.GamesToday;
  if (game.IsFirstGame) {
    OfferInstructions(game);
    DrawBoard(game);
  }
  ShowCounters(game);
  CheckPlayTime(game);
  game.Letters = DealLetters(game.Generator);
  ShowLetters(game);
}

RankingSettings RankingSettingsOf(const Game& game) {
  RankingSettings settings;
  settings.Dir = game.Dir;
  settings.BulletinPath = game.config.BulletinPath;
  settings.AnsiBulletinPath = game.config.AnsiBulletinPath;
  settings.HallOfFameCopyPath = game.config.HallOfFameCopyPath;
  settings.HallOfFameAnsiCopyPath = game.config.HallOfFameAnsiCopyPath;
  settings.MaxListEntries = game.config.MaxListEntries;
  settings.MaxHallOfFameEntries = game.config.MaxHallOfFameEntries;
  settings.BbsName = game.kit.config.ConfigBbsName;
  return settings;
}

void EndSessionRankings(Game& game) {
  ClearScreen(game.kit, 0);
  // Every finished game's points are in the record already (EndGame adds them); saving through
  // the ranking adds nothing more and only tidies a damaged score. An unfinished game's points
  // are not kept.
  constexpr double kUnsavedPoints = 0;
  if (game.config.InterBbsMode == 0) {
    ShowAndWriteRankings(game.kit, RankingSettingsOf(game), game.PlayerName, kUnsavedPoints);
  } else {
    // The standings take the place of the local lists; the month score is saved either way, as
    // the ranking would save it, without ranking the whole month for nothing.
    AddGamePoints(game.Dir, game.PlayerName, kUnsavedPoints);
    ShowAndWriteStandings(game.kit, RankingSettingsOf(game), game.PlayerName);
  }
  ClearScreen(game.kit, 0);
  CloseSession(game.kit, "Y");
}

void RunGame(Game& game, const CommandLine& command_line) {
  Kit& kit = game.kit;
  CallerInfo& caller = kit.caller;
  game.config = command_line.Local ? ReadLocalGameConfig(command_line.ConfigFile, kit.ConfigLines)
                                   : ReadGameConfigLines(kit.ConfigLines);
  std::error_code no_cwd;
  game.DataDirs = DataDirectories(command_line.DataDir, std::filesystem::current_path(no_cwd),
                                  InstalledDataDirectory());
  game.InputColor = 15;
  if (DropFormatOf(caller.DropFileType).color == ColorRule::kColorAlwaysOn) caller.ColorOn = true;
  if (SysopByFormat(caller)) caller.IsSysop = true;

  CheckBlackout(game);
  DecodeGameConfig(game.config);
  game.PlayerName = ChoosePlayerName(game.config, caller);
  UpdateKitClock(kit);
  const CallLimits limits = ApplyLevelLimits(game.config, caller, CurrentMinute(kit));
  game.MinutesAllowed = limits.MinutesAllowed;
  game.StartMinute = limits.StartMinute;
  SeedLetterGenerator(game.Generator, kit.clock.Now().second);

  ShowTitleScreen(game);
  game.Index = LoadDictionaryIndex(DataFilePath(game, kDictionaryIndexName));
  // A door without its dictionary cannot play: say so before the caller's first word.
  game.Words = LoadDictionary(DataFilePath(game, kDictionaryName));

  game.IsFirstGame = true;
  for (;;) {
    StartGame(game);
    PlayGame(game);
    EndGame(game);
  }
}

}  // namespace gramble
