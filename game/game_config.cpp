#include "game/game_config.h"

#include <cmath>

#include "base/door_error.h"
#include "base/numbers.h"
#include "base/text.h"
#include "doorkit/session.h"
#include "dropfiles/drop_format.h"
#include "records/player_record.h"

namespace gramble {
namespace {

// Where a failure of the game's configuration lines is logged.
constexpr int kPlace = 110;

enum Line : int {
  kInputTimeout = 1,
  kMaxGames = 2,
  kCarryOver = 3,
  kMaintenance = 4,
  kSessionMinutes = 5,
  kBulletin = 6,
  kAnsiBulletin = 7,
  kHallOfFameCopy = 8,
  kHallOfFameAnsiCopy = 9,
  kLimitSysop = 10,
  kFirstLevelLimit = 11,
  kFirstBlackout = 21,
  kInterBbs = 26,
  kInstructionsDefault = 27,
  kMaxListEntries = 28,
  kMaxHallOfFame = 29,
  kUseAlias = 30,
  kMessageCenter = 31,
};

const std::string& At(const GameConfig& config, int line) {
  return config.Lines[static_cast<std::size_t>(line - 1)];
}

bool IsYes(const std::string& s) { return UpperAscii(s) == "Y"; }
bool IsNo(const std::string& s) { return UpperAscii(s) == "N"; }

std::int16_t Number(std::string_view text) {
  const auto value = ToInt16(LeadingNumber(text));
  if (!value) throw DoorFailure(kErrOverflow, kPlace, "configuration number out of range");
  return *value;
}

GameConfig FromLines(const std::array<std::string, kGameConfigLines>& lines) {
  GameConfig config;
  config.Lines = lines;
  config.BulletinPath = At(config, kBulletin);
  config.AnsiBulletinPath = At(config, kAnsiBulletin);
  config.HallOfFameCopyPath = At(config, kHallOfFameCopy);
  config.HallOfFameAnsiCopyPath = At(config, kHallOfFameAnsiCopy);
  config.LimitSysop = At(config, kLimitSysop);
  for (int i = 0; i < 10; ++i) config.LevelLimits[i] = At(config, kFirstLevelLimit + i);
  for (int i = 0; i < 5; ++i) config.BlackoutPeriods[i] = At(config, kFirstBlackout + i);
  config.MaxHallOfFameEntries = At(config, kMaxHallOfFame);
  return config;
}

std::string Unblanked(int n) { return std::to_string(n); }

}  // namespace

std::array<std::string, kGameConfigLines> DefaultGameConfigLines() {
  std::array<std::string, kGameConfigLines> lines;
  lines[kInputTimeout - 1] = "0";
  lines[kMaxGames - 1] = "26";
  lines[kCarryOver - 1] = "0";
  lines[kMaintenance - 1] = "Y";
  lines[kSessionMinutes - 1] = "0";
  for (int line : {kBulletin, kAnsiBulletin, kHallOfFameCopy, kHallOfFameAnsiCopy}) {
    lines[line - 1] = "NONE";
  }
  lines[kLimitSysop - 1] = "N";
  for (int i = 0; i < 10; ++i) lines[kFirstLevelLimit - 1 + i] = "000=00/00";
  for (int i = 0; i < 5; ++i) lines[kFirstBlackout - 1 + i] = "XXXX/YYYY";
  lines[kInterBbs - 1] = "0";
  lines[kInstructionsDefault - 1] = "N";
  lines[kMaxListEntries - 1] = "0";
  lines[kMaxHallOfFame - 1] = "0";
  lines[kUseAlias - 1] = "N";
  lines[kMessageCenter - 1] = "N";
  return lines;
}

GameConfig ReadGameConfigLines(ConfigFile& file) {
  std::array<std::string, kGameConfigLines> lines = DefaultGameConfigLines();
  const std::size_t first = file.Next;
  std::size_t read = 0;
  for (auto& line : lines) {
    const auto text = file.NextLine();
    if (!text) break;
    line = *text;
    ++read;
  }
  if (read < lines.size() && !file.DefaultsNoted && !file.Name.empty()) {
    file.Notes.push_back(file.Name + " has " + std::to_string(file.Lines.size()) +
                         " lines; the game's settings start at line " + std::to_string(first + 1) +
                         ", so lines " + std::to_string(first + read + 1) + " to " +
                         std::to_string(first + kGameConfigLines) + " take their defaults");
    file.DefaultsNoted = true;
  }
  GameConfig config = FromLines(lines);
  config.FileName = file.Name;
  config.FirstLine = file.Name.empty() ? 0 : static_cast<int>(first + 1);
  return config;
}

GameConfig ReadLocalGameConfig(const std::string& config_file, ConfigFile& file) {
  if (config_file.empty()) return FromLines(DefaultGameConfigLines());
  file = LoadConfigFile(config_file);
  const auto first = file.NextLine();
  if (!first) return ReadGameConfigLines(file);
  const int kit_lines = KitConfigLineCount(*first);
  for (int i = 1; i < kit_lines; ++i) {
    if (!file.NextLine()) break;
  }
  return ReadGameConfigLines(file);
}

GameConfig ReadLocalGameConfig(const std::string& config_file) {
  ConfigFile file;
  return ReadLocalGameConfig(config_file, file);
}

CallerCharset ChooseCallerCharset(const CommandLine& command_line, const ConfigFile& file) {
  if (command_line.Charset) return *command_line.Charset;
  const std::size_t line = file.Next + kGameConfigLines;
  if (line >= file.Lines.size()) return CallerCharset::kDetect;
  return CallerCharsetFromWord(file.Lines[line]).value_or(CallerCharset::kDetect);
}

void DecodeGameConfig(GameConfig& c) {
  c.CarryOverDays = Number(At(c, kCarryOver));
  if (c.CarryOverDays < 1 || c.CarryOverDays > 27) c.CarryOverDays = 0;

  c.MaxGamesPerDay = Number(At(c, kMaxGames));
  if (c.MaxGamesPerDay < 1 || c.MaxGamesPerDay > 26) {
    c.MaxGamesPerDay = 26;
    c.MaxGamesText = "26";
  } else {
    c.MaxGamesText = At(c, kMaxGames);
  }

  // A negative time-out is no time-out, as 0 is.
  const auto seconds = ToInt32(LeadingNumber(At(c, kInputTimeout)) * 60);
  if (!seconds) throw DoorFailure(kErrOverflow, kPlace, "input time-out out of range");
  c.InputTimeoutSeconds = std::max<std::int32_t>(*seconds, 0);

  c.SessionMinutes = Number(At(c, kSessionMinutes));
  c.UseAlias = IsYes(At(c, kUseAlias)) ? "Y" : "N";

  const std::string& maintenance = At(c, kMaintenance);
  c.MonthlyMaintenance = IsYes(maintenance) || IsNo(maintenance) ? UpperAscii(maintenance) : "Y";
  if (c.MonthlyMaintenance == "N") c.CarryOverDays = 0;

  c.InterBbsMode = Number(At(c, kInterBbs));
  c.InstructionsDefault = IsYes(At(c, kInstructionsDefault)) ? "Y" : "N";
  c.MaxListEntries = Number(At(c, kMaxListEntries));
  if (c.MaxListEntries == 0) c.MaxListEntries = 32766;
  c.MessageCenter = IsYes(At(c, kMessageCenter)) ? "Y" : "N";
}

std::string ChoosePlayerName(const GameConfig& config, const CallerInfo& caller) {
  const bool handle_given = DropFormatOf(caller.DropFileType).names_handle;
  // The name goes into the player file and the exchange file, which reach every BBS of the
  // league: a control byte from the drop file would drive other callers' terminals.
  const std::string handle = ShownName(caller.Alias);
  const bool alias = config.UseAlias == "Y" && handle.size() >= 3 && handle_given;
  std::string name = UpperAscii(alias ? handle : ShownName(caller.FullName));
  name.resize(30, ' ');
  return name;
}

CallLimits ApplyLevelLimits(GameConfig& c, const CallerInfo& caller, int current_minute) {
  CallLimits limits;
  const int time_left = caller.TimeLeft;
  if (caller.SecurityLevel == 0) {
    limits.MinutesAllowed = time_left;
  } else {
    limits.MinutesAllowed = c.SessionMinutes != 0 ? c.SessionMinutes : time_left;
    for (auto& entry : c.LevelLimits) {
      if (entry.size() != 9 || entry[3] != '=' || entry[6] != '/') entry = "000=00/00";
    }
    for (const auto& entry : c.LevelLimits) {
      const int level = static_cast<int>(std::nearbyint(LeadingNumber(entry.substr(0, 3))));
      const int games = static_cast<int>(std::nearbyint(LeadingNumber(entry.substr(4, 2))));
      const int minutes = static_cast<int>(std::nearbyint(LeadingNumber(entry.substr(7, 2))));
      if (level == 0 || games == 0 || level != caller.SecurityLevel) continue;
      if (c.InterBbsMode == 0) {
        c.MaxGamesPerDay = static_cast<std::int16_t>(games);
        c.MaxGamesText = Unblanked(games);
      }
      limits.MinutesAllowed = minutes > 0 ? minutes : time_left;
      break;
    }
  }
  if (time_left < limits.MinutesAllowed) limits.MinutesAllowed = time_left;
  limits.StartMinute = current_minute;
  if (!IsYes(c.LimitSysop) && caller.IsSysop) {
    c.MaxGamesPerDay = 26;
    c.MaxGamesText = "26";
    limits.MinutesAllowed = time_left;
  }
  return limits;
}

}  // namespace gramble
