// The rules that limit play: blackout periods at start-up, the daily game limit with its
// carry-over, and the play time of one call.
#include <string>

#include "base/numbers.h"
#include "base/text.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "game/access_rules.h"
#include "game/game.h"

namespace gramble {
namespace {

constexpr std::string_view kUnused = "XXXX/YYYY";

int Hhmm(std::string_view s) { return static_cast<int>(LeadingNumber(s)); }

// The box of the screens that refuse play: a double frame on blue over a shaded red fill.
void DrawNoticeBox(Kit& kit, int top, int left, int bottom, int right, int frame_fg, int fill_fg) {
  DrawBox(kit, {.top = top,
                .left = left,
                .bottom = bottom,
                .right = right,
                .style = 2,
                .frame_fg = frame_fg,
                .frame_bg = 1,
                .fill_fg = fill_fg,
                .fill_bg = 4,
                .fill_char = 176});
}

// The end of a session that the game ends early: nothing on the screens but what was shown.
[[noreturn]] void CloseQuietly(Kit& kit) { CloseSession(kit, "Y"); }

// The first entry that is not HHMM/HHMM within one day (-1: none).
int FirstMalformedBlackout(const std::array<std::string, 5>& periods) {
  for (std::size_t i = 0; i < periods.size(); ++i) {
    const std::string& entry = periods[i];
    if (entry.size() != 9 || entry[4] != '/') return static_cast<int>(i);
    if (UpperAscii(entry) == kUnused) continue;
    if (Hhmm(entry.substr(5, 4)) <= Hhmm(entry.substr(0, 4))) return static_cast<int>(i);
  }
  return -1;
}

// The blackout entry's place in the configuration file, for the sysop to mend it.
std::string BlackoutLineText(const GameConfig& config, int entry) {
  constexpr int kFirstBlackoutLine = 21;
  const int game_line = kFirstBlackoutLine + entry;
  if (config.FileName.empty()) return "game line " + std::to_string(game_line);
  return "line " + std::to_string(config.FirstLine - 1 + game_line) + " of " + config.FileName;
}

}  // namespace

BlackoutVerdict JudgeBlackout(const std::array<std::string, 5>& periods, int hhmm) {
  if (FirstMalformedBlackout(periods) >= 0) return BlackoutVerdict::kMalformed;
  for (const auto& entry : periods) {
    if (UpperAscii(entry) == kUnused) continue;
    if (Hhmm(entry.substr(0, 4)) <= hhmm && hhmm <= Hhmm(entry.substr(5, 4))) {
      return BlackoutVerdict::kClosed;
    }
  }
  return BlackoutVerdict::kOpen;
}

int CarryOverLimit(int max_games, int carry_over_days, int plays, int games_today,
                   int day_of_month) {
  const int cap = max_games * carry_over_days + max_games;
  const int allowance = max_games * day_of_month;
  const int limit = allowance + games_today - plays + 1;
  return cap < limit ? cap : limit;
}

int PlayMinutesLeft(int minutes_allowed, int start_minute, int current_minute) {
  if (current_minute < start_minute) current_minute += 1440;
  return minutes_allowed - (current_minute - start_minute);
}

std::string DailyLimitNumberText(const std::string& max_games_text) {
  const auto first = max_games_text.find_first_not_of(' ');
  std::string n = first == std::string::npos ? "" : max_games_text.substr(first);
  if (n.size() > 2) return "99";
  if (n.size() == 1) return " " + n;
  return n;
}

void CheckBlackout(Game& game) {
  Kit& kit = game.kit;
  const LocalTime now = kit.clock.Now();
  const BlackoutVerdict verdict =
      JudgeBlackout(game.config.BlackoutPeriods, now.hour * 100 + now.minute);
  if (verdict == BlackoutVerdict::kOpen) return;
  if (verdict == BlackoutVerdict::kMalformed) {
    const int entry = FirstMalformedBlackout(game.config.BlackoutPeriods);
    const std::string what = "blackout period \"" + game.config.BlackoutPeriods[entry] + "\" on " +
                             BlackoutLineText(game.config, entry) +
                             " is not HHMM/HHMM within one day";
    AppendErrorLogNotice(kit, what);
    kit.ending.FailureNote = what;
    // The door did not run for the caller: the BBS is told it failed.
    kit.ending.ExitCode = kExitFailed;
    ClearScreen(kit, 0);
    DisplayText(kit, " CONFIG FILE ERROR - BLACKOUT PERIOD Parameter ",
                {.fg = 15, .bg = 4, .row = 12, .center = true});
    WaitSeconds(kit, 5);
    ClearScreen(kit, 0);
    CloseQuietly(kit);
  }
  ClearScreen(kit, 0);
  DrawNoticeBox(kit, 5, 24, 18, 54, 7, 1);
  DisplayText(kit, "This Door is Not Available", {.fg = 15, .bg = 1, .row = 8, .col = 26});
  int row = 10;
  for (const auto& entry : game.config.BlackoutPeriods) {
    if (UpperAscii(entry) == kUnused) continue;
    const std::string lead = row == 10 ? "Between  " : std::string(9, ' ');
    DisplayText(kit,
                lead + entry.substr(0, 2) + ":" + entry.substr(2, 2) + " and " +
                    entry.substr(5, 2) + ":" + entry.substr(7, 2),
                {.fg = 15, .bg = 1, .row = row++, .col = 27});
  }
  DisplayText(kit, "Please Try Again Later", {.fg = 7, .bg = 1, .row = 16, .col = 28});
  PressEnter(kit);
  ClearScreen(kit, 0);
  CloseQuietly(kit);
}

void ApplyCarryOver(Game& game, int plays, int games_today, int day_of_month) {
  if (game.CarryOverApplied) return;
  game.CarryOverApplied = true;
  GameConfig& c = game.config;
  if (c.CarryOverDays == 0) return;
  const int limit =
      CarryOverLimit(c.MaxGamesPerDay, c.CarryOverDays, plays, games_today, day_of_month);
  c.MaxGamesPerDay = static_cast<std::int16_t>(limit);
  c.MaxGamesText = std::to_string(limit);
}

void CheckPlayTime(Game& game) {
  Kit& kit = game.kit;
  const int left = PlayMinutesLeft(game.MinutesAllowed, game.StartMinute, CurrentMinute(kit));
  if (left <= 0) ShowTimeExpired(game);
  DisplayText(kit, RightAlignNumber(left >= 100 ? 99 : left, 2), {.fg = 15, .row = 4, .col = 73});
}

void ShowTimeExpired(Game& game) {
  Kit& kit = game.kit;
  ClearScreen(kit, 0);
  DrawNoticeBox(kit, 8, 20, 16, 61, 7, 1);
  const TextOptions text{.fg = 7, .bg = 1};
  auto at = [&](int row, int col) {
    TextOptions o = text;
    o.row = row;
    o.col = col;
    return o;
  };
  DisplayText(kit, " Your  Game  Time  Has  Expired ! ", at(10, 24));
  DisplayText(kit, " Thank  You  For  Playing ", at(12, 28));
  DisplayText(kit, " Please  Come  Back  Soon ", at(14, 28));
  GetInput(kit, {.max_length = 1, .timeout = 5, .echo_fg = 7, .return_at_max = true});
  EndSessionRankings(game);
}

void ShowDailyLimitScreen(Game& game) {
  Kit& kit = game.kit;
  ClearScreen(kit, 0);
  DrawNoticeBox(kit, 7, 15, 14, 65, 15, 15);
  const std::string n = DailyLimitNumberText(game.config.MaxGamesText);
  const char* lines[] = {"You have  played the  maximum number  of games", nullptr,
                         "but in the interim,  please try the other Door",
                         "programs or participate  in the message bases."};
  for (int i = 0; i < 4; ++i) {
    const std::string text =
        lines[i] != nullptr ? lines[i] : " (" + n + ")  for today.  You can play again tomorrow";
    DisplayText(kit, text, {.fg = 15, .bg = 1, .row = 9 + i, .col = 18});
  }
  PressEnter(kit);
  EndSessionRankings(game);
}

}  // namespace gramble
