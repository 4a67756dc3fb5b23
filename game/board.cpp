// The game board: five word columns, the dealt letters, the counters, the options and the
// message area, and the prompt loop that plays one game on it.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/file_names.h"
#include "doorkit/output.h"
#include "game/game.h"

namespace gramble {
namespace {

// Screen columns of the words of each length, and of the "Complete" mark under them.
constexpr int kWordColumn[] = {3, 13, 22, 32, 42};
constexpr int kCompleteColumn[] = {1, 11, 21, 31, 41};
constexpr int kFirstWordRow = 5;
constexpr int kCompleteRow = 17;
constexpr int kMessageLeft = 54;

std::size_t ColumnOf(std::size_t length) { return length - kShortestWord; }

// A score as the board shows it; a score from a damaged file shows as 0.
long long WholeScore(double score) {
  if (!std::isfinite(score) || score < 0) return 0;
  return score > 9.0e15 ? 9000000000000000LL : std::llround(score);
}

void ShowColumn(Game& game, std::size_t column, bool with_complete_mark) {
  const auto& words = game.Columns[column];
  for (std::size_t i = 0; i < words.size(); ++i) {
    DisplayText(game.kit, words[i],
                {.fg = 15, .row = kFirstWordRow + static_cast<int>(i), .col = kWordColumn[column]});
  }
  if (with_complete_mark && words.size() >= kWordsPerColumn) {
    DisplayText(game.kit, "Complete",
                {.fg = 14, .bg = 4, .row = kCompleteRow, .col = kCompleteColumn[column]});
  }
}

void ClearMessageArea(Game& game) {
  for (int row = 17; row <= 22; ++row) ClearLine(game.kit, row, kMessageLeft, 0);
}

// The options of the board, by the whole answer.
enum class Option { kScores, kHelp, kColor, kRefresh, kQuit, kMessages, kWord };

Option OptionOf(const std::string& answer) {
  if (answer == "S") return Option::kScores;
  if (answer == "H") return Option::kHelp;
  if (answer == "C") return Option::kColor;
  if (answer == "R") return Option::kRefresh;
  if (answer == "Q") return Option::kQuit;
  if (answer == "M") return Option::kMessages;
  return Option::kWord;
}

}  // namespace

std::string RightAlignNumber(long long value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

void DrawBoard(Game& game) {
  Kit& kit = game.kit;
  ClearScreen(kit, 0);
  DisplayText(kit, " G R A M B L E S          v" + kit.DoorVersion + " ",
              {.fg = 15, .bg = 1, .row = 1, .center = true});
  DisplayText(kit, "3-Letter  4-Letter  5-Letter  6-Letter  7-Letter",
              {.fg = 13, .row = 3, .col = 1});
  DisplayText(kit, "GAME          GAME TIME", {.fg = 12, .row = 3, .col = 58});
  DisplayText(kit, "--------  --------  --------  --------  --------",
              {.fg = 11, .row = 4, .col = 1});
  DisplayText(kit, "of" + std::string(16, ' ') + "Left", {.fg = 12, .row = 4, .col = 59});
  DisplayText(kit, game.config.MaxGamesText, {.fg = 15, .row = 4, .col = 63});
  DisplayText(kit, "GAME SCORE       HIGH SCORE", {.fg = 12, .row = 8, .col = 54});
  const TextOptions option{.fg = 13, .col = kMessageLeft, .codes = true};
  auto row = [&](int r) {
    TextOptions o = option;
    o.row = r;
    return o;
  };
  DisplayText(kit, "({S{)cores   ({H{)elp   ({C{)olor", row(14));
  DisplayText(kit, "({R{)efresh  ({Q{)uit", row(15));
  if (game.config.MessageCenter == "Y") {
    DisplayText(kit, game.WaitingMessages > 0 ? "(%{M{)essage(s) Waiting" : "({M{)essage Center",
                row(16));
  }
  DrawBox(kit, {.top = 20,
                .left = 10,
                .bottom = 22,
                .right = 42,
                .style = 1,
                .frame_fg = 9,
                .fill_char = 32});
}

void ShowCounters(Game& game) {
  DisplayText(game.kit, RightAlignNumber(game.GameNumber, 3), {.fg = 15, .row = 4, .col = 54});
  DisplayText(game.kit, RightAlignNumber(WholeScore(game.SessionScore), 8),
              {.fg = 15, .row = 9, .col = 71});
}

void ShowLetters(Game& game) {
  for (int i = 0; i < kDealtLetterCount; ++i) {
    DisplayText(game.kit, std::string(1, game.Letters[i]),
                {.fg = 14, .row = 21, .col = 12 + 2 * i});
  }
}

void ShowColumns(Game& game) {
  for (std::size_t column = 0; column < game.Columns.size(); ++column) {
    ShowColumn(game, column, true);
  }
}

void RefreshBoard(Game& game) {
  DrawBoard(game);
  ShowCounters(game);
  ShowLetters(game);
  CheckPlayTime(game);
  ShowColumns(game);
}

void PlaceWord(Game& game, const std::string& word) {
  const std::size_t column = ColumnOf(word.size());
  auto& words = game.Columns[column];
  words.push_back(word);
  std::stable_sort(words.begin(), words.end());
  ShowColumn(game, column, false);
  if (game.PlayedCount < kMaxPlayedWords) game.Played[game.PlayedCount++] = word;
  AddWordPoints(game, word);
  if (words.size() == kWordsPerColumn) {
    DisplayText(game.kit, "Complete",
                {.fg = 14, .bg = 4, .row = kCompleteRow, .col = kCompleteColumn[column]});
  }
}

bool CheckWord(Game& game, const std::string& typed) {
  Kit& kit = game.kit;
  ColumnCounts counts{};
  for (std::size_t i = 0; i < counts.size(); ++i) {
    counts[i] = static_cast<int>(game.Columns[i].size());
  }
  const WordCheck check = CheckWordRules(typed, game.Letters, game.Played, counts);
  switch (check.verdict) {
    case WordVerdict::kEmpty:
    case WordVerdict::kWrongLength:
    case WordVerdict::kColumnFull:
      return false;
    case WordVerdict::kAlreadyUsed:
      DisplayText(kit, " Word Already Used ", {.fg = 15, .bg = 4, .row = 19, .col = 60});
      WaitSeconds(kit, 2);
      return false;
    case WordVerdict::kInvalidLetters:
      DisplayText(kit, " Invalid Letters in Word ", {.fg = 15, .bg = 4, .row = 19, .col = 54});
      WaitSeconds(kit, 2);
      return false;
    case WordVerdict::kLookUp:
      break;
  }

  ClearLine(kit, 22, kMessageLeft, 0);
  DisplayText(kit, " Checking Dictionary.. ", {.fg = 15, .bg = 5, .row = 22, .col = 54});
  if (LookUpWord(game.Index, game.Words, check.word)) {
    PlaceWord(game, check.word);
    return true;
  }
  ClearLine(kit, 22, kMessageLeft, 0);
  DisplayText(kit, "^" + PadWord(check.word) + "^" + "  Not in Dictionary ",
              {.fg = 11, .row = 19, .col = 54, .codes = true});
  DisplayText(kit, " Press ENTER ", {.fg = 0, .bg = 2, .row = 22, .col = 60});
  ReadAnswer(game, 1, true, 5);
  return false;
}

void PlayGame(Game& game) {
  Kit& kit = game.kit;
  for (;;) {
    CheckPlayTime(game);
    ClearMessageArea(game);
    DisplayText(kit, RightAlignNumber(WholeScore(game.GameScore), 5),
                {.fg = 15, .row = 9, .col = 58});
    ClearLine(kit, 19, 1, 0);
    DisplayText(kit, "Form WORD or Option: ", {.fg = 11, .row = 19, .col = 11});
    game.InputColor = 14;
    const std::string answer = ReadAnswer(game, 7);

    switch (OptionOf(answer)) {
      case Option::kScores:
        ShowGameScores(game);
        RefreshBoard(game);
        break;
      case Option::kHelp:
        if (const auto instructions = InstructionsPath(game)) {
          DisplayFile(kit, *instructions);
          RefreshBoard(game);
        }
        break;
      case Option::kColor:
        ToggleGameColor(game);
        RefreshBoard(game);
        break;
      case Option::kRefresh:
        RedrawForCaller(kit);
        RefreshBoard(game);
        break;
      case Option::kQuit:
        return;
      case Option::kMessages:
        if (game.config.MessageCenter == "Y") {
          OpenMessageCenter(game);
          RefreshBoard(game);
        }
        break;
      case Option::kWord:
        CheckWord(game, answer);
        break;
    }
  }
}

}  // namespace gramble
